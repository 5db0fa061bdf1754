// The "GDI" display driver: the framebuffer set onto the window as a device-independent
// bitmap, converted first where the DIB cannot take the framebuffer's layout.
#pragma once

#include <windows.h>

#include <cstdint>

#include "zn/zngfx.h"

namespace zn {

extern const DisplayDriver gdi_driver;

std::int32_t gdi_init(const char* title, std::int32_t width, std::int32_t height,
                      std::int32_t depth, std::int32_t refresh, std::int32_t flags);

// The window layer's hooks, run on the driver thread.
std::int32_t gdi_open();
void gdi_close();
void gdi_paint();

// Display settings of that depth (15 and 16, 24 and 32 count as one), each
// (width << 16) | height, in a block the caller frees with std::free; null when none.
std::uint32_t* gdi_fetch_modes(std::int32_t depth, std::int32_t* count);

// What gdi_open built, for tests (read under the display lock).
struct GdiSurface {
    const BITMAPINFO* bitmap_info;
    HPALETTE logical_palette;
    const std::uint8_t* conversion_buffer;  // null without a converter
    std::int32_t conversion_pitch;          // bytes per conversion buffer row
    std::size_t conversion_bytes;
};
GdiSurface gdi_surface();

}  // namespace zn
