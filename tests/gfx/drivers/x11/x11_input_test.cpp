// Input through a real X server: keys typed with XTEST reach KeyQueue, the key-down table
// and the event ring as on Windows; close requests, mouse, focus, fullscreen and title.
#include "gfx/drivers/x11/x11_fixture.h"
#include "gfx/drivers/display_driver.h"
#include "input/key_queue.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#if ZNGFX_HAVE_XTST
#include <X11/extensions/XTest.h>
#endif
#if ZNGFX_HAVE_XFIXES
#include <X11/extensions/Xfixes.h>
#endif
#if ZNGFX_HAVE_XSS
#include <X11/extensions/scrnsaver.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

namespace zn::test {

#if ZNGFX_HAVE_XTST

namespace {

// The mode's size in pixels; the pointer tests check clamping against WIDTH - 1 and work out the
// centred picture's offset from both values.
constexpr std::int32_t WIDTH = 320, HEIGHT = 200;

// Each test gets a 320x200 mode at depth 8 on the 24-bit server, settled so the opening's events
// and keys are gone. It also gets the window's origin in root coordinates, so fake pointer motion
// can be given in window coordinates.
class X11InputTest : public X11ModeTest {
protected:
    void SetUp() override {
        // flags_ must already hold its final value here; GoogleTest runs the fixture's constructor
        // before SetUp, which is where X11FixedInputTest sets it.
        ASSERT_TRUE(open(24, WIDTH, HEIGHT, 8, flags_));
        ASSERT_TRUE(settle());
        Window child = 0;
        // Maps the window's (0, 0) to root coordinates; move_to adds left_ and top_, so it only
        // stays right while the window keeps this place and frame.
        XTranslateCoordinates(display_, window(), DefaultRootWindow(display_), 0, 0, &left_, &top_,
                              &child);
    }

    void key(KeySym keysym, bool down) {
        // The keycode comes from the server's current keymap. A keysym with no key gives 0, and
        // the fatal failure then returns from this helper without sending anything.
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        ASSERT_NE(code, 0) << "no key for keysym " << keysym;
        XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
        // XTest requests sit in Xlib's output buffer until flushed; flushing here lets the driver
        // see each key at once.
        XFlush(display_);
    }

    // Presses the modifiers, taps the key, releases the modifiers.
    void chord(const std::vector<KeySym>& modifiers, KeySym keysym) {
        for (KeySym m : modifiers)
            key(m, true);
        key(keysym, true);
        key(keysym, false);
        // Modifiers are released in the reverse of their press order.
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            key(*m, false);
    }

    // Taps Scroll Lock (no code, scancode 70) and waits for its release: every event sent
    // before it has then been handled.
    std::vector<ScreenEvent> fence() {
        key(XK_Scroll_Lock, true);
        key(XK_Scroll_Lock, false);
        std::vector<ScreenEvent> seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            // Events taken in the same batch after the fence's key-up are dropped with the rest of
            // that batch.
            for (const ScreenEvent& ev : take_events()) {
                if (ev.kind == EV_KEY_UP && ev.values[0] == 70)
                    return seen;
                // The fence's own key-down is left out, so callers see only the events of what
                // they sent.
                if (!(ev.kind == EV_KEY_DOWN && ev.values[0] == 70))
                    seen.push_back(ev);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the driver did not handle the keys";
        return seen;
    }

    void move_to(int window_x, int window_y) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), left_ + window_x, top_ + window_y,
                             CurrentTime);
        XFlush(display_);
    }

    // Root point (2, 2); the enter, leave and confinement tests rely on it lying outside the
    // window.
    void move_outside() {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), 2, 2, CurrentTime);
        XFlush(display_);
    }

    // X button numbers: 1 left, 2 middle, 3 right, and 4 and 5 are wheel steps.
    void button(unsigned number, bool down) {
        XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
        XFlush(display_);
    }

    // Passed to open in SetUp; a subclass sets it in its constructor.
    std::int32_t flags_ = 0;
    // The window's top-left corner in root coordinates, taken once in SetUp.
    int left_ = 0, top_ = 0;
};

class X11FixedInputTest : public X11InputTest {
protected:
    X11FixedInputTest() { flags_ = SCREEN_FIXED; }
};

