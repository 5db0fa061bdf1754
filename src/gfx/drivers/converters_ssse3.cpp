// Pixel-format converters, SSSE3 forms: the cells where a byte shuffle beats SSE2's shifts
// (24-bit destinations and the red-blue exchange). Cells it does not list take their SSE2 form.
#include <tmmintrin.h>

#include <cstring>

#include "gfx/drivers/converters.h"
#include "gfx/drivers/converters_vector.h"

namespace zn {

// Everything here keeps internal linkage: this file is compiled for SSSE3, and an inline
// function shared with the rest of the program could be taken from here by the linker.
namespace {

// Four 32-bit pixels -> their 12 display bytes in bytes 0-11 (bytes 12-15 zero).
inline __m128i pack_rgb24(__m128i c) {  // bytes B, G, R: the pixel's bytes 0, 1, 2
    return _mm_shuffle_epi8(c,
                            _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
}
inline __m128i pack_bgr24(__m128i c) {  // bytes R, G, B: the pixel's bytes 2, 1, 0
    return _mm_shuffle_epi8(c,
                            _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

// Four packed groups of 12 bytes -> 48 bytes in three full stores.
inline void store48(std::uint8_t* d, __m128i a, __m128i b, __m128i c, __m128i e) {
    store(d, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    store(d + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    store(d + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
}
inline void store12(std::uint8_t* d, __m128i a) {
    store_half(d, a);
    store_word(d + 8, _mm_srli_si128(a, 8));
}

// ---------------------------------------------------------------------------------------
// 8-bit sources: four lookups per register; the table already holds the bytes in order
// ---------------------------------------------------------------------------------------

inline __m128i lookup4(const std::uint32_t* lut, const std::uint8_t* s) {
    return _mm_setr_epi32(static_cast<int>(lut[s[0]]), static_cast<int>(lut[s[1]]),
                          static_cast<int>(lut[s[2]]), static_cast<int>(lut[s[3]]));
}

template <int Index>
void line8_to_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const auto* lut = static_cast<const std::uint32_t*>(aux);
    std::int32_t x = 0;
    for (; x + 16 <= w; x += 16)
        store48(d + 3 * x, pack_rgb24(lookup4(lut, s + x)), pack_rgb24(lookup4(lut, s + x + 4)),
                pack_rgb24(lookup4(lut, s + x + 8)), pack_rgb24(lookup4(lut, s + x + 12)));
    for (; x + 4 <= w; x += 4)
        store12(d + 3 * x, pack_rgb24(lookup4(lut, s + x)));
    finish(Index, d, s, x, w, 3, 1, aux);
}

// ---------------------------------------------------------------------------------------
// 32-bit sources
// ---------------------------------------------------------------------------------------

template <__m128i (*Pack)(__m128i), int Index>
void line32_to_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    std::int32_t x = 0;
    for (; x + 16 <= w; x += 16)
        store48(d + 3 * x, Pack(load(s + 4 * x)), Pack(load(s + 4 * x + 16)),
                Pack(load(s + 4 * x + 32)), Pack(load(s + 4 * x + 48)));
    for (; x + 4 <= w; x += 4)
        store12(d + 3 * x, Pack(load(s + 4 * x)));
    finish(Index, d, s, x, w, 3, 4, aux);
}

// Bytes 2, 1, 0, 1 of each pixel: red and blue exchanged and green in the top byte, the
// very bytes of the plain form.
template <int Index>
void line32_swap(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 1, 6, 5, 4, 5, 10, 9, 8, 9, 14, 13, 12, 13);
    std::int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        store(d + 4 * x, _mm_shuffle_epi8(load(s + 4 * x), order));
        store(d + 4 * x + 16, _mm_shuffle_epi8(load(s + 4 * x + 16), order));
    }
    for (; x + 4 <= w; x += 4)
        store(d + 4 * x, _mm_shuffle_epi8(load(s + 4 * x), order));
    finish(Index, d, s, x, w, 4, 4, aux);
}

// ---------------------------------------------------------------------------------------
// 16-bit sources: expanded as the SSE2 forms do (the tables' bits), then shuffled to 24
// ---------------------------------------------------------------------------------------

template <void (*Expand)(__m128i, __m128i*, __m128i*), int Index>
void line16_to_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    std::int32_t x = 0;
    __m128i lo, hi, lo2, hi2;
    for (; x + 16 <= w; x += 16) {
        Expand(load(s + 2 * x), &lo, &hi);
        Expand(load(s + 2 * x + 16), &lo2, &hi2);
        store48(d + 3 * x, pack_rgb24(_mm_unpacklo_epi16(lo, hi)),
                pack_rgb24(_mm_unpackhi_epi16(lo, hi)), pack_rgb24(_mm_unpacklo_epi16(lo2, hi2)),
                pack_rgb24(_mm_unpackhi_epi16(lo2, hi2)));
    }
    for (; x + 4 <= w; x += 4) {
        Expand(load_half(s + 2 * x), &lo, &hi);
        store12(d + 3 * x, pack_rgb24(_mm_unpacklo_epi16(lo, hi)));
    }
    finish(Index, d, s, x, w, 3, 2, aux);
}

constexpr int B = FORMS_BGR;
constexpr int R = FORMS_RGB;

constexpr CellLine SSSE3_LINES[] = {
    // BGR
    {.cell = B + CELL_8_TO_24, .line = line8_to_24<B + CELL_8_TO_24>},
    {.cell = B + CELL_16_TO_24, .line = line16_to_24<expand_bgr, B + CELL_16_TO_24>},
    {.cell = B + CELL_32_TO_24, .line = line32_to_24<pack_bgr24, B + CELL_32_TO_24>},
    {.cell = B + CELL_32_TO_32, .line = line32_swap<B + CELL_32_TO_32>},
    // RGB
    {.cell = R + CELL_8_TO_24, .line = line8_to_24<R + CELL_8_TO_24>},
    {.cell = R + CELL_16_TO_24, .line = line16_to_24<expand_rgb, R + CELL_16_TO_24>},
    {.cell = R + CELL_32_TO_24, .line = line32_to_24<pack_rgb24, R + CELL_32_TO_24>},
};
static_assert(cells_valid(SSSE3_LINES));

}  // namespace

constinit const std::span<const CellLine> ssse3_lines{SSSE3_LINES};

}  // namespace zn
