// The DirectDraw driver's decisions that need no display: the converter a surface format
// calls for, the display-mode search through standard heights, the mode list and the
// keyboard data format DirectInput is given.
#pragma once

#include <windows.h>
#include <ddraw.h>

#define DIRECTINPUT_VERSION 0x0300
#include <dinput.h>

#include <cstdint>

namespace zn {

// The converter a display surface needs: its bit count (16 with a 5-5-5 green mask counts as
// 15) and whether it stores blue in the low bits. bits 0: the surface is not RGB.
struct SurfaceFormat {
    std::int32_t bits;
    std::int32_t bgr;
};
SurfaceFormat surface_format(const DDPIXELFORMAT& format);

// SetDisplayMode as the search sees it: true when the display took the mode.
using SetDisplayModeFn = bool (*)(void* context, std::int32_t width, std::int32_t height,
                                  std::int32_t bits, std::int32_t refresh, std::uint32_t flags);

// Asks for width × height, then its alternative depth (16 <-> 15, 32 <-> 24), then the next
// standard height up (240, 480, 600, 768, 1024), until the display takes one. Returns the
// height set, or -1 when none up to 1024 was taken.
std::int32_t set_display_mode_stepping(std::int32_t width, std::int32_t height, std::int32_t depth,
                                       std::int32_t refresh, SetDisplayModeFn set_mode,
                                       void* context);

// A growing list of (width << 16) | height, for the display-mode enumeration.
struct ModeList {
    std::int32_t depth;    // the bit count wanted (15 for 5-5-5 16-bit modes)
    std::uint32_t* modes;  // std::malloc'd; the caller frees
    std::int32_t count;
};
// Enumeration callback: appends the mode when its bit count is the list's.
HRESULT WINAPI mode_list_add(LPDDSURFACEDESC desc, LPVOID list);

// DirectInput's keyboard format: 256 optional buttons, byte i reporting key i.
const DIDATAFORMAT& keyboard_format();

// The published GUIDs the driver needs, defined here so no GUID library is linked.
extern const GUID DDRAW_IID_DIRECTDRAW2;
extern const GUID DINPUT_GUID_SYS_KEYBOARD;
extern const GUID DINPUT_GUID_KEY;

}  // namespace zn