// One row of the key table: the chord to type, the KeyQueue codes it must leave, and what its key
// events must carry.
struct KeyCase {
    const char* name;
    std::vector<KeySym> modifiers;
    KeySym key;
    std::vector<std::int32_t> queued;
    std::int32_t scancode;   // the events' value 1
    std::int32_t character;  // the events' value 2
};

// Keeps the key down, up and autorepeat events of one scancode in their order, so events of
// modifier keys and of other kinds drop out.
std::vector<ScreenEvent> of_scancode(const std::vector<ScreenEvent>& events, std::int32_t s) {
    std::vector<ScreenEvent> out;
    for (const ScreenEvent& ev : events) {
        if ((ev.kind == EV_KEY_DOWN || ev.kind == EV_KEY_UP || ev.kind == EV_KEY_AUTOREPEAT) &&
            ev.values[0] == s) {
            out.push_back(ev);
        }
    }
    return out;
}

std::vector<ScreenEvent> of_kind(const std::vector<ScreenEvent>& events, std::int32_t kind) {
    std::vector<ScreenEvent> out;
    for (const ScreenEvent& ev : events) {
        if (ev.kind == kind)
            out.push_back(ev);
    }
    return out;
}

}  // namespace

TEST_F(X11InputTest, KeysGiveTheWindowsCodes) {
    // Extended keys queue a code ending in FF. For the plain Up key, 0x48FF has high byte 0x48 =
    // 72, its scancode; modified keys and F12 use other high bytes, such as Ctrl+Up's 0x8D.
    // Character keys queue the character and carry it as the events' value 2, while extended keys
    // carry 0 there.
    const KeyCase cases[] = {
        {"up", {}, XK_Up, {0x48FF}, 72, 0},
        {"ctrl up", {XK_Control_L}, XK_Up, {0x8DFF}, 72, 0},
        {"f1", {}, XK_F1, {0x3BFF}, 59, 0},
        {"shift f1", {XK_Shift_L}, XK_F1, {0x54FF}, 59, 0},
        {"f12", {}, XK_F12, {0x86FF}, 88, 0},
        {"alt x", {XK_Alt_L}, XK_x, {0x2DFF}, 45, 0},
        {"alt 1", {XK_Alt_L}, XK_1, {0x78FF}, 2, 0},
        {"a", {}, XK_a, {'a'}, 30, 'a'},
        {"shift a", {XK_Shift_L}, XK_a, {'A'}, 30, 'A'},
        {"ctrl a", {XK_Control_L}, XK_a, {1}, 30, 1},
        {"escape", {}, XK_Escape, {27}, 1, 27},
        {"keypad enter", {}, XK_KP_Enter, {13}, 28, 13},
        {"home", {}, XK_Home, {0x47FF}, 71, 0},
        {"delete", {}, XK_Delete, {0x53FF}, 83, 0},
        {"shift 2", {XK_Shift_L}, XK_2, {'@'}, 3, '@'},
    };
    // Each case is fenced before its checks, so its events and codes never mix with the next
    // case's.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        chord(c.modifiers, c.key);
        const std::vector<ScreenEvent> events = of_scancode(fence(), c.scancode);
        // The whole queue is compared, so the modifiers and the fence's Scroll Lock must queue
        // nothing of their own.
        EXPECT_EQ(take_keys(), c.queued);
        // Exactly one down and one up: a quick tap must give no autorepeat.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, EV_KEY_DOWN);
        EXPECT_EQ(events[1].kind, EV_KEY_UP);
        // Only the key-down event's value 2 is checked for the character.
        EXPECT_EQ(events[0].values[1], c.character);
    }
}

// Alt+F4 is the window manager's: nothing is queued and no F4 event is posted.
TEST_F(X11InputTest, AltF4GivesNothing) {
    chord({XK_Alt_L}, XK_F4);
    const std::vector<ScreenEvent> events = fence();
    EXPECT_TRUE(take_keys().empty());
    // 62 is F4's scancode and 56 Alt's, so Alt alone gets through while F4 gives neither queued
    // code nor event.
    EXPECT_TRUE(of_scancode(events, 62).empty());
    EXPECT_EQ(of_scancode(events, 56).size(), 2u);  // the Alt key itself
}

