// The "DirectX" driver: opening and closing DirectDraw and DirectInput on the driver thread,
// the present step (convert into the back surface, blit it into the window), DirectInput's
// key table, recovery from lost surfaces, the retrace wait and the mode list.
#include "gfx/drivers/win32/ddraw/ddraw.h"

#include <atomic>
#include <cstdlib>

#include "gfx/drivers/common/dirty_span.h"
#include "gfx/drivers/converters.h"
#include "gfx/drivers/display_driver.h"
#include "gfx/drivers/win32/window.h"

namespace zn {

namespace {

using DirectDrawCreateFn = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);
using DirectDrawEnumerateExFn = HRESULT(WINAPI*)(LPDDENUMCALLBACKEXA, LPVOID, DWORD);
using DirectInputCreateFn = HRESULT(WINAPI*)(HINSTANCE, DWORD, LPDIRECTINPUTA*, LPUNKNOWN);
using FlashWindowExFn = BOOL(WINAPI*)(PFLASHWINFO);

// The style for fullscreen and for borderless windows; open_window picks it over STYLE_FIXED when
// SCREEN_BORDERLESS is set.
constexpr DWORD STYLE_POPUP = WS_POPUP | WS_VISIBLE;  // 0x90000000
// No maximize box: used when the request has SCREEN_FIXED.
constexpr DWORD STYLE_FIXED = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD STYLE_WINDOWED = STYLE_FIXED | WS_MAXIMIZEBOX;
// The level set on the fullscreen popup before the display mode is changed.
constexpr DWORD COOPERATIVE_FULLSCREEN = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT;
// Passed as the version argument of DirectInputCreateA.
constexpr DWORD DIRECTINPUT_VERSION_3 = 0x0300;
// The longest present waits for a retrace the program asked for before presenting anyway.
constexpr DWORD VSYNC_WAIT_MS = 20;

// Every object of one open display; ddraw_open and ddraw_close both start or end by resetting it,
// so a pointer here is either live or null.
struct DdrawState {
    HMODULE ddraw_library = nullptr;
    HMODULE dinput_library = nullptr;
    // Obtained from the first IDirectDraw by QueryInterface; all display calls go through this
    // interface.
    IDirectDraw2* draw = nullptr;
    IDirectDrawSurface* primary = nullptr;
    // In fullscreen the same object as primary, so the converter writes straight into the display;
    // windowed, a system-memory surface of the requested size blitted into the window.
    IDirectDrawSurface* back = nullptr;
    // Windowed only: ties the primary surface to the window so blits keep to its visible area.
    IDirectDrawClipper* clipper = nullptr;
    // Created only when the primary surface is 8 bits deep.
    IDirectDrawPalette* palette = nullptr;
    IDirectInputA* input = nullptr;
    IDirectInputDeviceA* keyboard = nullptr;
    // The primary surface's pixel format, read once at open by choose_converter.
    SurfaceFormat format{};
    // Rows from the top of the back surface to the picture. Fullscreen in a taller mode centres
    // it: 240 − 200 = 40, 40 >> 1 = 20; windowed it is 0.
    std::int32_t y_offset = 0;
    bool redraw = false;  // a pass could not present: show every line at the next one
};

DdrawState g_dd;
// Set at init to centre the window and at each windowed close to where the user left it, so a
// reopen puts the window back.
std::int32_t g_saved_x = 0;  // the window's top-left for the next windowed open
std::int32_t g_saved_y = 0;
std::uint32_t g_palette[256] = {};  // the entries last taken from the mailbox, 0x00BBGGRR
// Shared with restore_surfaces and reopen_step; reset at each ddraw_init.
SurfaceRecovery g_recovery;
// When set, ops() returns it instead of DRIVER_OPS, so every recovery call goes through it.
const SurfaceOps* g_ops_override = nullptr;
// Looked up once, on the first reopen; null when user32 has no such export.
FlashWindowExFn g_flash_window = nullptr;
bool g_flash_looked_up = false;
// 1 while the program's thread waits in ddraw_wait_vsync; present then waits for the event first.
std::atomic<std::int32_t> g_vsync_pending{0};

// Read from the request on each call, so open and close take the same branches for one request.
bool fullscreen() {
    return (window_core().request.flags & SCREEN_FULLSCREEN) != 0;
}

// Clears the pointer even when it was already null, so a second call is harmless.
template <typename T>
void release(T*& object) {
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Null module gives null, as does a missing export; callers test the result before calling it.
template <typename Fn>
Fn lookup(HMODULE module, const char* name) {
    return module != nullptr
               ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

// Set while no retrace wait is in progress. One for the process: the program's thread uses
// it outside the lock, so a reopen must never close it under that thread.
HANDLE vsync_event() {
    // Manual reset, created signalled: present's wait passes at once unless ddraw_wait_vsync has
    // reset it.
    static const HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    return event;
}

// Unpacks the 0x00BBGGRR entries: the low byte is red, then green, then blue.
void palette_entries(PALETTEENTRY out[256]) {
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = g_palette[i];
        // PC_NOCOLLAPSE keeps each entry from being merged with an existing system palette entry.
        out[i] = PALETTEENTRY{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8),
                              static_cast<BYTE>(c >> 16), PC_NOCOLLAPSE};
    }
}

// ---------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------

struct MonitorMatch {
    // The monitor to find, from the window state.
    HMONITOR monitor;
    // Copied from the enumeration, so it outlives the callback's argument.
    GUID guid;
    // Left false when no device matched; ddraw_open then passes a null GUID.
    bool found;
};

// Stops at the first device with a GUID of its own that drives the wanted monitor.
BOOL WINAPI match_monitor(GUID* guid, LPSTR, LPSTR, LPVOID context, HMONITOR monitor) {
    // The context is the MonitorMatch ddraw_open passes to the enumeration.
    auto* match = static_cast<MonitorMatch*>(context);
    // Returning TRUE keeps the enumeration going; a null GUID is skipped even on the wanted
    // monitor.
    if (guid == nullptr || monitor != match->monitor)
        return TRUE;
    match->guid = *guid;
    match->found = true;
    // FALSE stops the enumeration at this device.
    return FALSE;
}

// Adapter for set_display_mode_stepping: the context is the open IDirectDraw2 and the flags pass
// through unchanged.
bool set_mode_on_draw(void* context, std::int32_t width, std::int32_t height, std::int32_t bits,
                      std::int32_t refresh, std::uint32_t flags) {
    auto* draw = static_cast<IDirectDraw2*>(context);
    return SUCCEEDED(draw->SetDisplayMode(static_cast<DWORD>(width), static_cast<DWORD>(height),
                                          static_cast<DWORD>(bits), static_cast<DWORD>(refresh),
                                          flags));
}

// A null device asks for the default display device.
bool create_draw(DirectDrawCreateFn create, GUID* device) {
    // Only the older interface comes from the export; it is given up once the newer one is held.
    IDirectDraw* first = nullptr;
    if (create == nullptr || FAILED(create(device, &first, nullptr)))
        return false;
    const HRESULT r =
        first->QueryInterface(DDRAW_IID_DIRECTDRAW2, reinterpret_cast<void**>(&g_dd.draw));
    first->Release();
    return SUCCEEDED(r);
}

// Covers the whole screen with a popup, takes the display exclusively and then changes its mode.
bool open_fullscreen_window(const WindowRequest& r) {
    // Position and size are the current screen's, read before the mode changes.
    if (window_create(STYLE_POPUP, 0, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                      GetSystemMetrics(SM_CYSCREEN)) != 0) {
        return false;
    }
    // The cooperative level must come before SetDisplayMode, which the exclusive level allows.
    if (FAILED(g_dd.draw->SetCooperativeLevel(window_state().hwnd, COOPERATIVE_FULLSCREEN))) {
        return false;
    }
    // Returns the height of the mode it settled on, or a negative value when no mode took.
    const std::int32_t h = set_display_mode_stepping(r.width, r.height, r.depth, r.refresh,
                                                     set_mode_on_draw, g_dd.draw);
    if (h < 0)
        return false;
    // Centres the request in a taller mode, as in the y_offset example.
    g_dd.y_offset = (h - r.height) >> 1;
    return true;
}

// On any failure the objects made so far stay in g_dd for ddraw_close to release.
bool open_window(const WindowRequest& r) {
    // Borderless overrides either framed style.
    DWORD style = (r.flags & SCREEN_FIXED) ? STYLE_FIXED : STYLE_WINDOWED;
    if (r.flags & SCREEN_BORDERLESS)
        style = STYLE_POPUP;
    RECT frame{0, 0, r.width, r.height};
    // Grows the rectangle by the frame and caption, so the client area is exactly width × height.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    if (window_create(style, 0, g_saved_x, g_saved_y, frame.right - frame.left,
                      frame.bottom - frame.top) != 0) {
        return false;
    }
    const HWND hwnd = window_state().hwnd;
    // Normal cooperation: the desktop keeps its mode and the clipper keeps blits to this window.
    if (FAILED(g_dd.draw->SetCooperativeLevel(hwnd, DDSCL_NORMAL)) ||
        FAILED(g_dd.draw->CreateClipper(0, &g_dd.clipper, nullptr)) ||
        FAILED(g_dd.clipper->SetHWnd(0, hwnd))) {
        return false;
    }
    g_dd.y_offset = 0;
    return true;
}

