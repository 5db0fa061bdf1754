// The window layer on a real window under Wine: the window procedure fed with real messages
// (activation, close, swallowed system keys, wheel, mouse, capture, repeats), the mouse
// queries, the key-down table, and window_exit against a thread that is slow to end.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "gdi_fixture.h"
#include "gfx/core/mode_set.h"
#include "input/key_queue.h"

namespace zn {
namespace {

using test::GdiFixture;
using test::HeldLock;

using Kinds = std::vector<std::int32_t>;

class WindowProcTest : public GdiFixture {
protected:
    void SetUp() override {
        SetCursorPos(2, 2);  // away from the window
        open_sized(64, 48, 8);
        hwnd_ = window_handle();
        settle();
    }

    // Lets every message caused so far arrive, then forgets what it delivered.
    void settle() {
        wait_passes(3);
        take_events();
        take_keys();
    }

    // Moves the real pointer and waits until the window has heard of it.
    void move_pointer_to_client(std::int32_t x, std::int32_t y) {
        const POINT p = client_to_screen(x, y);
        SetCursorPos(p.x, p.y);
        wait_passes(3);
    }

    HWND hwnd_ = nullptr;
};

TEST_F(WindowProcTest, DeactivationClearsKeysAndButtonsMarksTheFrameAndPostsLeaveThenFocusOut) {
    move_pointer_to_client(10, 10);
    take_events();
    {
        HeldLock lock;
        ASSERT_EQ(pointer_state().inside, 1);
        screen_mode()->key_down[30] = 1;
        pointer_state().buttons = 5;
    }
    EXPECT_EQ(send(WM_ACTIVATE, WA_INACTIVE, 0), 0);
    HeldLock lock;
    EXPECT_EQ(window_core().active.load(), 0);
    EXPECT_EQ(pointer_state().buttons, 0);
    EXPECT_EQ(pointer_state().inside, 0);
    for (int s = 0; s < 128; ++s)
        EXPECT_EQ(screen_mode()->key_down[s], 0) << s;
    for (int y = 0; y < 48; ++y)
        EXPECT_EQ(screen_mode()->dirty[y], 1) << y;
    EXPECT_EQ(event_kinds(take_events()), (Kinds{EV_POINTER_LEAVE, EV_FOCUS_OUT}));
}

struct ActivationCase {
    const char* name;
    WPARAM wparam;
    bool cursor_inside;
    std::int32_t active;
    Kinds events;
};

class ActivationTest : public WindowProcTest,
                       public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(ActivationTest, PostsFocusAndEnterAsTheStateSays) {
    const ActivationCase& c = GetParam();
    if (c.cursor_inside)
        move_pointer_to_client(20, 20);
    send(WM_ACTIVATE, WA_INACTIVE, 0);
    take_events();
    EXPECT_EQ(send(WM_ACTIVATE, c.wparam, 0), 0);
    HeldLock lock;
    EXPECT_EQ(window_core().active.load(), c.active);
    EXPECT_EQ(event_kinds(take_events()), c.events);
}

INSTANTIATE_TEST_SUITE_P(
    States, ActivationTest,
    ::testing::Values(
        ActivationCase{"ActivatedOutside", WA_ACTIVE, false, 1, {EV_FOCUS_IN}},
        ActivationCase{
            "ActivatedUnderTheCursor", WA_CLICKACTIVE, true, 1, {EV_FOCUS_IN, EV_POINTER_ENTER}},
        // Activation of a minimised window: still inactive, and no focus event at all.
        ActivationCase{"ActivatedWhileMinimised", MAKEWPARAM(WA_ACTIVE, 1), true, 0, {}},
        ActivationCase{
            "DeactivatedWhileMinimised", MAKEWPARAM(WA_INACTIVE, 1), false, 0, {EV_FOCUS_OUT}}),
    [](const ::testing::TestParamInfo<ActivationCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(WindowProcTest, CloseQueuesTheCloseKeyAndKeepsTheWindow) {
    EXPECT_EQ(send(WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(hwnd_));
    EXPECT_EQ(take_keys(), (std::vector<std::int32_t>{KEY_CLOSE_WINDOW}));
    EXPECT_EQ(event_kinds(take_events()), (Kinds{EV_CLOSE_REQUEST}));
    // The system menu's Close comes the same way.
    send(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(hwnd_));
    EXPECT_EQ(take_keys(), (std::vector<std::int32_t>{KEY_CLOSE_WINDOW}));
}

// Real keystrokes through the platform's input queue, to the focused window.
void press(std::vector<WORD> down_then_up) {
    std::vector<INPUT> inputs;
    for (WORD vk : down_then_up) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
        inputs.push_back(in);
    }
    for (auto it = down_then_up.rbegin(); it != down_then_up.rend(); ++it) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *it;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(*it, MAPVK_VK_TO_VSC));
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

TEST_F(WindowProcTest, AltF4F10AndAltAloneAreSwallowed) {
    ASSERT_EQ(GetForegroundWindow(), hwnd_);
    press({VK_MENU, VK_F4});
    press({VK_F10});
    press({VK_MENU});
    press({'Q'});  // the marker: everything before it has been handled once it is queued
    std::vector<std::int32_t> keys;
    for (int tries = 0; tries < 1000 && (keys.empty() || keys.back() != 'q'); ++tries) {
        Sleep(5);
        for (std::int32_t k : take_keys())
            keys.push_back(k);
    }
    // F10 still reaches the program as its key code; only the system menu is kept away.
    EXPECT_EQ(keys, (std::vector<std::int32_t>{0x44FF, 'q'}));
    EXPECT_TRUE(IsWindow(hwnd_));
    const std::vector<ScreenEvent> events = take_events();
    // Only the marker's own events: no key event of the swallowed keys, no close request.
    ASSERT_EQ(event_kinds(events), (Kinds{EV_KEY_DOWN, EV_KEY_UP}));
    EXPECT_EQ(events[0].values[0], 16);  // scancode of Q
    EXPECT_EQ(events[0].values[1], 'q');
    HeldLock lock;
    EXPECT_EQ(GetMenu(hwnd_), nullptr);
}

TEST_F(WindowProcTest, AltWithAKeyIsAKeyPress) {
    ASSERT_EQ(GetForegroundWindow(), hwnd_);
    press({VK_MENU, 'X'});
    std::vector<std::int32_t> keys;
    for (int tries = 0; tries < 1000 && keys.empty(); ++tries) {
        Sleep(5);
        keys = take_keys();
    }
    EXPECT_EQ(keys, (std::vector<std::int32_t>{0x2DFF}));
    const std::vector<ScreenEvent> events = take_events();
    bool x_down = false;
    for (const ScreenEvent& ev : events) {
        if (ev.kind == EV_KEY_DOWN && ev.values[0] == 45)
            x_down = true;  // scancode of X
    }
    EXPECT_TRUE(x_down);
}

struct WheelCase {
    const char* name;
    std::int32_t os_version;
    std::vector<short> deltas;
    std::vector<std::int32_t> posted;  // wheel values of the EV_WHEEL events
    std::int32_t wheel;
};

class WheelTest : public WindowProcTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, CountsNotchesFromWindows98On) {
    const WheelCase& c = GetParam();
    {
        HeldLock lock;
        window_state().os_version = c.os_version;
    }
    for (short delta : c.deltas)
        send(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0);
    std::vector<std::int32_t> posted;
    for (const ScreenEvent& ev : take_events()) {
        EXPECT_EQ(ev.kind, EV_WHEEL);
        posted.push_back(ev.values[0]);
    }
    EXPECT_EQ(posted, c.posted);
    HeldLock lock;
    EXPECT_EQ(pointer_state().wheel, c.wheel);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, WheelTest,
    ::testing::Values(WheelCase{"Windows95", 0x400, {120, 120}, {}, 0},
                      WheelCase{"Windows95Osr", 0x409, {120}, {}, 0},
                      WheelCase{
                          "Windows98", 0x40A, {120, 240, -120, -120, -120}, {1, 2, 1, 0, -1}, -1},
                      WheelCase{"Windows2000", 0x500, {-1, 1}, {-1, 0}, 0}),
    [](const ::testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

TEST_F(WindowProcTest, FirstMoveInsideIsAnEnterWithTheMovesValuesThenMovesFollow) {
    move_pointer_to_client(5, 6);
    std::vector<ScreenEvent> events = take_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].kind, EV_POINTER_ENTER);
    EXPECT_EQ(events[0].values[0], 5);
    EXPECT_EQ(events[0].values[1], 6);
    EXPECT_EQ(events[0].values[2], 0);  // the first move of the mode has no previous one
    EXPECT_EQ(events[0].values[3], 0);

    move_pointer_to_client(8, 10);
    events = take_events();
    ASSERT_EQ(event_kinds(events), (Kinds{EV_POINTER_MOVE}));
    EXPECT_EQ(events[0].values[0], 8);
    EXPECT_EQ(events[0].values[1], 10);
    EXPECT_EQ(events[0].values[2], 3);
    EXPECT_EQ(events[0].values[3], 4);

    // A move message where the pointer did not move posts nothing.
    send(WM_MOUSEMOVE, 0, MAKELPARAM(8, 10));
    EXPECT_TRUE(take_events().empty());
    HeldLock lock;
    EXPECT_EQ(pointer_state().mouse_x, 8);
    EXPECT_EQ(pointer_state().mouse_y, 10);
}

// Leave tracking by the platform, or by the timer emulation where the platform lacks it.
class LeaveTrackingTest : public WindowProcTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        saved_ = window_services().track_leave;
        if (GetParam())
            window_services().track_leave = emulated_track_mouse_event;
        WindowProcTest::SetUp();
    }
    void TearDown() override {
        WindowProcTest::TearDown();
        window_services().track_leave = saved_;
    }
    TrackMouseEventFn saved_ = nullptr;
};

TEST_P(LeaveTrackingTest, LeavingPostsLeaveAndReenteringCarriesTheDistanceFromTheLastMove) {
    move_pointer_to_client(10, 10);
    take_events();
    SetCursorPos(2, 2);
    std::vector<ScreenEvent> events;
    for (int tries = 0; tries < 100 && events.empty(); ++tries) {
        wait_passes(1);
        events = take_events();
    }
    EXPECT_EQ(event_kinds(events), (Kinds{EV_POINTER_LEAVE}));
    // Outside the window no move arrives, so the distance counts from (10, 10).
    move_pointer_to_client(12, 15);
    events = take_events();
    ASSERT_EQ(event_kinds(events), (Kinds{EV_POINTER_ENTER}));
    EXPECT_EQ(events[0].values[0], 12);
    EXPECT_EQ(events[0].values[1], 15);
    EXPECT_EQ(events[0].values[2], 2);
    EXPECT_EQ(events[0].values[3], 5);
}

INSTANTIATE_TEST_SUITE_P(Trackers, LeaveTrackingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Emulated" : "Platform");
                         });

