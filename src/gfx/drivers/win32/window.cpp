// The Win32 window layer: class registration, the driver thread's hooks, the window procedure
// that turns messages into key codes, key-down flags and events, and the mouse.
#include "gfx/drivers/win32/window.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "gfx/drivers/common/dirty_span.h"
#include "gfx/drivers/common/driver_thread.h"
#include "gfx/core/palette.h"
#include "input/key_queue.h"
#include "input/translate_key.h"

namespace zn {

namespace {

// This is one window per process. The window procedure and the program's calls share this state; a
// driver thread runs only for drivers without SCREEN_OPENGL.
WindowState g_window{};
WindowCore g_core;
PointerState g_mouse{};
WindowServices g_services{};
// This is the display lock the program holds; it is handed to the driver thread on start and on
// stop.
DisplayLock g_lock;
DriverThread g_thread;

// window_init registers this name, and window_proc treats the returned message id as a
// pointer-enter notice.
constexpr char ENTER_MESSAGE_NAME[] = "ZN WM_MOUSEENTER emulation";
// This is the nearest-monitor flag passed to the MonitorFromPoint and MonitorFromWindow functions,
// which are looked up at run time.
constexpr DWORD MONITOR_NEAREST = 2;

// Key-handling state bits in the console's encoding (the same ones translate_key reads).
constexpr std::uint32_t STATE_RIGHT_ALT = 0x01;
constexpr std::uint32_t STATE_LEFT_ALT = 0x02;
constexpr std::uint32_t STATE_RIGHT_CTRL = 0x04;
constexpr std::uint32_t STATE_LEFT_CTRL = 0x08;
constexpr std::uint32_t STATE_SHIFT = 0x10;
constexpr std::uint32_t STATE_ENHANCED = 0x100;

bool active() {
    return g_core.active.load() != 0;
}

// GetClientRect gives client-relative values, so both corners are mapped to the screen to match
// GetCursorPos and ClipCursor.
RECT client_rect_on_screen(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    POINT top_left{client.left, client.top};
    POINT bottom_right{client.right, client.bottom};
    ClientToScreen(window, &top_left);
    ClientToScreen(window, &bottom_right);
    return RECT{top_left.x, top_left.y, bottom_right.x, bottom_right.y};
}

// The right and bottom edges are excluded, so a cursor exactly on client.right counts as outside.
bool point_in(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// This acts only when pointer_enter reports an enter. It then asks for one leave notice, real or
// timer-emulated, and reapplies the cursor clip, which the toggle and window moves may have
// released.
void mouse_enter_step(HWND window, ScreenEvent& ev) {
    if (!pointer_enter(g_mouse, active(), ev))
        return;
    TRACKMOUSEEVENT request{};
    request.cbSize = sizeof request;
    request.dwFlags = TME_LEAVE;
    request.hwndTrack = window;
    if (g_services.track_leave != nullptr)
        g_services.track_leave(&request);
    if (g_core.clip_cursor.load())
        clip_cursor_to_client();
}

// A leave is posted first because the window is about to change, and fixed windows refuse to
// toggle. The nearest monitor is recorded, then the close hook runs, the flag flips and the open
// hook runs; if open fails, the same steps run again to go back. Afterwards the palette is resent
// and the whole screen is marked dirty.
LRESULT fullscreen_toggle() {
    if (g_mouse.inside)
        post_event(EV_POINTER_LEAVE);
    if (g_core.request.flags & SCREEN_FIXED)
        return 0;
    // The lookup is done once; the pointer stays null where user32 lacks the function.
    if (!g_services.monitor_from_window_looked_up) {
        g_services.monitor_from_window_looked_up = true;
        g_services.monitor_from_window =
            reinterpret_cast<MonitorFromWindowFn>(reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleA("USER32"), "MonitorFromWindow")));
    }
    g_window.monitor = g_services.monitor_from_window != nullptr
                           ? g_services.monitor_from_window(g_window.hwnd, MONITOR_NEAREST)
                           : nullptr;
    // The clip is released for the switch; mouse_enter_step reapplies it on the next enter while
    // the flag remains set.
    if (g_core.clip_cursor.load())
        ClipCursor(nullptr);