// The primary is the whole display; the back surface is what the converter writes into.
bool create_surfaces(const WindowRequest& r) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(g_dd.draw->CreateSurface(&desc, &g_dd.primary, nullptr)))
        return false;
    // Fullscreen has no separate back surface: ddraw_close must not release the same object twice.
    if (fullscreen()) {
        g_dd.back = g_dd.primary;
        return true;
    }
    // Attached before any blit, so Blt into the primary clips to the window.
    if (FAILED(g_dd.primary->SetClipper(g_dd.clipper)))
        return false;
    desc = DDSURFACEDESC{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    // System memory, so the converter writes into ordinary memory and Blt copies it to the
    // display.
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = static_cast<DWORD>(r.width);
    desc.dwHeight = static_cast<DWORD>(r.height);
    return SUCCEEDED(g_dd.draw->CreateSurface(&desc, &g_dd.back, nullptr));
}

// Picks the converter for the primary's format, since fullscreen writes straight into it and
// windowed blits convert nothing.
bool choose_converter(ScreenMode& mode) {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    if (FAILED(g_dd.primary->GetPixelFormat(&format)))
        return false;
    g_dd.format = surface_format(format);
    // 0 bits means surface_format does not handle this format; the open fails.
    if (g_dd.format.bits == 0)
        return false;
    // A palettised display starts with the last palette taken from the mailbox, not a blank one.
    if (g_dd.format.bits == 8) {
        PALETTEENTRY entries[256];
        palette_entries(entries);
        if (FAILED(g_dd.draw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &g_dd.palette,
                                            nullptr))) {
            return false;
        }
        g_dd.primary->SetPalette(g_dd.palette);
    }
    window_state().converter = select_converter(g_dd.format.bits, g_dd.format.bgr);
    if (window_state().converter == nullptr)
        return false;
    DWORD frequency = 0;
    // The result is not checked: frequency stays 0 on failure, and ddraw_wait_vsync then sleeps
    // instead of waiting for a retrace.
    g_dd.draw->GetMonitorFrequency(&frequency);
    mode.refresh_rate = static_cast<std::int32_t>(frequency);
    return true;
}

