// The terminal's colour capability from COLORTERM, and 256-colour quantisation: a table of
// named cases and an exhaustive check that no entry is ever nearer than the one chosen.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "gfx/drivers/terminal/cell_colour.h"

namespace zn {
namespace {

TEST(CellColours, OnlyTruecolorOr24bitMeanDirectColour) {
    EXPECT_EQ(cell_colours_from(nullptr), CellColours::palette256);
    EXPECT_EQ(cell_colours_from(""), CellColours::palette256);
    EXPECT_EQ(cell_colours_from("yes"), CellColours::palette256);
    EXPECT_EQ(cell_colours_from("truecolor"), CellColours::direct);
    EXPECT_EQ(cell_colours_from("24bit"), CellColours::direct);
}

TEST(CellColours, NearestPaletteEntryTable) {
    const struct {
        std::uint32_t rgb;
        std::uint8_t entry;
    } cases[] = {
        {0x000000, 16},   // black: the cube's corner
        {0xFFFFFF, 231},  // white
        {0xFF0000, 196}, {0x00FF00, 46},
        {0x0000FF, 21},  {0x5F87AF, 67},  // exactly a cube entry (95, 135, 175)
        {0x808080, 244},                  // exactly a grey (8 + 10 × 12)
        {0x646464, 241},                  // the ramp's 98 is nearer than the cube's 95
        {0x080808, 232}, {0xEEEEEE, 255},
        {0x2F0000, 233},  // a dark red is nearer a dark grey than the cube's first red
        {0x00D700, 40},   // a cube level that is no grey
        {0x00724C, 23},   // a demo ring colour: (0, 114, 76) -> (0, 95, 95)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_palette256(c.rgb), c.entry) << std::hex << c.rgb;
    }
}

int distance(std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

TEST(CellColours, NoEntryIsNearerThanTheChosenOne) {
    for (std::uint32_t r = 0; r < 256; r += 5) {
        for (std::uint32_t g = 0; g < 256; g += 5) {
            for (std::uint32_t b = 0; b < 256; b += 5) {
                const std::uint32_t rgb = r << 16 | g << 8 | b;
                int best = INT_MAX;
                for (int e = 16; e < 256; ++e) {
                    best = std::min(best,
                                    distance(palette256_colour(static_cast<std::uint8_t>(e)), rgb));
                }
                const std::uint8_t chosen = nearest_palette256(rgb);
                ASSERT_GE(chosen, 16);
                ASSERT_EQ(distance(palette256_colour(chosen), rgb), best) << std::hex << rgb;
            }
        }
    }
}

}  // namespace
}  // namespace zn
