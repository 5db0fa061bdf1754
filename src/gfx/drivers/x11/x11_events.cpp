// The X11 event pump: keys into KeyQueue and the event ring, the key-down table, mouse,
// focus, close requests, exposure and the Alt+Enter fullscreen toggle.
#include <cstdlib>
#include <cstring>

#include "gfx/drivers/x11/x11_driver.h"
#include "input/key_queue.h"
#include "input/translate_key.h"

namespace zn::x11 {

namespace {

// Windows' double-click rule: the same button again within 500 ms and 4 × 4 pixels.
constexpr ::Time DOUBLE_CLICK_MS = 500;
constexpr std::int32_t DOUBLE_CLICK_SLOP = 2;

void post(std::int32_t kind, std::int32_t v0 = 0, std::int32_t v1 = 0, std::int32_t v2 = 0,
          std::int32_t v3 = 0) {
    ScreenEvent ev{kind, {v0, v1, v2, v3}};
    event_post(ev);
}

bool bit(const std::uint8_t* bits, unsigned kc) { return (bits[kc >> 3] >> (kc & 7)) & 1; }
void set_bit(std::uint8_t* bits, unsigned kc, bool on) {
    const auto mask = static_cast<std::uint8_t>(1u << (kc & 7));
    bits[kc >> 3] = static_cast<std::uint8_t>(on ? bits[kc >> 3] | mask : bits[kc >> 3] & ~mask);
}

// Without detectable auto-repeat the server sends a release and a press with the same time
// for every repeat; the release is then dropped so the press reads as a repeat.
bool release_is_repeat(Driver& d, const XKeyEvent& release) {
    if (d.detectable_repeat || XEventsQueued(d.display, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(d.display, &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode &&
           next.xkey.time == release.time && next.xkey.window == release.window;
}

void handle_key(Driver& d, XKeyEvent& e, bool press) {
    const unsigned kc = e.keycode & 0xFF;
    if (!press && release_is_repeat(d, e)) return;
    const bool repeat = press && bit(d.pressed, kc);

    KeySym keysym = NoSymbol;
    const std::uint8_t character = key_event_character(&e, &keysym);
    const std::uint8_t vk = key_event_vk(d, e);
    const std::uint32_t state = key_event_state(d, e);
    set_bit(d.pressed, kc, press);

    const bool alt_only = (state & KS_ALT) != 0 && (state & KS_CTRL) == 0;
    if (press && vk == 0x0D && alt_only) {
        if (!repeat) toggle_fullscreen(d);  // held down, it toggles once
        set_bit(d.swallowed, kc, true);     // and its release is no key either
        return;
    }
    if (!press && bit(d.swallowed, kc)) {
        set_bit(d.swallowed, kc, false);
        return;
    }
    const std::int32_t code = translate_key(character, d.keymap.scancode[kc], vk, state);
    // Alt+F4 is the window manager's close; as on Windows it gives nothing here.
    if (code == KEY_CLOSE_WINDOW) return;

    std::int32_t kind = EV_KEY_UP;
    if (press) {
        kind = repeat ? EV_KEY_AUTOREPEAT : EV_KEY_DOWN;
        // Characters typed with Alt alone are Windows' system characters: never queued.
        if (code > 255 || (code >= 0 && !alt_only)) key_post(code);
    }
    post(kind, vk_to_scancode(vk), code >= 0 && code <= 255 ? code : 0);
}

void update_pointer(Driver& d, int window_x, int window_y, int root_x, int root_y,
                    std::int32_t* dx, std::int32_t* dy) {
    MouseState& m = mouse_state();
    m.mouse_x = window_x - d.offset_x;
    m.mouse_y = window_y - d.offset_y;
    if (m.last_screen_x == NO_SCREEN_POSITION) {
        *dx = *dy = 0;
    } else {
        *dx = root_x - m.last_screen_x;
        *dy = root_y - m.last_screen_y;
    }
    m.last_screen_x = root_x;
    m.last_screen_y = root_y;
    m.in_client = window_x >= 0 && window_y >= 0 && window_x < d.window_w && window_y < d.window_h;
}

// The first pointer report inside the active window is an enter, carrying that report.
void enter_step(Driver& d, ScreenEvent& ev) {
    MouseState& m = mouse_state();
    if (m.inside || !d.active) return;
    m.inside = 1;
    ev.kind = EV_POINTER_ENTER;
    if (d.clip_cursor) grab_pointer(d);
}

void handle_motion(Driver& d, int x, int y, int root_x, int root_y) {
    MouseState& m = mouse_state();
    std::int32_t dx = 0, dy = 0;
    update_pointer(d, x, y, root_x, root_y, &dx, &dy);
    ScreenEvent ev{0, {m.mouse_x, m.mouse_y, dx, dy}};
    if ((dx != 0 || dy != 0) && d.active) ev.kind = EV_POINTER_MOVE;
    enter_step(d, ev);
    if (ev.kind != 0) event_post(ev);
}

void handle_button(const XButtonEvent& e, bool press) {
    MouseState& m = mouse_state();
    if (e.button == Button4 || e.button == Button5) {
        if (!press) return;
        m.wheel += e.button == Button4 ? 1 : -1;  // away from the user is positive
        post(EV_WHEEL, m.wheel);
        return;
    }
    std::int32_t bit = 0;
    if (e.button == Button1) bit = 1;
    else if (e.button == Button3) bit = 2;
    else if (e.button == Button2) bit = 4;
    else return;
    if (!press) {
        m.buttons &= ~bit;
        post(EV_BUTTON_UP, bit);
        return;
    }
    m.buttons |= bit;
    const bool twice = m.last_button == bit && e.time - m.last_button_time < DOUBLE_CLICK_MS &&
                       std::abs(e.x - m.last_button_x) <= DOUBLE_CLICK_SLOP &&
                       std::abs(e.y - m.last_button_y) <= DOUBLE_CLICK_SLOP;
    // A third click starts a new pair.
    m.last_button = twice ? 0 : bit;
    m.last_button_time = e.time;
    m.last_button_x = e.x;
    m.last_button_y = e.y;
    post(twice ? EV_BUTTON_DOUBLE : EV_BUTTON_DOWN, bit);
}

// Pointer crossings made by grabs are not the user's moves.
bool real_crossing(const XCrossingEvent& e) {
    return e.mode != NotifyGrab && e.detail != NotifyInferior;
}

void handle_focus(Driver& d, const XFocusChangeEvent& e, bool in) {
    if (e.mode == NotifyGrab || e.mode == NotifyUngrab || e.detail == NotifyInferior) return;
    d.has_focus = in ? 1 : 0;
    activation_changed(d);
}

void handle_configure(Driver& d, const XConfigureEvent& e) {
    if (e.width == d.window_w && e.height == d.window_h) return;
    d.window_w = e.width;
    d.window_h = e.height;
    place_picture(d);
    mark_all_dirty(d);
}

void dispatch(Driver& d, XEvent& e) {
    if (e.type == d.surface.shm_completion) {
        d.surface.shm_busy = false;
        return;
    }
    if (e.type == MappingNotify) {
        XRefreshKeyboardMapping(&e.xmapping);
        keymap_build(d);
        return;
    }
    if (e.xany.window != d.window) return;
    MouseState& m = mouse_state();
    switch (e.type) {
        case KeyPress: handle_key(d, e.xkey, true); break;
        case KeyRelease: handle_key(d, e.xkey, false); break;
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
                m.in_client = 0;
                if (d.active && m.inside) {
                    post(EV_POINTER_LEAVE);
                    m.inside = 0;
                }
            }
            break;
        case ButtonPress: handle_button(e.xbutton, true); break;
        case ButtonRelease: handle_button(e.xbutton, false); break;
        case FocusIn: handle_focus(d, e.xfocus, true); break;
        case FocusOut: handle_focus(d, e.xfocus, false); break;
        case Expose: mark_all_dirty(d); break;
        case ConfigureNotify: handle_configure(d, e.xconfigure); break;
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
                key_post(KEY_CLOSE_WINDOW);
                post(EV_CLOSE_REQUEST);
            }
            break;
        default: break;
    }
}

}  // namespace

void pump_events(Driver& d) {
    while (XPending(d.display) > 0) {
        XEvent e;
        XNextEvent(d.display, &e);
        dispatch(d, e);
    }
}

void sync_key_down(Driver& d) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || mode->key_down == nullptr) return;
    char keys[32];
    XQueryKeymap(d.display, keys);
    for (int s = 0; s < 128; ++s) {
        std::uint8_t down = 0;
        for (int i = 0; i < 32; ++i) down |= static_cast<std::uint8_t>(keys[i]) & d.keymap.down_mask[s][i];
        mode->key_down[s] = down != 0 ? 1 : 0;
    }
}