// The system keyboard with the key-table data format, read by sync_keys.
bool open_keyboard() {
    if (FAILED(g_dd.input->CreateDevice(DINPUT_GUID_SYS_KEYBOARD, &g_dd.keyboard, nullptr)) ||
        FAILED(g_dd.keyboard->SetDataFormat(&keyboard_format()))) {
        return false;
    }
    // Only DI_OK counts as acquired here.
    return g_dd.keyboard->Acquire() == DI_OK;
}

// ---------------------------------------------------------------------------------------
// Lost surfaces
// ---------------------------------------------------------------------------------------

HRESULT primary_is_lost() {
    return g_dd.primary->IsLost();
}

// The back surface is restored first, and only when it is a surface of its own.
HRESULT restore_both() {
    if (g_dd.back != g_dd.primary)
        g_dd.back->Restore();
    // The primary's result alone is returned to restore_surfaces.
    const HRESULT r = g_dd.primary->Restore();
    if (SUCCEEDED(r))
        dirty_mark_all();  // a restored surface holds nothing
    return r;
}

// Closes and opens anew; a failed open is closed again so no half-made objects stay.
bool reopen_display() {
    ddraw_close();
    if (ddraw_open() == 0)
        return true;
    ddraw_close();
    return false;
}

// Called after a reopen took: stops the taskbar flashing and redraws every line.
void display_reopened() {
    if (!g_flash_looked_up) {
        g_flash_looked_up = true;
        g_flash_window = lookup<FlashWindowExFn>(GetModuleHandleA("USER32"), "FlashWindowEx");
    }
    if (g_flash_window != nullptr) {
        // FLASHW_STOP with no count and no timeout ends any flashing on the window.
        FLASHWINFO stop{sizeof(FLASHWINFO), window_state().hwnd, FLASHW_STOP, 0, 0};
        g_flash_window(&stop);
    }
    dirty_mark_all();
}