    g_window.close_hook();
    g_core.request.flags ^= SCREEN_FULLSCREEN;
    if (g_window.open_hook() != 0) {
        // The display refused: back to the state that worked.
        g_window.close_hook();
        g_core.request.flags ^= SCREEN_FULLSCREEN;
        g_window.open_hook();
    }
    palette_resend();
    dirty_mark_all();
    g_core.active.store(1);
    // The pointer counts as outside again, so the next enter reported by pointer_enter starts a
    // fresh track.
    g_mouse.inside = 0;
    return 0;
}

// A key counts as held when its high bit is set. The generic Ctrl and Alt codes count as the left
// keys, so holding right Ctrl sets both VK_CONTROL and VK_RCONTROL and gives 0x04|0x08 = 0x0C.
std::uint32_t control_key_state(const BYTE keys[256], bool extended) {
    auto down = [&](int vk) { return (keys[vk] & 0x80) != 0; };
    std::uint32_t state = 0;
    if (down(VK_SHIFT) || down(VK_LSHIFT) || down(VK_RSHIFT))
        state |= STATE_SHIFT;
    if (down(VK_CONTROL) || down(VK_LCONTROL))
        state |= STATE_LEFT_CTRL;
    if (down(VK_RCONTROL))
        state |= STATE_RIGHT_CTRL;
    if (down(VK_MENU) || down(VK_LMENU))
        state |= STATE_LEFT_ALT;
    if (down(VK_RMENU))
        state |= STATE_RIGHT_ALT;
    if (extended)
        state |= STATE_ENHANCED;
    return state;
}

// Key down, key up, and system key down other than Alt+Enter.
LRESULT key_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, ScreenEvent& ev) {
    // The lParam fields are read as follows: bits 0-15 give the repeat count, 16-23 the scan code,
    // bit 24 the extended-key flag, and bit 30 whether the key was already down.
    const auto vk = static_cast<std::uint16_t>(LOWORD(wparam));
    const std::int32_t repeat = LOWORD(lparam);
    const auto scan = static_cast<std::uint16_t>((lparam >> 16) & 0xFF);
    const bool extended = ((lparam >> 24) & 1) != 0;
    const bool previously_down = ((lparam >> 30) & 1) != 0;

    BYTE keys[256] = {};
    GetKeyboardState(keys);
    const std::uint32_t state = control_key_state(keys, extended);

    // A dead key (top bit of the mapping) would be consumed by the ASCII translation.
    std::uint8_t character = 0;
    if (static_cast<std::int32_t>(MapVirtualKeyA(vk, MAPVK_VK_TO_CHAR)) >= 0) {
        WORD produced[2] = {};
        // Only a single produced character is kept; zero or two characters leave the value at 0.
        if (ToAscii(vk, scan, keys, produced, 0) == 1) {
            character = static_cast<std::uint8_t>(produced[0]);
        }
    }
    const std::int32_t code = translate_key(character, scan, vk, state);

    // A key pressed with Alt held arrives as a system key: it is a key press like any other
    // (Alt+X must reach the program as 0x2DFF), except that Alt+F4 stays swallowed below.
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        ev.kind = previously_down ? EV_KEY_AUTOREPEAT : EV_KEY_DOWN;
        // Codes above 255 are queued here once per repeat. Byte-sized characters reach the queue
        // through WM_CHAR and character_message instead.
        if (code > 255 && code != KEY_CLOSE_WINDOW) {
            for (std::int32_t i = 0; i < repeat; ++i)
                key_post(code);
        }
    } else {
        ev.kind = EV_KEY_UP;
    }
    ev.values[0] = vk_to_scancode(vk);
    // The event carries the scancode, plus the character only when the code fits in a byte.
    ev.values[1] = code >= 0 && code <= 255 ? code : 0;

    // Keep F10, Alt and Alt+F4 from the default handling: no system menu, no closing.
    if (vk == VK_F10 || vk == VK_MENU || code == KEY_CLOSE_WINDOW)
        return 0;
    event_post(ev);
    return DefWindowProcA(window, message, wparam, lparam);
}