// A character beyond ASCII reaches KeyQueue in code page 437.
TEST_F(X11InputTest, TypedCharactersAreCodePage437) {
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(display_, &min_code, &max_code);
    KeyCode spare = 0;
    // Searches from the highest keycode down for one with no keysyms, so no key the other tests
    // use is remapped.
    for (int kc = max_code; kc >= min_code && spare == 0; --kc) {
        int per = 0;
        KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(kc), 1, &per);
        bool empty = true;
        for (int i = 0; i < per; ++i)
            empty = empty && syms[i] == NoSymbol;
        XFree(syms);
        if (empty)
            spare = static_cast<KeyCode>(kc);
    }
    ASSERT_NE(spare, 0);
    KeySym keysyms[2] = {XK_eacute, XK_Eacute};
    // Puts the unshifted and shifted keysym on the spare keycode: two keysyms per code, one code.
    XChangeKeyboardMapping(display_, spare, 2, keysyms, 1);
    // The mapping must reach the server before the fake press, or the press would still find no
    // symbol.
    XSync(display_, False);
    // Sent by keycode, since key() would look the keycode up from a keysym.
    XTestFakeKeyEvent(display_, spare, True, CurrentTime);
    XTestFakeKeyEvent(display_, spare, False, CurrentTime);
    fence();
    EXPECT_EQ(take_keys(), (std::vector<std::int32_t>{0x82}));  // é
    // Clears the mapping again so the shared server's keycode is spare for later runs.
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display_, spare, 2, none, 1);
    XSync(display_, False);
}

TEST_F(X11InputTest, HeldKeysShowInTheKeyDownTable) {
    key(XK_a, true);
    // 30 is the A key's scancode, as in the key table.
    EXPECT_TRUE(wait_until([] { return key_is_down(30) != 0; }));
    key(XK_a, false);
    EXPECT_TRUE(wait_until([] { return key_is_down(30) == 0; }));

    // Either Shift key is the one generic Shift: both of its scancodes read as down.
    key(XK_Shift_R, true);
    // 42 and 54 are the two Shift scancodes; the right Shift alone must set both.
    EXPECT_TRUE(wait_until([] { return key_is_down(42) != 0 && key_is_down(54) != 0; }));
    key(XK_Shift_R, false);
    EXPECT_TRUE(wait_until([] { return key_is_down(42) == 0 && key_is_down(54) == 0; }));
    // Drains the events and codes the taps left behind.
    fence();
    take_keys();
}

TEST_F(X11InputTest, HeldKeyRepeatsAsAutoRepeat) {
    unsigned delay = 0, interval = 0;
    // Saves the server's repeat settings, then sets a 100 ms delay and a 20 ms interval. Holding
    // the key for 400 ms then gives about (400 - 100) / 20 = 15 repeats.
    XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval);
    XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, 100, 20);
    key(XK_b, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    key(XK_b, false);
    const std::vector<ScreenEvent> events = of_scancode(fence(), 48);
    // Restored before any ASSERT can end the test, so a failure never leaves the shared server
    // repeating fast.
    XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delay, interval);
    XSync(display_, False);

    // At least a down, one repeat and an up.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, EV_KEY_DOWN);
    EXPECT_EQ(events.back().kind, EV_KEY_UP);
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, EV_KEY_AUTOREPEAT) << i;
    }
    const std::vector<std::int32_t> keys = take_keys();
    // One code is expected per down and per repeat, with at most 15 kept: 1 down + 15 repeats + 1
    // up = 17 events gives min(16, 15) = 15 codes.
    EXPECT_EQ(keys.size(), std::min<std::size_t>(events.size() - 1, 15));
}

TEST_F(X11InputTest, CloseButtonQueuesTheCloseCodeAndKeepsTheWindow) {
    // Builds the WM_PROTOCOLS / WM_DELETE_WINDOW message a window manager sends when the close
    // button is clicked.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window();
    message.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    // Sent with an empty mask, so the server delivers it only to the client that created the
    // window, which is the driver's connection.
    XSendEvent(display_, window(), False, NoEventMask, &message);
    XFlush(display_);
    const std::vector<ScreenEvent> events = events_until(EV_CLOSE_REQUEST);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EV_CLOSE_REQUEST);
    EXPECT_EQ(take_keys(), (std::vector<std::int32_t>{KEY_CLOSE_WINDOW}));
    XWindowAttributes attributes{};
    // The window must still exist and be mapped: a close request is only reported to the program.
    EXPECT_NE(XGetWindowAttributes(display_, window(), &attributes), 0);
    EXPECT_EQ(attributes.map_state, IsViewable);
}

