// The X11 event pump: keys into KeyQueue and the event ring, the key-down table, mouse,
// focus, close requests, exposure and the Alt+Enter fullscreen toggle.
#include <cstdlib>
#include <cstring>

#include "gfx/drivers/common/dirty_span.h"
#include "gfx/drivers/x11/x11_window.h"
#include "input/key_queue.h"
#include "input/translate_key.h"

namespace zn::x11 {

namespace {

// Windows' double-click rule: the same button again within 500 ms and 4 × 4 pixels.
constexpr ::Time DOUBLE_CLICK_MS = 500;
// A second press counts as a double click when each coordinate is within 2 pixels of the first.
// From (100, 100), a press at (102, 99) qualifies but (103, 100) does not.
constexpr std::int32_t DOUBLE_CLICK_SLOP = 2;

bool bit(const std::uint8_t* bits, unsigned kc) {
    // Keycodes are bit-packed 8 per byte: keycode 38 is byte 4, bit 6. handle_key masks keycodes
    // to 0..255, so 32 bytes cover all of them.
    return (bits[kc >> 3] >> (kc & 7)) & 1;
}
void set_bit(std::uint8_t* bits, unsigned kc, bool on) {
    const auto mask = static_cast<std::uint8_t>(1u << (kc & 7));
    bits[kc >> 3] = static_cast<std::uint8_t>(on ? bits[kc >> 3] | mask : bits[kc >> 3] & ~mask);
}

// Without detectable auto-repeat the server sends a release and a press with the same time
// for every repeat; the release is then dropped so the press reads as a repeat.
bool release_is_repeat(X11Window& d, const XKeyEvent& release) {
    // With detectable repeat on, or nothing queued, there is nothing to peek at, and XPeekEvent
    // would otherwise block waiting for the next event.
    if (d.detectable_repeat || XEventsQueued(d.display, QueuedAfterReading) == 0)
        return false;
    XEvent next;
    XPeekEvent(d.display, &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode &&
           next.xkey.time == release.time && next.xkey.window == release.window;
}

void handle_key(X11Window& d, XKeyEvent& e, bool press) {
    // The release of a repeat pair is dropped before pressed is updated, so the key's bit stays
    // set. Because repeat is read before set_bit below, the following press then reads as a
    // repeat.
    const unsigned kc = e.keycode & 0xFF;
    if (!press && release_is_repeat(d, e))
        return;
    const bool repeat = press && bit(d.pressed, kc);

    KeySym keysym = NoSymbol;
    const std::uint8_t character = key_event_character(&e, &keysym);
    const std::uint8_t vk = key_event_vk(d, e);
    const std::uint32_t state = key_event_state(d, e);
    set_bit(d.pressed, kc, press);

    const bool alt_only = (state & KS_ALT) != 0 && (state & KS_CTRL) == 0;
    // Alt (without Ctrl) with vk 0x0D is the fullscreen toggle. Its press and its release are both
    // consumed, so the program sees neither.
    if (press && vk == 0x0D && alt_only) {
        if (!repeat)
            toggle_fullscreen(d);        // held down, it toggles once
        set_bit(d.swallowed, kc, true);  // and its release is no key either
        return;
    }
    // A swallowed key's release clears its mark and produces nothing, so only the one release
    // after the toggle is eaten.
    if (!press && bit(d.swallowed, kc)) {
        set_bit(d.swallowed, kc, false);
        return;
    }
    const std::int32_t code = translate_key(character, d.keymap.scancode[kc], vk, state);
    // Alt+F4 is the window manager's close; as on Windows it gives nothing here.
    if (code == KEY_CLOSE_WINDOW)
        return;

    // Codes above 255 are always queued, 0..255 only when Alt is not held alone, and negative
    // codes never. The posted event carries the character only for codes 0..255, otherwise 0.
    std::int32_t kind = EV_KEY_UP;
    if (press) {
        kind = repeat ? EV_KEY_AUTOREPEAT : EV_KEY_DOWN;
        // Characters typed with Alt alone are Windows' system characters: never queued.
        if (code > 255 || (code >= 0 && !alt_only))
            key_post(code);
    }
    post_event(kind, vk_to_scancode(vk), code >= 0 && code <= 255 ? code : 0);
}

void handle_motion(X11Window& d, int x, int y, int root_x, int root_y) {
    PointerState& p = pointer_state();
    const bool active = window_core().active.load() != 0;
    // pointer_move gets picture coordinates (window minus offset), while in_client is judged on
    // raw window coordinates against the window's size.
    ScreenEvent ev = pointer_move(p, x - d.offset_x, y - d.offset_y, root_x, root_y, active);
    p.in_client = x >= 0 && y >= 0 && x < d.window_w && y < d.window_h;
    if (pointer_enter(p, active, ev) && window_core().clip_cursor.load())
        grab_pointer(d);
    if (ev.kind != 0)
        event_post(ev);
}

void handle_button(X11Window& d, const XButtonEvent& e, bool press) {
    PointerState& p = pointer_state();
    // Buttons 4 and 5 are wheel steps, posted on press only; their releases are ignored.
    if (e.button == Button4 || e.button == Button5) {
        if (press)
            event_post(pointer_wheel(p, e.button == Button4));  // away from the user: +
        return;
    }
    // Left, right and middle map to bits 1, 2 and 4; any other button is dropped.
    std::int32_t bit = 0;
    if (e.button == Button1)
        bit = 1;
    else if (e.button == Button3)
        bit = 2;
    else if (e.button == Button2)
        bit = 4;
    else
        return;
    ClickMemory& last = d.last_click;
    const bool twice = press && last.button == bit && e.time - last.time < DOUBLE_CLICK_MS &&
                       std::abs(e.x - last.x) <= DOUBLE_CLICK_SLOP &&
                       std::abs(e.y - last.y) <= DOUBLE_CLICK_SLOP;
    // Only presses update the memory. After a double click the remembered button becomes 0, so
    // presses at 0, 300 and 600 ms on one spot give one double click and then a fresh first click.
    if (press) {
        // A third click starts a new pair.
        last = ClickMemory{twice ? 0 : bit, e.time, e.x, e.y};
    }
    event_post(pointer_button(p, bit, press, twice));
}

// Pointer crossings made by grabs are not the user's moves.
bool real_crossing(const XCrossingEvent& e) {
    // Only grab-made crossings and crossings into a child window are filtered out; every other
    // enter or leave counts.
    return e.mode != NotifyGrab && e.detail != NotifyInferior;
}

void handle_focus(X11Window& d, const XFocusChangeEvent& e, bool in) {
    // Focus shifts caused by grabs or by child windows are ignored, so a pointer grab does not
    // flip the window's activation.
    if (e.mode == NotifyGrab || e.mode == NotifyUngrab || e.detail == NotifyInferior)
        return;
    d.has_focus = in ? 1 : 0;
    activation_changed(d);
}

void handle_configure(X11Window& d, const XConfigureEvent& e) {
    // A move with an unchanged size does nothing. A resize re-places the picture and marks the
    // whole picture dirty so it is redrawn.
    if (e.width == d.window_w && e.height == d.window_h)
        return;
    d.window_w = e.width;
    d.window_h = e.height;
    place_picture(d);
    dirty_mark_all();
}

void dispatch(X11Window& d, XEvent& e) {
    // The back end sees every event first; returning true consumes the event.
    if (d.backend->event != nullptr && d.backend->event(d, e))
        return;
    // MappingNotify is handled before the window filter because it does not belong to this window.
    // Refreshing Xlib's mapping and rebuilding the keymap keep keycode translation current.
    if (e.type == MappingNotify) {
        XRefreshKeyboardMapping(&e.xmapping);
        keymap_build(d);
        return;
    }
    if (e.xany.window != d.window)
        return;
    PointerState& m = pointer_state();
    switch (e.type) {
        case KeyPress:
            handle_key(d, e.xkey, true);
            break;
        case KeyRelease:
            handle_key(d, e.xkey, false);
            break;
        case MotionNotify:
            handle_motion(d, e.xmotion.x, e.xmotion.y, e.xmotion.x_root, e.xmotion.y_root);
            break;
        case EnterNotify:
            if (real_crossing(e.xcrossing)) {
                handle_motion(d, e.xcrossing.x, e.xcrossing.y, e.xcrossing.x_root,
                              e.xcrossing.y_root);
            }
            break;
        case LeaveNotify:
            if (real_crossing(e.xcrossing)) {
                // A leave event is posted only when the window is active and the pointer was
                // recorded inside, so each enter is paired with at most one leave.
                m.in_client = 0;
                if (window_core().active.load() && m.inside) {
                    post_event(EV_POINTER_LEAVE);
                    m.inside = 0;
                }
            }
            break;
        case ButtonPress:
            handle_button(d, e.xbutton, true);
            break;
        case ButtonRelease:
            handle_button(d, e.xbutton, false);
            break;
        case FocusIn:
            handle_focus(d, e.xfocus, true);
            break;
        case FocusOut:
            handle_focus(d, e.xfocus, false);
            break;
        case Expose:
            dirty_mark_all();
            break;
        case ConfigureNotify:
            handle_configure(d, e.xconfigure);
            break;
        case MapNotify:
            d.mapped = 1;
            activation_changed(d);
            break;
        case UnmapNotify:
            d.mapped = 0;
            activation_changed(d);
            break;
        case ClientMessage:
            if (e.xclient.message_type == d.atoms.wm_protocols &&
                static_cast<Atom>(e.xclient.data.l[0]) == d.atoms.wm_delete_window) {
                // The close button asks; the program decides. The window stays.
                post_close_request();
            }
            break;
        case DestroyNotify:
            // Another client destroyed the window: nothing can be shown any more, so the
            // program is asked to close, as by the close button, once.
            if (window_core().lost.exchange(1) == 0) {
                d.window = 0;
                post_close_request();
            }
            break;
        default:
            break;
    }
}

}  // namespace

void pump_events(X11Window& d) {
    // Drains everything already queued without blocking; XPending also flushes pending output
    // first.
    while (XPending(d.display) > 0) {
        XEvent e;
        XNextEvent(d.display, &e);
        dispatch(d, e);
    }
}

void sync_key_down(X11Window& d) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || mode->key_down == nullptr)
        return;
    char keys[32];
    XQueryKeymap(d.display, keys);
    // XQueryKeymap gives one bit per keycode. Each of the 128 scancodes is down when any keycode
    // in its down_mask row is down. Nothing happens without a mode or a key_down table.
    for (int s = 0; s < 128; ++s) {
        std::uint8_t down = 0;
        for (int i = 0; i < 32; ++i)
            down |= static_cast<std::uint8_t>(keys[i]) & d.keymap.down_mask[s][i];
        mode->key_down[s] = down != 0 ? 1 : 0;
    }
}

