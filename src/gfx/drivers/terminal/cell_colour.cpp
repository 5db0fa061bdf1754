// sRGB and linear light, the terminal's colour capability, and 256-colour quantisation.
#include "gfx/drivers/terminal/cell_colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zn {

namespace {

// The six component levels of the xterm cube. Entry 16 + 36r + 6g + b takes its red, green and
// blue from levels r, g and b here.
constexpr std::uint8_t CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};
constexpr int LINEAR_STEPS = 4096;

// The cube level nearest to v (the levels are not evenly spaced).
int nearest_level(int v) {
    // Ties keep the lower level because the comparison is strict: v = 115 is 20 from both 95 and
    // 135, so it gives index 1.
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(CUBE_LEVELS[i] - v) < std::abs(CUBE_LEVELS[best] - v))
            best = i;
    }
    return best;
}

// Squared distance over the three components of two 0x00RRGGBB values. The largest is 3 × 255² =
// 195075, which fits in an int.
int distance(std::uint32_t a, std::uint32_t b) {
    const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

struct SrgbTable {
    std::uint8_t v[LINEAR_STEPS + 1];
    // Built once, on the first call of linear_to_srgb. Entry i is the sRGB byte for linear light
    // i/4096, rounded to nearest, so lookups are quantised to steps of 1/4096.
    SrgbTable() {
        for (int i = 0; i <= LINEAR_STEPS; ++i) {
            const double l = static_cast<double>(i) / LINEAR_STEPS;
            const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
            v[i] = static_cast<std::uint8_t>(std::clamp(std::floor(s * 255.0 + 0.5), 0.0, 255.0));
        }
    }
};

}  // namespace

CellColours cell_colours_from(const char* colorterm) {
    if (colorterm == nullptr)
        return CellColours::palette256;
    return std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0
               ? CellColours::direct
               : CellColours::palette256;
}

float srgb_to_linear(std::uint8_t v) {
    const double s = v / 255.0;
    return static_cast<float>(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
}

std::uint8_t linear_to_srgb(float v) {
    static const SrgbTable table;
    // Negative values and NaN both fail v > 0, so both give 0.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    // Rounds to the nearest table step: 0.5 reads entry 2048.
    return table.v[static_cast<int>(v * LINEAR_STEPS + 0.5f)];
}

std::uint32_t palette256_colour(std::uint8_t index) {
    if (index >= 232) {
        const std::uint32_t g = 8u + 10u * (index - 232u);
        return g << 16 | g << 8 | g;
    }
    // Indices below 16 are read as 16. For 198, i = 182 gives levels 5, 0 and 2, which is 255, 0
    // and 135.
    const int i = std::max(index, std::uint8_t{16}) - 16;
    return static_cast<std::uint32_t>(CUBE_LEVELS[i / 36]) << 16 |
           static_cast<std::uint32_t>(CUBE_LEVELS[(i / 6) % 6]) << 8 | CUBE_LEVELS[i % 6];
}

std::uint8_t nearest_palette256(std::uint32_t rgb) {
    const int r = static_cast<int>((rgb >> 16) & 0xFF);
    const int g = static_cast<int>((rgb >> 8) & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    // Nearest per component is the nearest cube entry; the grey ramp may be nearer still.
    const auto cube = static_cast<std::uint8_t>(16 + 36 * nearest_level(r) + 6 * nearest_level(g) +
                                                nearest_level(b));
    // The rounded mean picks the nearest grey 8 + 10k through (mean − 3) / 10. Mean 128 gives k =
    // 12, a grey of 128. Small negatives truncate toward zero, and the clamp keeps k within 0-23.
    const int mean = (r + g + b + 1) / 3;
    const auto grey = static_cast<std::uint8_t>(232 + std::clamp((mean - 8 + 5) / 10, 0, 23));
    // The cube wins a tie.
    return distance(palette256_colour(grey), rgb) < distance(palette256_colour(cube), rgb) ? grey
                                                                                           : cube;
}

}  // namespace zn