TEST_F(X11InputTest, PointerEntersMovesAndLeaves) {
    // Starting outside, and fencing, makes the next motion an enter and leaves no older events in
    // the ring.
    move_outside();
    fence();
    move_to(10, 20);
    std::vector<ScreenEvent> events = events_until(EV_POINTER_ENTER);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EV_POINTER_ENTER);
    EXPECT_EQ(events.back().values[0], 10);
    EXPECT_EQ(events.back().values[1], 20);

    move_to(15, 22);
    events = events_until(EV_POINTER_MOVE);
    ASSERT_FALSE(events.empty());
    const ScreenEvent& move = events.back();
    EXPECT_EQ(move.kind, EV_POINTER_MOVE);
    // Values 2 and 3 are the move since the last position: 15 - 10 = 5 and 22 - 20 = 2.
    EXPECT_EQ(
        (std::vector<std::int32_t>{move.values[0], move.values[1], move.values[2], move.values[3]}),
        (std::vector<std::int32_t>{15, 22, 5, 2}));
    std::int32_t x = 0, y = 0, wheel = 0, buttons = 0, clip = 0;
    // gfx_get_mouse gives 0 while the pointer is inside, together with the picture position.
    EXPECT_EQ(gfx_get_mouse(&x, &y, &wheel, &buttons, &clip), 0);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 22);

    move_outside();
    events = events_until(EV_POINTER_LEAVE);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EV_POINTER_LEAVE);
    EXPECT_EQ(gfx_get_mouse(&x, &y, &wheel, &buttons, &clip), 1);  // outside: no position
}

TEST_F(X11InputTest, ButtonsAndWheel) {
    move_to(30, 30);
    fence();
    take_events();
    // X buttons map to mask bits: left 1 gives 1, right 3 gives 2, middle 2 gives 4.
    const struct {
        unsigned x_button;
        std::int32_t value;
    } buttons[] = {{1, 1}, {3, 2}, {2, 4}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.value);
        button(b.x_button, true);
        ASSERT_TRUE(wait_until([&] { return mouse_state_buttons() == b.value; }));
        button(b.x_button, false);
        // Events are collected up to the button-up; of those, exactly one must be a down.
        std::vector<ScreenEvent> events = of_kind(events_until(EV_BUTTON_UP), EV_BUTTON_DOWN);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].values[0], b.value);
        EXPECT_EQ(mouse_state_buttons(), 0);
        move_to(30 + b.value * 10, 30);  // away, so the next press is no double click
    }
    // Returns the last wheel value after one wheel step, or 999 when no wheel event came, a value
    // no check expects.
    auto wheel_after = [&](unsigned b) {
        button(b, true);
        button(b, false);
        const std::vector<ScreenEvent> events = of_kind(events_until(EV_WHEEL), EV_WHEEL);
        return events.empty() ? 999 : events.back().values[0];
    };
    // The value is a running total starting at 0: button 4 gives +1 and each button 5 gives -1, so
    // 1, 0, -1.
    EXPECT_EQ(wheel_after(4), 1);  // away from the user
    EXPECT_EQ(wheel_after(5), 0);
    EXPECT_EQ(wheel_after(5), -1);
}

TEST_F(X11InputTest, SecondQuickClickIsADoubleClick) {
    move_to(40, 40);
    fence();
    take_events();
    // All six fake events go out back to back, well within any double-click time.
    for (int i = 0; i < 3; ++i) {
        button(1, true);
        button(1, false);
    }
    // Waits for all three ups, since the events may arrive over several takes.
    const std::vector<ScreenEvent> events =
        collect_events([](const std::vector<ScreenEvent>& seen) {
            return of_kind(seen, EV_BUTTON_UP).size() >= 3;
        });
    std::vector<std::int32_t> kinds;
    for (const ScreenEvent& ev : events) {
        // Keeps every kind from EV_BUTTON_DOWN to EV_BUTTON_DOUBLE; EV_BUTTON_UP must lie in that
        // range for the expected list to match.
        if (ev.kind >= EV_BUTTON_DOWN && ev.kind <= EV_BUTTON_DOUBLE)
            kinds.push_back(ev.kind);
    }
    // The second press becomes a double click and the third an ordinary down again.
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{EV_BUTTON_DOWN, EV_BUTTON_UP, EV_BUTTON_DOUBLE,
                                                EV_BUTTON_UP, EV_BUTTON_DOWN, EV_BUTTON_UP}));
}