void character_message(WPARAM wparam, LPARAM lparam) {
    // The ANSI character to code page 437, through UTF-16.
    const char ansi = static_cast<char>(wparam);
    wchar_t wide[2] = {};
    const int wide_count = MultiByteToWideChar(CP_ACP, 0, &ansi, 1, wide, 2);
    char oem[4] = {};
    const int oem_count = wide_count > 0 ? WideCharToMultiByte(437, 0, wide, wide_count, oem,
                                                               sizeof oem, nullptr, nullptr)
                                         : 0;
    // Without a conversion the byte goes through as it came rather than being lost.
    const std::int32_t code = static_cast<std::uint8_t>(oem_count > 0 ? oem[0] : ansi);
    // As with key-downs, each repeat counted in the message is queued as its own key.
    const std::int32_t repeat = LOWORD(lparam);
    for (std::int32_t i = 0; i < repeat; ++i)
        key_post(code);
}

void button_down(HWND window, std::int32_t bit, bool double_click, ScreenEvent& ev) {
    // Capture keeps button-up messages coming to this window even when the button is released
    // outside it.
    SetCapture(window);
    ev = pointer_button(g_mouse, bit, true, double_click);
}

void button_up(HWND window, std::int32_t bit, ScreenEvent& ev) {
    ev = pointer_button(g_mouse, bit, false, false);
    // Capture is released only once every button is up and this window still holds it.
    if (g_mouse.buttons == 0 && GetCapture() == window)
        ReleaseCapture();
}

LRESULT activate_message(HWND window, WPARAM wparam, ScreenEvent& ev) {
    const auto activation = LOWORD(wparam);
    const auto minimised = HIWORD(wparam);
    // The window is active only when it is activated and not minimised. Activation while minimised
    // changes the flag but posts no focus event.
    const bool now_active = activation != 0 && minimised == 0;
    g_core.active.store(now_active ? 1 : 0);

    const bool was_inside = g_mouse.inside != 0;
    pointer_activation_changed(g_mouse, now_active);
    // LEAVE_TIMER_ID is the emulated tracker's timer, and it is stopped when focus goes away with
    // the pointer inside.
    if (!now_active && was_inside)
        KillTimer(window, LEAVE_TIMER_ID);
    if (activation == 0 || minimised == 0)
        post_event(now_active ? EV_FOCUS_IN : EV_FOCUS_OUT);
    // Regaining focus with the cursor over the client is treated as an enter, and mouse_enter_step
    // also reapplies the clip.
    if (now_active && g_mouse.in_client) {
        mouse_enter_step(window, ev);
        if (ev.kind != 0)
            event_post(ev);
        return 0;
    }
    if (g_core.clip_cursor.load()) {
        if (now_active) {
            clip_cursor_to_client();
        } else {
            ClipCursor(nullptr);
        }
    }
    return 0;
}

// The driver thread's hooks: the driver's own, through the window state.
bool hook_open() {
    // The driver thread treats a 0 from the open hook as success.
    return g_window.open_hook() == 0;
}
void hook_close() {
    g_window.close_hook();
}
void hook_present(ScreenMode& mode) {
    // A failed fullscreen toggle can leave no window; nothing is shown then.
    if (g_window.hwnd != nullptr && g_window.present_hook != nullptr)
        g_window.present_hook(mode);
}

void hook_sync_keys() {
    // A driver's own key hook replaces the default sync with the keyboard state.
    if (g_window.keys_hook != nullptr) {
        g_window.keys_hook();
    } else {
        sync_key_down();
    }
}
void hook_idle() {
    if (g_window.idle_hook != nullptr)
        g_window.idle_hook();
}