// The default recovery steps; ops() uses them unless an override is set.
constexpr SurfaceOps DRIVER_OPS = {
    .is_lost = primary_is_lost,
    .restore = restore_both,
    .reopen = reopen_display,
    .reopened = display_reopened,
};

const SurfaceOps& ops() {
    return g_ops_override != nullptr ? *g_ops_override : DRIVER_OPS;
}

// ---------------------------------------------------------------------------------------
// The passes
// ---------------------------------------------------------------------------------------

// The dirty lines into the back surface: locked once, restored first when lost.
bool convert_into_back() {
    // Each failed Lock goes round again, restoring first, for at most RESTORE_TRIES tries.
    for (std::int32_t i = 0; i < RESTORE_TRIES; ++i) {
        const HRESULT state = restore_surfaces(ops(), g_recovery);
        // In these states the surface cannot be drawn on now; present marks a full redraw for
        // later.
        if (state == DDERR_WRONGMODE || state == DDERR_SURFACELOST)
            return false;
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        // The whole surface, waiting while it is busy.
        const HRESULT r = g_dd.back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
        if (r == DDERR_SURFACELOST)
            continue;
        if (FAILED(r))
            return false;
        // The converter advances by the surface's own pitch, which may exceed width × bytes per
        // pixel.
        const auto pitch = static_cast<std::int32_t>(desc.lPitch);
        // Writes the dirty lines starting y_offset rows down, so fullscreen letterboxing stays
        // blank above.
        window_state().converter(static_cast<std::uint8_t*>(desc.lpSurface) +
                                     static_cast<std::ptrdiff_t>(pitch) * g_dd.y_offset,
                                 pitch);
        g_dd.back->Unlock(desc.lpSurface);
        return true;
    }
    return false;
}

// The driver thread's present step: retrace wait, palette, convert, then blit the window.
void present(ScreenMode& mode) {
    // Waits at most VSYNC_WAIT_MS, so a program that never sets the event slows presents only by
    // that much.
    if (g_vsync_pending.load() != 0) {
        // The program waits for a retrace: present right after it.
        WaitForSingleObject(vsync_event(), VSYNC_WAIT_MS);
        g_vsync_pending.store(0);
    }
    // Nothing open, as between a failed reopen and the next try.
    if (g_dd.primary == nullptr || g_dd.back == nullptr)
        return;
    // An exclusive display in the background is not ours to draw on.
    if (fullscreen() && window_core().active.load() == 0) {
        // The picture keeps changing while inactive: when the display is back every line is shown.
        g_dd.redraw = true;
        return;
    }
    if (g_dd.redraw) {
        g_dd.redraw = false;
        dirty_mark_all();
    }
    bool shown = false;
    // The new entries reach the display palette only at 8 bits; at other depths the flag still
    // repaints the window.
    if (window_core().palette.take(g_palette)) {
        if (g_dd.palette != nullptr) {
            PALETTEENTRY entries[256];
            palette_entries(entries);
            g_dd.palette->SetEntries(0, 0, 256, entries);
        }
        shown = true;
    }
    std::int32_t first = 0, last = 0;
    // No dirty lines means nothing to convert; a palette change alone still repaints.
    if (dirty_span(mode, &first, &last)) {
        if (convert_into_back()) {
            shown = true;
        } else {
            g_dd.redraw = true;  // DirtyLines is cleared after this pass
        }
    }
    // Only a changed frame is blitted; the window system asks for the rest with WM_PAINT.
    if (shown)
        ddraw_paint();
}