void activation_changed(X11Window& d) {
    WindowCore& core = window_core();
    // The window counts as active only while it both has focus and is mapped; handlers call this
    // after changing either flag.
    const std::int32_t active = d.has_focus && d.mapped ? 1 : 0;
    if (active == core.active.load())
        return;
    core.active.store(active);
    PointerState& m = pointer_state();
    // Held-key and swallowed tables are cleared on every change, so a key still held when focus
    // comes back is not taken for a repeat and its release is not eaten.
    std::memset(d.pressed, 0, sizeof d.pressed);
    std::memset(d.swallowed, 0, sizeof d.swallowed);
    pointer_activation_changed(m, active != 0);
    post_event(active ? EV_FOCUS_IN : EV_FOCUS_OUT);
    // Becoming active with the pointer already over the window starts an enter (kind 0 in ev means
    // nothing to post), and the pointer is grabbed if clipping is on. Otherwise the grab just
    // follows the clip flag.
    if (active && m.in_client) {
        ScreenEvent ev{0, {0, 0, 0, 0}};
        if (pointer_enter(m, true, ev) && core.clip_cursor.load())
            grab_pointer(d);
        if (ev.kind != 0)
            event_post(ev);
        return;
    }
    if (core.clip_cursor.load()) {
        if (active)
            grab_pointer(d);
        else
            release_pointer(d);
    }
}

void toggle_fullscreen(X11Window& d) {
    PointerState& m = pointer_state();
    std::uint32_t& flags = window_core().request.flags;
    // A pointer leave is posted whenever the pointer is recorded inside, before the fixed-mode
    // check.
    if (m.inside)
        post_event(EV_POINTER_LEAVE);
    if (flags & SCREEN_FIXED)
        return;
    // The grab is released before the mode change. The flag is flipped and applied, the whole
    // picture is redrawn, and inside is reset so the next motion reports a fresh enter.
    release_pointer(d);
    flags ^= SCREEN_FULLSCREEN;
    apply_fullscreen(d, (flags & SCREEN_FULLSCREEN) != 0);
    dirty_mark_all();
    m.inside = 0;
}

}  // namespace zn::x11
