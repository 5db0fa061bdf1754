// Colours for character cells: sRGB and linear light, the terminal's colour capability from
// its environment, and the nearest entry of the 256-colour palette.
#pragma once

#include <cstdint>

namespace zn {

enum class CellColours : std::int32_t {
    palette256,  // xterm's 6×6×6 cube and 24 greys (16-255); the first 16 vary by terminal
    direct,      // 24-bit colour
};

// From COLORTERM (null when unset): "truecolor" or "24bit" says the terminal has 24 bits.
CellColours cell_colours_from(const char* colorterm);

// One sRGB component (0-255) in linear light (0-1), and back, rounded.
float srgb_to_linear(std::uint8_t v);
std::uint8_t linear_to_srgb(float v);

// The 256-colour entry (16-255) nearest to 0x00RRGGBB, by squared distance in sRGB.
std::uint8_t nearest_palette256(std::uint32_t rgb);

// The colour of an entry 16-255, as 0x00RRGGBB.
std::uint32_t palette256_colour(std::uint8_t index);

}  // namespace zn
