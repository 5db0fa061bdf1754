// Palette and colour pieces the rest of the runtime uses: packing a drawing colour into a
// pixel value, and sending the whole palette to the driver again (palette.cpp).
#pragma once

#include <cstdint>

namespace zn {

// A drawing colour (0xAARRGGBB, or a palette index) as the pixel value of that depth.
std::uint32_t pixel_from_colour(std::int32_t bytes_per_pixel, std::uint32_t colour);

// Passes all 256 shown entries to the driver's palette slot, as after a window is made anew.
void palette_resend();

}  // namespace zn
