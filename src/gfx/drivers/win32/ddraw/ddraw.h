// The "DirectX" display driver: DirectDraw surfaces the converter writes, blitted into the
// window or shown straight in an exclusive fullscreen mode, and the key-down table read
// from DirectInput. ddraw.dll and dinput.dll are loaded at run time, never linked.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <cstdint>

#include "gfx/drivers/win32/ddraw/ddraw_format.h"
#include "gfx/drivers/win32/ddraw/surface_recovery.h"
#include "gfx/drivers/display_driver.h"
#include "zn/zngfx.h"

namespace zn {

extern const DisplayDriver ddraw_driver;

// Refuses SCREEN_OPENGL and SCREEN_LAYERED (the next driver serves them).
std::int32_t ddraw_init(const char* title, std::int32_t width, std::int32_t height,
                        std::int32_t depth, std::int32_t refresh, std::int32_t flags);

// The window layer's hooks, run on the driver thread.
std::int32_t ddraw_open();
void ddraw_close();
void ddraw_paint();

// The program's thread: waits for the display's vertical blank; the driver's next pass
// presents at most 20 ms after it.
void ddraw_wait_vsync();

// Display modes of that bit count (15 for 16-bit modes with a 5-5-5 green mask), each
// (width << 16) | height, in a block the caller frees with std::free; null when none.
std::uint32_t* ddraw_fetch_modes(std::int32_t depth, std::int32_t* count);

// What ddraw_open made, for tests (read under the display lock).
struct DdrawObjects {
    IDirectDraw2* draw;
    IDirectDrawSurface* primary;
    IDirectDrawSurface* back;  // the primary itself in fullscreen
    IDirectDrawClipper* clipper;
    IDirectDrawPalette* palette;
    IDirectInputDeviceA* keyboard;
    SurfaceFormat format;  // of the primary surface
    std::int32_t y_offset;
    std::int32_t saved_x, saved_y;
};
DdrawObjects ddraw_objects();

// The lost-surface state of the open driver, and a replacement for the surface operations
// it uses (null: the driver's own), for tests; both under the display lock.
SurfaceRecovery& ddraw_recovery();
void ddraw_surface_ops_override(const SurfaceOps* ops);

}  // namespace zn