// DirectInput's key table: byte i and byte i + 128 (its extended twin) make scancode i.
void sync_keys() {
    // The table lives in the screen mode; no mode or no table means nothing to fill.
    ScreenMode* mode = screen_mode();
    if (g_dd.keyboard == nullptr || mode == nullptr || mode->key_down == nullptr)
        return;
    BYTE state[256];
    // Each byte's high bit is set while its key is held.
    const HRESULT r = g_dd.keyboard->GetDeviceState(sizeof state, state);
    if (r == DIERR_NOTACQUIRED || r == DIERR_INPUTLOST) {
        g_dd.keyboard->Acquire();  // the table keeps its values for this pass
        return;
    }
    if (FAILED(r))
        return;
    // Example: scancode 0x1C reads as down when byte 0x1C or byte 0x9C is held.
    for (int i = 0; i < 128; ++i)
        mode->key_down[i] = ((state[i] | state[i + 128]) & 0x80) ? 1 : 0;
}

// The driver thread's idle step: one step of reopening a lost display.
void idle() {
    // When reopen_step returns true, the core is marked lost and the program gets a close request.
    if (reopen_step(ops(), g_recovery)) {
        window_core().lost.store(1);
        post_close_request();
    }
}

}  // namespace

// Everything but init, the retrace wait and the mode list is the shared window layer's.
const DisplayDriver ddraw_driver = {
    .name = "DirectX",
    .init = ddraw_init,
    .exit = window_exit,
    .lock = window_lock,
    .unlock = window_unlock,
    .set_palette = window_set_palette,
    .wait_vsync = ddraw_wait_vsync,
    .get_mouse = window_get_mouse,
    .set_mouse = window_set_mouse,
    .set_window_title = window_set_title,
    .set_window_pos = window_set_position,
    .fetch_modes = ddraw_fetch_modes,
    .flip = nullptr,
    .poll_events = nullptr,
};

// Installs this driver's hooks into a fresh window state, then hands the request to window_init.
std::int32_t ddraw_init(const char* title, std::int32_t width, std::int32_t height,
                        std::int32_t depth, std::int32_t refresh, std::int32_t flags) {
    WindowState& ws = window_state();
    // Wiped first, so no hook or handle from an earlier driver survives.
    ws = WindowState{};
    // Negative flags skip this check.
    if (flags >= 0 && (flags & (SCREEN_OPENGL | SCREEN_LAYERED)))
        return -1;
    ws.open_hook = ddraw_open;
    ws.close_hook = ddraw_close;
    ws.paint_hook = ddraw_paint;
    ws.present_hook = present;
    ws.keys_hook = sync_keys;
    ws.idle_hook = idle;
    g_recovery = SurfaceRecovery{};
    g_vsync_pending.store(0);
    // Centres the first windowed open: (1920 − 640) >> 1 = 640.
    g_saved_x = (GetSystemMetrics(SM_CXSCREEN) - width) >> 1;
    g_saved_y = (GetSystemMetrics(SM_CYSCREEN) - height) >> 1;
    // Depths under 8 are raised to 8.
    return window_init(title, width, height, depth < 8 ? 8 : depth, refresh, flags);
}