// The driver thread calls these; every one of them goes through the hooks the driver placed in
// g_window.
constexpr DriverHooks HOOKS = {
    .open = hook_open,
    .close = hook_close,
    .present = hook_present,
    .sync_keys = hook_sync_keys,
    .pump = window_pump_messages,
    .idle = hook_idle,
};

}  // namespace

// These accessors give drivers and tests the shared state without exposing the globals.
WindowState& window_state() {
    return g_window;
}
WindowCore& window_core() {
    return g_core;
}
PointerState& pointer_state() {
    return g_mouse;
}
WindowServices& window_services() {
    return g_services;
}
bool window_thread_running() {
    return g_thread.started();
}

std::int32_t window_init(const char* title, std::int32_t width, std::int32_t height,
                         std::int32_t depth, std::int32_t refresh, std::int32_t flags) {
    const DWORD version = GetVersion();
    // GetVersion keeps the major version in the low byte and the minor in the next, so they are
    // packed as major<<8|minor; for example, 5.1 becomes 0x0501.
    g_window.os_version = (LOBYTE(LOWORD(version)) << 8) | HIBYTE(LOWORD(version));

    if (!g_services.monitor_from_point_looked_up) {
        g_services.monitor_from_point_looked_up = true;
        g_services.monitor_from_point =
            reinterpret_cast<MonitorFromPointFn>(reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleA("USER32"), "MonitorFromPoint")));
    }
    g_window.monitor = nullptr;
    if (g_services.monitor_from_point != nullptr) {
        POINT cursor{};
        GetCursorPos(&cursor);
        // The monitor under the cursor at init is recorded; it stays null without
        // MonitorFromPoint.
        g_window.monitor = g_services.monitor_from_point(cursor, MONITOR_NEAREST);
    }

    window_core_reset(g_core, make_window_request(title, width, height, depth, refresh, flags));
    pointer_reset(g_mouse);
    // RegisterWindowMessageA returns 0 on failure, which window_proc's default case excludes.
    g_services.enter_message = RegisterWindowMessageA(ENTER_MESSAGE_NAME);
    // Once set, this stays across inits; where TrackMouseEvent is missing, a 100 ms polling timer
    // stands in for it.
    if (g_services.track_leave == nullptr) {
        HMODULE user32 = GetModuleHandleA("user32.dll");
        FARPROC track = user32 != nullptr ? GetProcAddress(user32, "TrackMouseEvent") : nullptr;
        g_services.track_leave =
            track != nullptr ? reinterpret_cast<TrackMouseEventFn>(reinterpret_cast<void*>(track))
                             : emulated_track_mouse_event;
    }

    BOOL saver_active = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver_active, 0);
    g_services.saved_screensaver = saver_active ? 1 : 0;
    // The screensaver setting is saved and then switched off for the window's lifetime;
    // window_exit restores the saved setting.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);

    g_window.instance = GetModuleHandleA(nullptr);
    const bool opengl = flags >= 0 && (flags & SCREEN_OPENGL);
    WNDCLASSA& wc = g_window.window_class;
    wc = WNDCLASSA{};
    // Only non-GL classes ask for a redraw on every resize.
    wc.style = opengl ? CS_DBLCLKS : (CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
    wc.lpfnWndProc = window_proc;
    wc.hInstance = g_window.instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A named icon from the program's resources is used, with the stock application icon when
    // there is none.
    wc.hIcon = LoadIconA(g_window.instance, "ZN_PROGRAM_ICON");
    if (wc.hIcon == nullptr)
        wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.lpszClassName = g_core.request.class_name;
    RegisterClassA(&wc);

    // With OpenGL there is no driver thread; running is set so that window_exit still restores the
    // screensaver and unregisters the class.
    if (opengl) {
        g_core.running.store(1);
        return 0;
    }
    if (!g_thread.start(g_core, g_lock, HOOKS))
        return -1;
    // The thread's Windows handle is raised above normal priority, so presenting and message
    // handling keep up with the program.
    SetThreadPriority(pthread_gethandle(g_thread.native_handle()), THREAD_PRIORITY_ABOVE_NORMAL);
    return 0;
}

