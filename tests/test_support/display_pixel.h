// The rule every converter and display test checks against: the display pixel for one page
// pixel, as the value whose little-endian bytes are stored.
#pragma once

#include <cstdint>

namespace zn::test {

// p is the palette index (src_depth 8, palette entries 0x00BBGGRR), the 5-6-5 pixel (16) or
// the 0xAARRGGBB pixel (32); the display has dest_bits 15, 16, 24 or 32 in RGB order, or BGR
// order when bgr is set.
inline std::uint32_t display_pixel(int src_depth, std::uint32_t p, const std::uint32_t* palette,
                                   int dest_bits, bool bgr) {
    std::uint32_t r, g, b;
    if (src_depth == 16) {
        // Rules stated on the 5-6-5 pixel itself.
        if (dest_bits == 15)
            return bgr ? (p & 0x1F) << 10 | (p & 0x07C0) >> 1 | p >> 11
                       : (p & 0x1F) | (p >> 1 & 0x7FE0);
        if (dest_bits == 16)
            return bgr ? (p & 0x1F) << 11 | (p & 0x07E0) | p >> 11 : p;
        // Expanded: each field at the top of its byte, the low bits 0.
        r = (p >> 11) << 3;
        g = (p >> 5 & 0x3F) << 2;
        b = (p & 0x1F) << 3;
    } else if (src_depth == 8) {
        const std::uint32_t e = palette[p];
        if (dest_bits == 32 && bgr)
            return e;  // the entry unchanged
        r = e & 0xFF;
        g = e >> 8 & 0xFF;
        b = e >> 16 & 0xFF;
    } else {
        if (dest_bits == 32)
            return bgr ? (p >> 16 & 0xFF) | (p & 0xFF00) | p << 16 : p;
        r = p >> 16 & 0xFF;
        g = p >> 8 & 0xFF;
        b = p & 0xFF;
    }
    const std::uint32_t hi = bgr ? b : r;
    const std::uint32_t lo = bgr ? r : b;
    switch (dest_bits) {
        case 15:
            return (hi >> 3) << 10 | (g >> 3) << 5 | lo >> 3;
        case 16:
            return (hi >> 3) << 11 | (g >> 2) << 5 | lo >> 3;
        default:
            return hi << 16 | g << 8 | lo;  // 24 and 32: 0x00 hi g lo
    }
}

}  // namespace zn::test