// Opens libraries, the DirectDraw device, DirectInput, the window, the surfaces, the converter and
// the keyboard, in that order; any failure returns -1 with the rest left for ddraw_close.
std::int32_t ddraw_open() {
    WindowState& ws = window_state();
    const WindowRequest& r = window_core().request;
    // A fresh state: ddraw_close ends with the same reset, so nothing live is dropped here.
    g_dd = DdrawState{};
    ws.converter = nullptr;
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return -1;

    g_dd.ddraw_library = LoadLibraryA("ddraw.dll");
    if (g_dd.ddraw_library == nullptr)
        return -1;
    g_dd.dinput_library = LoadLibraryA("dinput.dll");
    if (g_dd.dinput_library == nullptr)
        return -1;
    const auto create = lookup<DirectDrawCreateFn>(g_dd.ddraw_library, "DirectDrawCreate");
    const auto enumerate =
        lookup<DirectDrawEnumerateExFn>(g_dd.ddraw_library, "DirectDrawEnumerateExA");
    const auto create_input =
        lookup<DirectInputCreateFn>(g_dd.dinput_library, "DirectInputCreateA");

    // Fullscreen goes to the device of the monitor the window is on.
    MonitorMatch match{ws.monitor, GUID{}, false};
    // Only fullscreen looks for a monitor's device; windowed always uses the default one.
    if (fullscreen() && ws.monitor != nullptr && enumerate != nullptr) {
        enumerate(match_monitor, &match, DDENUM_ATTACHEDSECONDARYDEVICES);
    }
    // A found GUID picks that device; otherwise null picks the default.
    if (!create_draw(create, match.found ? &match.guid : nullptr))
        return -1;
    if (create_input == nullptr ||
        FAILED(create_input(ws.instance, DIRECTINPUT_VERSION_3, &g_dd.input, nullptr))) {
        return -1;
    }
    // The window exists only after the DirectDraw device, since the cooperative level needs its
    // handle.
    if (!(fullscreen() ? open_fullscreen_window(r) : open_window(r)))
        return -1;
    if (!create_surfaces(r) || !choose_converter(*mode))
        return -1;
    // Returns 0 only with every object open.
    return open_keyboard() ? 0 : -1;
}

// Releases in reverse order of ddraw_open, the libraries last because the objects' code lives in
// them.
void ddraw_close() {
    WindowState& ws = window_state();
    // Keeps a windowed position for the next open; fullscreen leaves it as it was.
    if (!fullscreen() && ws.hwnd != nullptr) {
        RECT frame{};
        GetWindowRect(ws.hwnd, &frame);
        g_saved_x = frame.left;
        g_saved_y = frame.top;
    }
    if (g_dd.input != nullptr) {
        // Unacquired before release, so the device gives up the keyboard first.
        if (g_dd.keyboard != nullptr)
            g_dd.keyboard->Unacquire();
        release(g_dd.keyboard);
        release(g_dd.input);
    }
    if (g_dd.draw != nullptr) {
        // Clears the display to black before leaving the mode, so the old picture does not linger.
        if (fullscreen() && g_dd.primary != nullptr) {
            DDBLTFX fill{};
            fill.dwSize = sizeof fill;
            fill.dwFillColor = 0;
            g_dd.primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill);
        }
        // The back surface aliases the primary in fullscreen: released only when it is its own
        // object.
        if (g_dd.back != g_dd.primary)
            release(g_dd.back);
        g_dd.back = nullptr;
        release(g_dd.primary);
        release(g_dd.palette);
        release(g_dd.clipper);
        // Leaving exclusive mode: the desktop's mode first, then normal cooperation.
        if (fullscreen()) {
            g_dd.draw->RestoreDisplayMode();
            g_dd.draw->SetCooperativeLevel(ws.hwnd, DDSCL_NORMAL);
        }
        release(g_dd.draw);
    }
    if (ws.hwnd != nullptr) {
        DestroyWindow(ws.hwnd);
        ws.hwnd = nullptr;
    }
    if (g_dd.ddraw_library != nullptr)
        FreeLibrary(g_dd.ddraw_library);
    if (g_dd.dinput_library != nullptr)
        FreeLibrary(g_dd.dinput_library);
    // Everything released is cleared, so a second close does nothing.
    g_dd = DdrawState{};
    ws.converter = nullptr;
}

// Windowed only: blits the whole back surface into the window's client area, stretched when the
// sizes differ.
void ddraw_paint() {
    const WindowState& ws = window_state();
    const WindowRequest& r = window_core().request;
    if (fullscreen() || g_dd.primary == nullptr || g_dd.back == nullptr || ws.hwnd == nullptr) {
        return;
    }
    RECT dest{};
    GetClientRect(ws.hwnd, &dest);
    // The primary covers the whole screen, so the destination must be in screen coordinates.
    MapWindowPoints(ws.hwnd, nullptr, reinterpret_cast<POINT*>(&dest), 2);
    RECT source{0, 0, r.width, r.height};
    // Only a lost surface is retried; success or any other result ends the loop.
    for (std::int32_t i = 0; i < RESTORE_TRIES; ++i) {
        const HRESULT state = restore_surfaces(ops(), g_recovery);
        if (state == DDERR_WRONGMODE || state == DDERR_SURFACELOST)
            return;
        if (g_dd.primary->Blt(&dest, g_dd.back, &source, DDBLT_WAIT, nullptr) !=
            DDERR_SURFACELOST) {
            return;
        }
    }
}