TEST_F(X11InputTest, LosingTheFocusClearsKeysAndButtons) {
    move_to(50, 50);
    key(XK_a, true);
    button(1, true);
    // The key and the button are held before the focus moves, so clearing them on focus loss can
    // be seen.
    ASSERT_TRUE(wait_until([] { return key_is_down(30) != 0 && mouse_state_buttons() == 1; }));
    take_events();

    // A plain window of the test's own that can take the focus away.
    Window other =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(display_, other);
    XSync(display_, False);
    XSetInputFocus(display_, other, RevertToParent, CurrentTime);
    XFlush(display_);
    std::vector<ScreenEvent> events = events_until(EV_FOCUS_OUT);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EV_FOCUS_OUT);
    EXPECT_EQ(of_kind(events, EV_POINTER_LEAVE).size(), 1u);  // inside before, so a leave too
    // The driver thread writes these fields, so they are read under the display lock.
    x11::x11_lock();
    // All 128 scancode slots of the key-down table must be clear.
    for (int s = 0; s < 128; ++s)
        EXPECT_EQ(screen_mode()->key_down[s], 0) << s;
    EXPECT_EQ(x11::pointer_state().buttons, 0);
    EXPECT_EQ(x11::window_core().active.load(), 0);
    x11::x11_unlock();

    // Gives the focus back, then releases the key and the button so the shared server has nothing
    // held.
    XSetInputFocus(display_, window(), RevertToParent, CurrentTime);
    XFlush(display_);
    events = events_until(EV_FOCUS_IN);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EV_FOCUS_IN);
    button(1, false);
    key(XK_a, false);
    XDestroyWindow(display_, other);
    fence();
    take_keys();
}

TEST_F(X11InputTest, WarpHideAndConfineThePointer) {
    // The third and fourth arguments hide (0) or show (1) the cursor and confine (1) or release
    // (0) it, as the later calls show. The far-off warp leaves the pointer clamped to (WIDTH - 1,
    // 0) on the server.
    ASSERT_EQ(gfx_set_mouse(10000, -5, -1, -1), 0);
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    EXPECT_TRUE(wait_until([&] {  // the warp reaches the server on the driver's connection
        XQueryPointer(display_, window(), &root, &child, &root_x, &root_y, &x, &y, &mask);
        return x == WIDTH - 1 && y == 0;
    })) << x
        << ", " << y;
    // The driver keeps the requested position unclamped.
    x11::x11_lock();
    EXPECT_EQ(x11::pointer_state().mouse_x, 10000);
    EXPECT_EQ(x11::pointer_state().mouse_y, -5);
    x11::x11_unlock();

#if ZNGFX_HAVE_XFIXES
    // The cursor image read is the one shown where the pointer is, so the pointer is moved into
    // the window first.
    move_to(60, 60);
    XSync(display_, False);
    auto cursor_is_blank = [&] {
        XFixesCursorImage* image = XFixesGetCursorImage(display_);
        bool blank = true;
        // The image is ARGB; it counts as blank when every pixel's top byte, the alpha, is 0.
        for (int i = 0; i < image->width * image->height; ++i) {
            blank = blank && (image->pixels[i] >> 24) == 0;
        }
        XFree(image);
        return blank;
    };
    EXPECT_FALSE(cursor_is_blank());
    gfx_set_mouse(-1, 0, 0, -1);
    EXPECT_TRUE(wait_until([&] { return cursor_is_blank(); }));
    gfx_set_mouse(-1, 0, 1, -1);
    EXPECT_TRUE(wait_until([&] { return !cursor_is_blank(); }));
#endif

    // With the pointer confined, a move to (2, 2) must leave it inside the window.
    gfx_set_mouse(-1, 0, -1, 1);
    move_outside();
    XSync(display_, False);
    XQueryPointer(display_, window(), &root, &child, &root_x, &root_y, &x, &y, &mask);
    EXPECT_TRUE(x >= 0 && y >= 0 && x < WIDTH && y < HEIGHT) << x << ", " << y;
    gfx_set_mouse(-1, 0, -1, 0);
    // The ungrab goes out on the driver's connection at its own time, so the move is retried until
    // it lands at root (2, 2).
    EXPECT_TRUE(wait_until([&] {  // the release reaches the server on the driver's connection
        move_outside();
        XSync(display_, False);
        XQueryPointer(display_, window(), &root, &child, &root_x, &root_y, &x, &y, &mask);
        return root_x == 2 && root_y == 2;
    }));
}