void window_exit() {
    // A second call, or a call after a failed init, finds running at 0 and does nothing.
    if (g_core.running.load() == 0)
        return;
    // Gives back a lock the program holds, then waits for the thread's last pass and close.
    g_thread.stop(g_core, g_lock);
    g_core.running.store(0);

    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, static_cast<UINT>(g_services.saved_screensaver),
                          nullptr, 0);
    UnregisterClassA(g_core.request.class_name, g_window.instance);
    if (g_core.clip_cursor.load()) {
        ClipCursor(nullptr);
        g_core.clip_cursor.store(0);
    }
}

void window_lock() {
    g_lock.lock();
}

void window_unlock() {
    g_lock.unlock();
}

void window_set_palette(std::int32_t index, std::int32_t red, std::int32_t green,
                        std::int32_t blue) {
    // The colour is only stored in the shared palette; nothing is repainted here.
    g_core.palette.store(index, red, green, blue);
}

std::int32_t window_get_mouse(std::int32_t* x, std::int32_t* y, std::int32_t* wheel,
                              std::int32_t* buttons, std::int32_t* clip) {
    return pointer_get(g_mouse, active(), g_core.clip_cursor.load(), x, y, wheel, buttons, clip);
}

// A negative x leaves the pointer where it is; otherwise the target is clamped to the window size
// and mapped from client to screen when windowed. cursor and clip are tri-state: positive switches
// on, 0 switches off, and negative keeps the current setting.
void window_set_mouse(std::int32_t x, std::int32_t y, std::int32_t cursor, std::int32_t clip) {
    if (x >= 0) {
        POINT target{std::min(x, g_core.request.width - 1),
                     std::min(std::max(y, 0), g_core.request.height - 1)};
        if (!(g_core.request.flags & SCREEN_FULLSCREEN))
            ClientToScreen(g_window.hwnd, &target);
        SetCursorPos(target.x, target.y);
        g_mouse.mouse_x = x;
        g_mouse.mouse_y = y;
    }
    // The posted WM_SETCURSOR looks like a move over the client, so window_proc picks a hidden or
    // arrow cursor right away.
    const LPARAM over_client = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    if (cursor > 0 && !g_mouse.cursor_visible) {
        g_mouse.cursor_visible = 1;
        PostMessageA(g_window.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(g_window.hwnd),
                     over_client);
    } else if (cursor == 0 && g_mouse.cursor_visible) {
        g_mouse.cursor_visible = 0;
        PostMessageA(g_window.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(g_window.hwnd),
                     over_client);
    }
    if (clip == 0) {
        g_core.clip_cursor.store(0);
        ClipCursor(nullptr);
    } else if (clip > 0) {
        g_core.clip_cursor.store(1);
        clip_cursor_to_client();
    }
}

void window_set_title(const char* title) {
    // The caption is set synchronously on the window's thread, which may be waiting for the
    // lock this thread holds.
    const ScreenMode* mode = screen_mode();
    if (mode != nullptr && (mode->flags & SM_LOCKED))
        window_unlock();
    SetWindowTextA(g_window.hwnd, title);
    // The mode is read again after the caption call to decide whether to retake the lock.
    mode = screen_mode();
    if (mode != nullptr && (mode->flags & SM_LOCKED))
        window_lock();
}

// KEEP in either coordinate keeps the current value. The old top-left is returned packed as left |
// top<<16; for example, left 100 and top 50 give 0x00320064. Fullscreen windows do not move and
// return 0.
std::int32_t window_set_position(std::int32_t x, std::int32_t y) {
    if (g_core.request.flags & SCREEN_FULLSCREEN)
        return 0;
    RECT r{};
    GetWindowRect(g_window.hwnd, &r);
    constexpr auto KEEP = static_cast<std::int32_t>(0x80000000u);
    if (x == KEEP)
        x = r.left;
    if (y == KEEP)
        y = r.top;
    // The asynchronous position change keeps this call from waiting on the thread that owns the
    // window.
    SetWindowPos(g_window.hwnd, nullptr, x, y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS);
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(r.left) & 0xFFFF) |
                                     (static_cast<std::uint32_t>(r.top) << 16));
}