TEST_F(WindowProcTest, ButtonsCaptureThePointerUntilTheLastIsReleased) {
    auto capture = [this] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(hwnd_, nullptr), &info);
        return info.hwndCapture;
    };
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(capture(), hwnd_);
    send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(3, 3));
    send(WM_MBUTTONDBLCLK, MK_MBUTTON, MAKELPARAM(3, 3));
    {
        HeldLock lock;
        EXPECT_EQ(pointer_state().buttons, 7);
    }
    send(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    send(WM_MBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(capture(), hwnd_);  // the right button is still held
    send(WM_RBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(capture(), nullptr);

    std::vector<std::int32_t> seen;
    for (const ScreenEvent& ev : take_events()) {
        if (ev.kind == EV_POINTER_ENTER || ev.kind == EV_POINTER_MOVE)
            continue;
        seen.push_back(ev.kind * 10 + ev.values[0]);
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{EV_BUTTON_DOWN * 10 + 1, EV_BUTTON_DOWN * 10 + 2,
                                               EV_BUTTON_DOUBLE * 10 + 4, EV_BUTTON_UP * 10 + 1,
                                               EV_BUTTON_UP * 10 + 4, EV_BUTTON_UP * 10 + 2}));
    HeldLock lock;
    EXPECT_EQ(pointer_state().buttons, 0);
}

TEST_F(WindowProcTest, CharactersAreQueuedOncePerRepeatInCodePage437) {
    send(WM_CHAR, 'a', 3);  // repeat count 3
    send(WM_CHAR, 'b', 0);  // a count of 0 queues nothing
    std::vector<std::int32_t> want{'a', 'a', 'a'};
    if (GetACP() == 1252) {
        send(WM_CHAR, 0xE9, 1);  // e acute: 0x82 in code page 437
        want.push_back(0x82);
    }
    {
        // A character beyond a byte reaches an ANSI window only as it is handed over here
        // (the message layer would narrow it first); it goes to default handling alone.
        HeldLock lock;
        window_proc(hwnd_, WM_CHAR, 0x263A, 1);
    }
    EXPECT_EQ(take_keys(), want);
}

TEST_F(WindowProcTest, ExtendedKeysAreQueuedPerRepeatAndAutorepeatsAreMarked) {
    // Cursor up, enhanced, scancode 0x48, repeat count 2; then the same key held.
    const LPARAM first = 2 | (0x48 << 16) | (1 << 24);
    const LPARAM held = first | (1 << 30);
    send(WM_KEYDOWN, VK_UP, first);
    send(WM_KEYDOWN, VK_UP, held);
    send(WM_KEYUP, VK_UP, first | (1 << 30) | (1u << 31));
    EXPECT_EQ(take_keys(), (std::vector<std::int32_t>{0x48FF, 0x48FF, 0x48FF, 0x48FF}));
    const std::vector<ScreenEvent> events = take_events();
    ASSERT_EQ(event_kinds(events), (Kinds{EV_KEY_DOWN, EV_KEY_AUTOREPEAT, EV_KEY_UP}));
    for (const ScreenEvent& ev : events) {
        EXPECT_EQ(ev.values[0], 72);  // vk_to_scancode(VK_UP)
        EXPECT_EQ(ev.values[1], 0);
    }
}

TEST_F(WindowProcTest, MouseQueryNeedsAnActiveWindowWithThePointerInside) {
    std::int32_t x, y, wheel, buttons, clip;
    send(WM_NULL, 0, 0);  // the pointer is outside
    EXPECT_EQ(window_get_mouse(&x, &y, &wheel, &buttons, &clip), -1);

    move_pointer_to_client(7, 9);
    ASSERT_EQ(window_get_mouse(&x, &y, &wheel, &buttons, &clip), 0);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(wheel, 0);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(clip, 0);

    send(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(window_get_mouse(&x, &y, &wheel, &buttons, &clip), -1);
    // The public query reports the same through error 1.
    EXPECT_EQ(gfx_get_mouse(&x, &y, &wheel, &buttons, &clip), 1);
    EXPECT_EQ(x, -1);
}

TEST_F(WindowProcTest, SetMouseClampsThePointerButKeepsTheGivenPosition) {
    {
        // Under the lock, as gfx_set_mouse calls it; the pointer's own move message comes
        // after and reports where the pointer really is.
        HeldLock lock;
        window_set_mouse(10000, -5, -1, -1);
        EXPECT_EQ(pointer_state().mouse_x, 10000);
        EXPECT_EQ(pointer_state().mouse_y, -5);
        EXPECT_EQ(pointer_state().cursor_visible, 1);
        EXPECT_EQ(window_core().clip_cursor.load(), 0);
    }
    POINT at{};
    GetCursorPos(&at);
    const POINT want = client_to_screen(63, 0);
    EXPECT_EQ(at.x, want.x);
    EXPECT_EQ(at.y, want.y);
}

TEST_F(WindowProcTest, ClipConfinesThePointerToTheClientArea) {
    window_set_mouse(-1, 0, -1, 1);
    EXPECT_EQ(window_core().clip_cursor.load(), 1);
    RECT clip{};
    GetClipCursor(&clip);
    const POINT top_left = client_to_screen(0, 0);
    const POINT bottom_right = client_to_screen(64, 48);
    // Wine may widen a clip this small; it still starts at the client area's corner.
    EXPECT_EQ(clip.left, top_left.x);
    EXPECT_EQ(clip.top, top_left.y);
    EXPECT_GE(clip.right, bottom_right.x);
    EXPECT_GE(clip.bottom, bottom_right.y);
    EXPECT_LT(clip.right - clip.left, GetSystemMetrics(SM_CXSCREEN));
    window_set_mouse(-1, 0, -1, 0);
    EXPECT_EQ(window_core().clip_cursor.load(), 0);
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right - clip.left, GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(WindowProcTest, PositionKeepsTheLeftEdgeAndReturnsTheOldCorner) {
    RECT before{};
    GetWindowRect(hwnd_, &before);
    const std::int32_t old = window_set_position(static_cast<std::int32_t>(0x80000000u), 100);
    EXPECT_EQ(old, (before.left & 0xFFFF) | (before.top << 16));
    RECT after{};
    for (int tries = 0; tries < 100; ++tries) {  // the move is asynchronous
        wait_passes(1);
        GetWindowRect(hwnd_, &after);
        if (after.top == 100)
            break;
    }
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, 100);
}

TEST_F(WindowProcTest, TitleChangesWhileTheProgramHoldsTheLock) {
    screen_lock();
    screen_set_title("renamed");  // the window's thread needs the lock to take the caption
    EXPECT_TRUE(screen_mode()->flags & SM_LOCKED);
    screen_unlock(-1, -1);
    char caption[32] = {};
    GetWindowTextA(hwnd_, caption, sizeof caption);
    EXPECT_STREQ(caption, "renamed");
    screen_forget_title();
}

TEST_F(WindowProcTest, KeyDownTableFollowsTheKeyboardWhileActiveAndClearsOnDeactivation) {
    ASSERT_EQ(GetForegroundWindow(), hwnd_);
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = 'A';
    in.ki.wScan = 30;
    SendInput(1, &in, sizeof in);
    for (int tries = 0; tries < 1000 && key_is_down(30) == 0; ++tries)
        Sleep(5);
    EXPECT_EQ(key_is_down(30), -1);

    send(WM_ACTIVATE, WA_INACTIVE, 0);
    wait_passes(2);
    EXPECT_EQ(key_is_down(30), 0);  // still held, but the window is not active

    in.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
    send(WM_ACTIVATE, WA_ACTIVE, 0);
    wait_passes(2);
    EXPECT_EQ(key_is_down(30), 0);
}

TEST_F(WindowProcTest, ClosingWhileTheProgramHoldsTheLockDoesNotDeadlock) {
    screen_lock();
    screen_close_at_exit();  // the driver thread is waiting for the lock at this moment
    EXPECT_EQ(screen_mode(), nullptr);
    EXPECT_EQ(window_core().running.load(), 0);
}

// ---------------------------------------------------------------------------------------
// window_exit against a driver thread that ends late
// ---------------------------------------------------------------------------------------

std::int32_t g_used_lock_after_exit_began = 0;

std::int32_t open_nothing() {
    return 0;
}
std::int32_t open_failing() {
    return -1;
}
void close_nothing() {}

// A close that runs well past a second and still takes the lock at its end.
void close_slowly() {
    Sleep(1500);
    window_lock();
    window_unlock();
    g_used_lock_after_exit_began = 1;
}

void hooks(WindowOpenHook open, WindowCloseHook close) {
    WindowState& ws = window_state();
    ws = WindowState{};
    ws.open_hook = open;
    ws.close_hook = close;
    ws.paint_hook = close_nothing;
}

TEST(WindowExit, WaitsForAThreadThatEndsLateBeforeReturning) {
    hooks(open_nothing, close_slowly);
    ASSERT_EQ(window_init("slow", 64, 48, 8, 0, 0), 0);
    const DWORD start = GetTickCount();
    window_exit();
    EXPECT_GE(GetTickCount() - start, 1400u);
    EXPECT_EQ(g_used_lock_after_exit_began, 1);  // the thread had ended when exit returned
    EXPECT_FALSE(window_thread_running());
}

TEST(WindowExit, InitFailsWhenTheWindowCannotOpenAndExitStillCleansUp) {
    hooks(open_failing, close_nothing);
    EXPECT_EQ(window_init("failing", 64, 48, 8, 0, 0), -1);
    EXPECT_EQ(window_core().running.load(), 1);
    window_exit();
    EXPECT_EQ(window_core().running.load(), 0);
    EXPECT_FALSE(window_thread_running());
    WNDCLASSA wc{};
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "zngfxclass_failing", &wc));
}

}  // namespace
}  // namespace zn