TEST_F(X11InputTest, AltEnterTogglesFullscreen) {
    auto geometry = [&] {
        // Syncs first so the geometry read follows every request sent so far.
        XSync(display_, False);
        XWindowAttributes a{};
        XGetWindowAttributes(display_, window(), &a);
        return std::vector<int>{a.x, a.y, a.width, a.height};
    };
    const std::vector<int> windowed = geometry();
    chord({XK_Alt_L}, XK_Return);
    const int screen_w = DisplayWidth(display_, 0), screen_h = DisplayHeight(display_, 0);
    EXPECT_TRUE(wait_until([&] { return x11::x11_window().window_w == screen_w; }));
    // Fullscreen makes the window cover the whole screen at the root origin.
    EXPECT_EQ(geometry(), (std::vector<int>{0, 0, screen_w, screen_h}));
    EXPECT_NE(x11::window_core().request.flags & SCREEN_FULLSCREEN, 0u);
    // The picture sits in the middle; pointer positions are the picture's.
    const int ox = (screen_w - WIDTH) / 2, oy = (screen_h - HEIGHT) / 2;
    // On a 1024x768 screen, say, ox = (1024 - 320) / 2 = 352 and oy = 284, so this point is
    // picture pixel (7, 9).
    XTestFakeMotionEvent(display_, 0, ox + 7, oy + 9, CurrentTime);
    XFlush(display_);
    std::int32_t x = 0, y = 0, wheel = 0, buttons = 0, clip = 0;
    EXPECT_TRUE(wait_until([&] {
        return x11::x11_get_mouse(&x, &y, &wheel, &buttons, &clip) == 0 && x == 7 && y == 9;
    }));
    EXPECT_TRUE(of_scancode(fence(), 28).empty());  // the Enter of Alt+Enter is no key

    chord({XK_Alt_L}, XK_Return);
    EXPECT_TRUE(wait_until([&] { return x11::x11_window().window_w == WIDTH; }));
    // Going back to windowed restores the exact earlier place and size.
    EXPECT_EQ(geometry(), windowed);
    fence();
    EXPECT_TRUE(take_keys().empty());
}

// With SCREEN_FIXED, Alt+Enter is swallowed: no resize, no fullscreen flag, no queued code. The
// fence makes sure the driver has handled the keys before the window is measured again.
TEST_F(X11FixedInputTest, AltEnterChangesNothingWhenFixed) {
    XWindowAttributes before{};
    XGetWindowAttributes(display_, window(), &before);
    chord({XK_Alt_L}, XK_Return);
    fence();
    XWindowAttributes after{};
    XGetWindowAttributes(display_, window(), &after);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(x11::window_core().request.flags & SCREEN_FULLSCREEN, 0u);
    EXPECT_TRUE(take_keys().empty());
}

#endif  // ZNGFX_HAVE_XTST

namespace {

std::string text_property(Display* display, Window window, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so 1024 asks for up to 4096 bytes. For 8-bit text,
    // count is the number of bytes.
    XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                       &actual, &format, &count, &after, &data);
    // No data gives an empty string.
    std::string text(reinterpret_cast<const char*>(data), data != nullptr ? count : 0);
    if (data != nullptr)
        XFree(data);
    return text;
}

}  // namespace