void activation_changed(Driver& d) {
    const std::int32_t active = d.has_focus && d.mapped ? 1 : 0;
    if (active == d.active) return;
    d.active = active;
    MouseState& m = mouse_state();
    ScreenMode* mode = screen_mode();
    if (mode != nullptr && mode->key_down != nullptr) std::memset(mode->key_down, 0, 128);
    std::memset(d.pressed, 0, sizeof d.pressed);
    std::memset(d.swallowed, 0, sizeof d.swallowed);
    m.buttons = 0;
    mark_all_dirty(d);
    if (!active && m.inside) {
        post(EV_POINTER_LEAVE);
        m.inside = 0;
    }
    post(active ? EV_FOCUS_IN : EV_FOCUS_OUT);
    if (active && m.in_client) {
        ScreenEvent ev{0, {0, 0, 0, 0}};
        enter_step(d, ev);
        if (ev.kind != 0) event_post(ev);
        return;
    }
    if (d.clip_cursor) {
        if (active) grab_pointer(d);
        else release_pointer(d);
    }
}

void toggle_fullscreen(Driver& d) {
    MouseState& m = mouse_state();
    if (m.inside) post(EV_POINTER_LEAVE);
    if (d.win_flags & SCREEN_FIXED) return;
    release_pointer(d);
    d.win_flags ^= SCREEN_FULLSCREEN;
    apply_fullscreen(d, (d.win_flags & SCREEN_FULLSCREEN) != 0);
    mark_all_dirty(d);
    m.inside = 0;
}

}  // namespace zn::x11
