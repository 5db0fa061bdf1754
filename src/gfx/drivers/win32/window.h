// The Win32 window layer the GDI and DirectDraw drivers share: the window class, the window
// procedure that turns messages into key codes, key-down flags and events, the mouse, title
// and position, on top of the shared window core and presenting thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "gfx/drivers/common/pointer_state.h"
#include "gfx/drivers/common/window_core.h"
#include "gfx/drivers/converters.h"
#include "zn/zngfx.h"

namespace zn {

// The driver's part of the layer; each runs on the driver thread.
using WindowOpenHook = std::int32_t (*)();  // creates the window and surfaces, 0 = success
using WindowCloseHook = void (*)();         // destroys the surfaces and the window
using WindowPaintHook = void (*)();         // presents the whole frame again
using WindowPresentHook = void (*)(ScreenMode& mode);  // palette changes and the dirty span
using WindowPassHook = void (*)();                     // per-pass work beside presenting

// The platform's handles of the open window, zeroed by every driver's init before anything
// else. What every platform shares (request, palette, running, active) is in window_core().
struct WindowState {
    std::int32_t os_version;  // (major << 8) | minor
    HINSTANCE instance;
    WNDCLASSA window_class;
    HWND hwnd;
    Converter converter;
    HMONITOR monitor;
    WindowOpenHook open_hook;
    WindowCloseHook close_hook;
    WindowPaintHook paint_hook;
    WindowPresentHook present_hook;
    WindowPassHook keys_hook;  // the key-down table while active; null: sync_key_down
    WindowPassHook idle_hook;  // last in each pass, also without a window; may be null
};

using TrackMouseEventFn = BOOL(WINAPI*)(LPTRACKMOUSEEVENT);
using MonitorFromPointFn = HMONITOR(WINAPI*)(POINT, DWORD);
using MonitorFromWindowFn = HMONITOR(WINAPI*)(HWND, DWORD);

// What the layer looks up once and keeps across modes beside the pointer state.
struct WindowServices {
    UINT enter_message;
    TrackMouseEventFn track_leave;
    MonitorFromPointFn monitor_from_point;
    MonitorFromWindowFn monitor_from_window;
    bool monitor_from_point_looked_up;
    bool monitor_from_window_looked_up;
    std::int32_t saved_screensaver;
};

inline constexpr UINT_PTR LEAVE_TIMER_ID = 2;

WindowState& window_state();
WindowCore& window_core();
PointerState& pointer_state();
WindowServices& window_services();
// The driver thread runs (the OpenGL driver has none).
bool window_thread_running();

std::int32_t window_init(const char* title, std::int32_t width, std::int32_t height,
                         std::int32_t depth, std::int32_t refresh, std::int32_t flags);
void window_exit();
void window_lock();
void window_unlock();
void window_set_palette(std::int32_t index, std::int32_t red, std::int32_t green,
                        std::int32_t blue);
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
HWND window_handle();

}  // namespace zn