TEST_F(X11ModeTest, TitleAndClassName) {
    // A title set before the open is applied when the window is made.
    screen_set_title("probe");
    ASSERT_TRUE(open(24, 64, 48, 8));
    XSync(display_, False);
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(display_, window(), &hint), 0);
    EXPECT_STREQ(hint.res_name, "probe");
    // The class name is the title with the fixed prefix zngfxclass_.
    EXPECT_STREQ(hint.res_class, "zngfxclass_probe");
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_EQ(text_property(display_, window(), "WM_NAME", XA_STRING), "probe");

    // _NET_WM_NAME is read as UTF8_STRING, while WM_NAME is read as STRING.
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    screen_set_title(
        "Gr\xC3\xBC\xC3\x9F"
        "e");  // UTF-8 stays as it is
    XSync(display_, False);
    EXPECT_EQ(text_property(display_, window(), "_NET_WM_NAME", utf8),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    screen_set_title(
        "Gr\xFC\xDF"
        "e");  // Latin-1 becomes UTF-8
    XSync(display_, False);
    EXPECT_EQ(text_property(display_, window(), "_NET_WM_NAME", utf8),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    // WM_NAME keeps the title's bytes as given, while _NET_WM_NAME gets the UTF-8 form.
    EXPECT_EQ(text_property(display_, window(), "WM_NAME", XA_STRING),
              "Gr\xFC\xDF"
              "e");
}

TEST_F(X11ModeTest, WindowPositionAndModes) {
    ASSERT_TRUE(open(24, 64, 48, 8));
    ASSERT_TRUE(settle());
    const DisplayDriver* d = screen_mode()->driver;
    Window child = 0;
    int left = 0, top = 0;
    XTranslateCoordinates(display_, window(), DefaultRootWindow(display_), 0, 0, &left, &top,
                          &child);
    // set_window_pos returns the previous position packed as left in the low 16 bits and top in
    // the high 16.
    EXPECT_EQ(d->set_window_pos(100, 50), (left & 0xFFFF) | (top << 16));
    auto position = [&] {
        XSync(display_, False);
        int x = 0, y = 0;
        XTranslateCoordinates(display_, window(), DefaultRootWindow(display_), 0, 0, &x, &y,
                              &child);
        return std::vector<int>{x, y};
    };
    EXPECT_EQ(position(), (std::vector<int>{100, 50}));
    // An x of 0x80000000 keeps the current x: only top moves, from 50 to 70. The return is the
    // earlier 100 | (50 << 16) = 0x00320064.
    EXPECT_EQ(d->set_window_pos(static_cast<std::int32_t>(0x80000000u), 70), 100 | (50 << 16));
    EXPECT_EQ(position(), (std::vector<int>{100, 70}));

    // Mode sizes are packed the other way round from positions: width in the high half, height in
    // the low half.
    const std::uint32_t screen_size = static_cast<std::uint32_t>(DisplayWidth(display_, 0)) << 16 |
                                      static_cast<std::uint32_t>(DisplayHeight(display_, 0));
    for (std::int32_t depth : {24, 32}) {
        std::int32_t count = 0;
        // The list belongs to the caller and is freed with std::free.
        std::uint32_t* modes = d->fetch_modes(depth, &count);
        ASSERT_NE(modes, nullptr);
        EXPECT_NE(std::find(modes, modes + count, screen_size), modes + count);
        std::free(modes);
    }
    std::int32_t count = -1;
    // Depth 16 has no modes: nullptr, and count set to 0.
    EXPECT_EQ(d->fetch_modes(16, &count), nullptr);
    EXPECT_EQ(count, 0);
}

#if ZNGFX_HAVE_XSS
// While the window exists the screen saver never starts, however long the server idles.
TEST_F(X11ModeTest, ScreenSaverIsHeldOff) {
    ASSERT_TRUE(open(24, 64, 48, 8));
    ASSERT_TRUE(settle());
    // Saves the server's screen saver settings so they can be put back after the check.
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
    // A 1-second timeout with no blanking. The 1.6 s wait that follows is longer than the timeout,
    // so the saver would be running unless the driver holds it off.
    XSetScreenSaver(display_, 1, 0, DontPreferBlanking, AllowExposures);
    XResetScreenSaver(display_);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info);
    EXPECT_EQ(info->state, ScreenSaverOff);
    XFree(info);
    // Restores the saved settings and resets the idle timer, so the shared server is left as it
    // was found.
    XSetScreenSaver(display_, timeout, interval, blanking, exposures);
    XForceScreenSaver(display_, ScreenSaverReset);
    XSync(display_, False);
}
#endif

}  // namespace zn::test