std::int32_t window_create(std::uint32_t style, std::uint32_t ex_style, std::int32_t x,
                           std::int32_t y, std::int32_t width, std::int32_t height) {
    g_window.hwnd =
        CreateWindowExA(ex_style, g_core.request.class_name, g_core.request.title, style, x, y,
                        width, height, nullptr, nullptr, g_window.instance, nullptr);
    if (g_window.hwnd == nullptr)
        return -1;
    if (g_core.request.flags & SCREEN_TOPMOST) {
        // SCREEN_TOPMOST only changes the z-order; the position and size passed at creation are
        // kept.
        SetWindowPos(g_window.hwnd, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOSENDCHANGING);
    }
    SetForegroundWindow(g_window.hwnd);
    return 0;
}

void window_pump_messages() {
    // Only this window's messages; hwnd is read again after each one, since a fullscreen
    // toggle inside the window procedure replaces the window.
    MSG msg;
    while (g_window.hwnd != nullptr && PeekMessageA(&msg, g_window.hwnd, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // On every message, the procedure first works out whether the cursor lies over the client
    // area; WM_SETCURSOR and activation read that flag.
    const RECT client = client_rect_on_screen(window);
    POINT cursor{};
    GetCursorPos(&cursor);
    g_mouse.in_client = point_in(client, cursor) ? 1 : 0;
    ScreenEvent ev{};

    switch (message) {
        case WM_ACTIVATE:
            return activate_message(window, wparam, ev);

        case WM_SIZE:
            // Maximizing, from the maximize box or a double click on the caption, becomes a
            // fullscreen toggle while the window is active.
            if (active() && wparam == SIZE_MAXIMIZED) {
                return fullscreen_toggle();
            }
            break;

        case WM_SYSKEYDOWN:
            if (!active())
                break;
            // Bit 29 is set when Alt is held, so Alt+Enter toggles fullscreen and never reaches
            // key_message.
            if (wparam == VK_RETURN && (lparam & (1 << 29)))
                return fullscreen_toggle();
            return key_message(window, message, wparam, lparam, ev);

        case WM_KEYDOWN:
        case WM_KEYUP:
            return key_message(window, message, wparam, lparam, ev);

        case WM_CHAR:
            // Characters above 255 are dropped.
            if (wparam <= 255)
                character_message(wparam, lparam);
            break;

        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            if (g_window.paint_hook != nullptr)
                g_window.paint_hook();
            EndPaint(window, &ps);
            break;
        }

        case WM_DISPLAYCHANGE:
            if (g_window.paint_hook != nullptr)
                g_window.paint_hook();
            if (const ScreenMode* mode = screen_mode(); mode != nullptr) {
                // A display change may have disturbed the window's content, so every span is
                // marked for redraw.
                dirty_mark_all();
            }
            break;

        case WM_CLOSE:
            // The close request goes to the program, and the window is not destroyed here.
            post_close_request();
            return 0;

        case WM_SETCURSOR:
            // The cursor is hidden only over the client area; returning 1 stops default handling
            // from setting it again.
            SetCursor(g_mouse.in_client && !g_mouse.cursor_visible
                          ? nullptr
                          : LoadCursorA(nullptr, IDC_ARROW));
            return 1;

        case WM_MOUSEMOVE:
            ev =
                pointer_move(g_mouse, LOWORD(lparam), HIWORD(lparam), cursor.x, cursor.y, active());
            mouse_enter_step(window, ev);
            break;

        case WM_LBUTTONDOWN:
            button_down(window, 1, false, ev);
            break;
        case WM_RBUTTONDOWN:
            button_down(window, 2, false, ev);
            break;
        case WM_MBUTTONDOWN:
            button_down(window, 4, false, ev);
            break;
        case WM_LBUTTONDBLCLK:
            button_down(window, 1, true, ev);
            break;
        case WM_RBUTTONDBLCLK:
            button_down(window, 2, true, ev);
            break;
        case WM_MBUTTONDBLCLK:
            button_down(window, 4, true, ev);
            break;
        case WM_LBUTTONUP:
            button_up(window, 1, ev);
            break;
        case WM_RBUTTONUP:
            button_up(window, 2, ev);
            break;
        case WM_MBUTTONUP:
            button_up(window, 4, ev);
            break;

        case WM_MOUSEWHEEL:
            if (g_window.os_version > 0x409) {
                // The wheel delta sits in the high word of wparam, so the sign of wparam read as a
                // 32-bit value is the delta's sign.
                ev = pointer_wheel(g_mouse, static_cast<std::int32_t>(wparam) > 0);
            }
            break;

        case WM_MOVING:
            if (g_core.clip_cursor.load())
                ClipCursor(nullptr);  // the flag stays
            break;

        case WM_MOUSELEAVE:
            // An inactive window lets the leave pass to default handling without posting an event.
            if (active()) {
                post_event(EV_POINTER_LEAVE);
                g_mouse.inside = 0;
                return 0;
            }
            break;

        default:
            // The registered enter message is handled here, because a switch case needs a
            // constant.
            if (message == g_services.enter_message && message != 0) {
                mouse_enter_step(window, ev);
                if (ev.kind != 0)
                    event_post(ev);
                return 0;
            }
            break;
    }
    // Events built by the mouse cases are posted here, and every message that gets this far also
    // reaches default handling.
    if (ev.kind != 0)
        event_post(ev);
    return DefWindowProcA(window, message, wparam, lparam);
}

void clip_cursor_to_client() {
    const RECT client = client_rect_on_screen(g_window.hwnd);
    ClipCursor(&client);
}

BOOL WINAPI emulated_track_mouse_event(LPTRACKMOUSEEVENT request) {
    if (request->dwFlags != TME_LEAVE)
        return 0;
    // Only leave tracking is emulated; the timer checks every 100 ms.
    return SetTimer(request->hwndTrack, LEAVE_TIMER_ID, 100, mouse_leave_timer) != 0;
}

void CALLBACK mouse_leave_timer(HWND window, UINT, UINT_PTR id, DWORD) {
    const RECT client = client_rect_on_screen(g_window.hwnd);
    POINT cursor{};
    GetCursorPos(&cursor);
    // The timer keeps running while the cursor is over the client area and no other window covers
    // that point.
    if (point_in(client, cursor) && WindowFromPoint(cursor) == g_window.hwnd)
        return;
    // The timer is killed before the leave is posted, so a single leave triggers only one
    // WM_MOUSELEAVE.
    KillTimer(window, id);
    PostMessageA(g_window.hwnd, WM_MOUSELEAVE, 0, 0);
}

void sync_key_down() {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || mode->key_down == nullptr)
        return;
    BYTE keys[256] = {};
    if (!GetKeyboardState(keys))
        return;
    // Each row holds a scancode and up to two virtual keys, where a second of 0 means none, and a
    // row with scancode 0 ends the table. A scancode is down when either of its keys is down.
    for (const std::uint8_t(*entry)[3] = scancode_vk_table(); (*entry)[0] != 0; ++entry) {
        const std::uint8_t scancode = (*entry)[0];
        const std::uint8_t first = (*entry)[1];
        const std::uint8_t second = (*entry)[2];
        const bool down = (keys[first] & 0x80) || (second != 0 && (keys[second] & 0x80));
        mode->key_down[scancode] = down ? 1 : 0;
    }
}

HWND window_handle() {
    return g_window.hwnd;
}

}  // namespace zn