// Called from the program's thread; waits for a retrace outside the display lock, so the driver
// thread can present meanwhile.
void ddraw_wait_vsync() {
    IDirectDraw2* draw = nullptr;
    HMODULE pinned = nullptr;
    // Reset before the pending flag is set, so present waits until the retrace has begun.
    ResetEvent(vsync_event());
    window_lock();
    // A display that reports no refresh rate has no retrace to wait for either (Wine's
    // WaitForVerticalBlank returns at once there): the frame-period sleep keeps a program
    // that polls the retrace from spinning.
    const ScreenMode* mode = screen_mode();
    // A rate of 0 means none was reported at open, as choose_converter leaves it.
    if (g_dd.draw != nullptr && mode != nullptr && mode->refresh_rate > 0) {
        // The driver thread may close the display meanwhile: this call keeps its own
        // reference to the object and to the library it lives in.
        draw = g_dd.draw;
        draw->AddRef();
        pinned = LoadLibraryA("ddraw.dll");
        // Set under the lock, so present sees it only with the event already reset.
        g_vsync_pending.store(1);
    }
    window_unlock();
    // The event is set first so no present waits on a retrace nobody will signal.
    if (draw == nullptr) {
        SetEvent(vsync_event());
        window_wait_vsync();
        return;
    }
    draw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    // Released after the event is set: present may go on while this thread gives up its
    // references.
    SetEvent(vsync_event());
    draw->Release();
    FreeLibrary(pinned);
}

// Under the window lock; uses the open device, or a temporary default device when none is open.
std::uint32_t* ddraw_fetch_modes(std::int32_t depth, std::int32_t* count) {
    window_lock();
    IDirectDraw2* draw = g_dd.draw;
    HMODULE library = nullptr;
    IDirectDraw2* temporary = nullptr;
    // With no display open, a temporary device is made and released before returning.
    if (draw == nullptr) {
        library = LoadLibraryA("ddraw.dll");
        const auto create = lookup<DirectDrawCreateFn>(library, "DirectDrawCreate");
        IDirectDraw* first = nullptr;
        if (create != nullptr && SUCCEEDED(create(nullptr, &first, nullptr))) {
            first->QueryInterface(DDRAW_IID_DIRECTDRAW2, reinterpret_cast<void**>(&temporary));
            first->Release();
        }
        // No device at all: null is returned and *count is left untouched.
        if (temporary == nullptr) {
            if (library != nullptr)
                FreeLibrary(library);
            window_unlock();
            return nullptr;
        }
        draw = temporary;
    }
    // Filled by mode_list_add for each standard VGA mode the device reports at this depth.
    ModeList list{depth, nullptr, 0};
    if (FAILED(draw->EnumDisplayModes(DDEDM_STANDARDVGAMODES, nullptr, &list, mode_list_add))) {
        // A failed enumeration drops any partial list: the result is then null with count 0.
        std::free(list.modes);
        list = ModeList{depth, nullptr, 0};
    }
    if (temporary != nullptr) {
        temporary->Release();
        FreeLibrary(library);
    }
    window_unlock();
    *count = list.count;
    return list.modes;
}

// A copy of the current pointers with no references added, valid only while the display stays
// open.
DdrawObjects ddraw_objects() {
    return DdrawObjects{
        .draw = g_dd.draw,
        .primary = g_dd.primary,
        .back = g_dd.back,
        .clipper = g_dd.clipper,
        .palette = g_dd.palette,
        .keyboard = g_dd.keyboard,
        .format = g_dd.format,
        .y_offset = g_dd.y_offset,
        .saved_x = g_saved_x,
        .saved_y = g_saved_y,
    };
}

SurfaceRecovery& ddraw_recovery() {
    return g_recovery;
}

// Null goes back to DRIVER_OPS.
void ddraw_surface_ops_override(const SurfaceOps* ops) {
    g_ops_override = ops;
}

}  // namespace zn
