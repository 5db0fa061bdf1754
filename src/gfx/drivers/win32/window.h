// The window layer the GDI and DirectDraw drivers share: WindowState and MouseState, the
// driver thread and display lock, the window procedure and the mouse, title and position.
#pragma once

#include <windows.h>

#include <cstdint>

#include "gfx/drivers/converters.h"
#include "zn/zngfx.h"

namespace zn {

// The driver's part of the layer; each runs on the driver thread.
using WindowOpenHook = std::int32_t (*)();  // creates the window and surfaces, 0 = success
using WindowCloseHook = void (*)();         // destroys the surfaces and the window
using WindowPaintHook = void (*)();         // presents the whole frame again
using WindowThreadProc = void (*)(HANDLE start_event);

struct PaletteEntry {
    std::uint8_t red, green, blue, flags;  // flags is always PC_NOCOLLAPSE
};

// Zeroed by every driver's init before anything else.
struct WindowState {
    std::int32_t os_version;  // (major << 8) | minor
    HINSTANCE instance;
    WNDCLASSA window_class;
    HWND hwnd;
    PaletteEntry palette_entries[256];
    Converter converter;
    HMONITOR monitor;
    std::int32_t running;          // the driver thread loops while it is 1
    std::int32_t palette_changed;  // palette_entries wait to be applied
    std::int32_t active;           // active and not minimised
    std::int32_t win_width;
    std::int32_t win_height;  // display lines: mode height x line_repeat
    std::int32_t win_depth;
    std::uint32_t win_flags;  // SCREEN_* request flags; Alt+Enter toggles SCREEN_FULLSCREEN
    std::int32_t win_refresh;
    const char* title;  // not owned: the mode set's title buffer
    char class_name[140];
    WindowOpenHook open_hook;
    WindowCloseHook close_hook;
    WindowPaintHook paint_hook;
    WindowThreadProc thread_proc;
    std::int32_t clip_cursor;
};

using TrackMouseEventFn = BOOL(WINAPI*)(LPTRACKMOUSEEVENT);
using MonitorFromPointFn = HMONITOR(WINAPI*)(POINT, DWORD);
using MonitorFromWindowFn = HMONITOR(WINAPI*)(HWND, DWORD);

// Outlives a mode; set as window_init says, never reset by a driver's init.
struct MouseState {
    std::int32_t mouse_x, mouse_y;  // client coordinates
    std::int32_t wheel;
    std::int32_t buttons;  // bit 0 left, 1 right, 2 middle: held with capture
    std::int32_t cursor_visible;
    std::int32_t in_client;  // cursor inside the client area at the last message
    std::int32_t inside;     // enter reported, leave tracking armed
    std::int32_t last_screen_x, last_screen_y;  // last_screen_x 0xFFFF: none yet
    UINT enter_message;
    TrackMouseEventFn track_leave;
    MonitorFromPointFn monitor_from_point;
    MonitorFromWindowFn monitor_from_window;
    bool monitor_from_point_looked_up;
    bool monitor_from_window_looked_up;
    std::int32_t saved_screensaver;
    CRITICAL_SECTION display_lock;
    bool display_lock_ready;
    HANDLE thread;  // the driver thread; null for OpenGL
};

inline constexpr UINT_PTR LEAVE_TIMER_ID = 2;
inline constexpr std::int32_t NO_SCREEN_POSITION = 0xFFFF;

WindowState& window_state();
MouseState& mouse_state();

std::int32_t window_init(const char* title, std::int32_t width, std::int32_t height,
                         std::int32_t depth, std::int32_t refresh, std::int32_t flags);
void window_exit();
void window_lock();
void window_unlock();
void window_set_palette(std::int32_t index, std::int32_t red, std::int32_t green,
                        std::int32_t blue);
void window_wait_vsync();
std::int32_t window_get_mouse(std::int32_t* x, std::int32_t* y, std::int32_t* wheel,
                              std::int32_t* buttons, std::int32_t* clip);
void window_set_mouse(std::int32_t x, std::int32_t y, std::int32_t cursor, std::int32_t clip);
void window_set_title(const char* title);
std::int32_t window_set_position(std::int32_t x, std::int32_t y);
std::int32_t window_create(std::uint32_t style, std::uint32_t ex_style, std::int32_t x,
                           std::int32_t y, std::int32_t width, std::int32_t height);
void window_pump_messages();
LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void clip_cursor_to_client();
BOOL WINAPI emulated_track_mouse_event(LPTRACKMOUSEEVENT request);
void CALLBACK mouse_leave_timer(HWND window, UINT message, UINT_PTR id, DWORD time);
void sync_key_down();
void window_desktop_info(std::int32_t* width, std::int32_t* height, std::int32_t* depth,
                         std::int32_t* refresh);
HWND window_handle();

// The driver thread's loop test and the flags the program's thread reads without the lock:
// plain aligned 32-bit values, read and written whole.
inline std::int32_t shared_load(const std::int32_t& value) {
    return __atomic_load_n(&value, __ATOMIC_ACQUIRE);
}
inline void shared_store(std::int32_t& value, std::int32_t v) {
    __atomic_store_n(&value, v, __ATOMIC_RELEASE);
}

}  // namespace zn
