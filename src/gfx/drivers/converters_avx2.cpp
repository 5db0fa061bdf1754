// Pixel-format converters, AVX2 forms: the cells where 256-bit registers or gathers pay.
// Cells it does not list take their SSSE3 or SSE2 form.
#include <immintrin.h>

#include <cstring>

#include "gfx/drivers/converters.h"
#include "gfx/drivers/converters_vector.h"

namespace zn {

// Everything here keeps internal linkage: this file is compiled for AVX2, and an inline
// function shared with the rest of the program could be taken from here by the linker.
namespace {

inline __m256i load256(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void store256(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
inline __m256i k32x8(std::uint32_t v) {
    return _mm256_set1_epi32(static_cast<int>(v));
}
inline __m256i k16x16(std::uint32_t v) {
    return _mm256_set1_epi16(static_cast<short>(v));
}

// ---------------------------------------------------------------------------------------
// 8-bit sources: eight table entries per gather
// ---------------------------------------------------------------------------------------

inline __m256i gather8(const std::uint32_t* lut, const std::uint8_t* s) {
    const __m256i idx = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(lut), idx, 4);
}

template <int Index>
void line8_to_32(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const auto* lut = static_cast<const std::uint32_t*>(aux);
    std::int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        store256(d + 4 * x, gather8(lut, s + x));
        store256(d + 4 * x + 32, gather8(lut, s + x + 8));
    }
    finish(Index, d, s, x, w, 4, 1, aux);
}

// Table entries hold the 16-bit pixel in their low half, so a signed pack would saturate
// values from 0x8000 up: the bias by -0x8000 is undone after packing.
template <int Index>
void line8_to_16bit(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const auto* lut = static_cast<const std::uint32_t*>(aux);
    std::int32_t x = 0;
    const __m256i bias = k32x8(0x8000);
    for (; x + 16 <= w; x += 16) {
        const __m256i a = _mm256_sub_epi32(gather8(lut, s + x), bias);
        const __m256i b = _mm256_sub_epi32(gather8(lut, s + x + 8), bias);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        store256(d + 2 * x, _mm256_xor_si256(packed, k16x16(0x8000)));
    }
    finish(Index, d, s, x, w, 2, 1, aux);
}

// Table entries hold the three bytes in memory order: each 128-bit half packs its four
// pixels into 12 bytes, and the four groups of 12 are joined into 48.
template <int Index>
void line8_to_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const auto* lut = static_cast<const std::uint32_t*>(aux);
    const __m256i order = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m256i a = _mm256_shuffle_epi8(gather8(lut, s + x), order);
        const __m256i b = _mm256_shuffle_epi8(gather8(lut, s + x + 8), order);
        const __m128i a0 = _mm256_castsi256_si128(a), a1 = _mm256_extracti128_si256(a, 1);
        const __m128i b0 = _mm256_castsi256_si128(b), b1 = _mm256_extracti128_si256(b, 1);
        std::uint8_t* o = d + 3 * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(a0, _mm_slli_si128(a1, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16),
                         _mm_or_si128(_mm_srli_si128(a1, 4), _mm_slli_si128(b0, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32),
                         _mm_or_si128(_mm_srli_si128(b0, 8), _mm_slli_si128(b1, 4)));
    }
    finish(Index, d, s, x, w, 3, 1, aux);
}

// ---------------------------------------------------------------------------------------
// 32-bit sources
// ---------------------------------------------------------------------------------------

// As the SSE2 forms: one multiply-add places red and blue `shift` bits above the result,
// green's top bits are already there.
struct Pack16 {
    std::uint32_t green_mask;
    short blue_mul, red_mul;
    int shift;
};
constexpr Pack16 PACK_15_RGB{0xF800, 8, 0x2000, 6};
constexpr Pack16 PACK_15_BGR{0xF800, 0x2000, 8, 6};
constexpr Pack16 PACK_16_RGB{0xFC00, 4, 0x2000, 5};
constexpr Pack16 PACK_16_BGR{0xFC00, 0x2000, 4, 5};

template <const Pack16& P>
inline __m256i to16(__m256i c) {
    const __m256i rb = _mm256_madd_epi16(
        _mm256_and_si256(c, k32x8(0x00F800F8)),
        _mm256_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(P.red_mul) << 16 |
                                           static_cast<std::uint16_t>(P.blue_mul))));
    __m256i v = _mm256_or_si256(rb, _mm256_and_si256(c, k32x8(P.green_mask)));
    if constexpr (P.green_mask == 0xFC00)
        v = _mm256_sub_epi32(v, k32x8(0x8000u << P.shift));
    return _mm256_srai_epi32(v, P.shift);
}

template <const Pack16& P, int Index>
void line32_to_16bit(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    std::int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        __m256i v =
            _mm256_packs_epi32(to16<P>(load256(s + 4 * x)), to16<P>(load256(s + 4 * x + 32)));
        v = _mm256_permute4x64_epi64(v, 0xD8);  // the pack works within 128-bit halves
        if constexpr (P.green_mask == 0xFC00)
            v = _mm256_xor_si256(v, k16x16(0x8000));
        store256(d + 2 * x, v);
    }
    finish(Index, d, s, x, w, 2, 4, aux);
}

inline __m256i swap_rb(__m256i c) {
    // bytes 2, 1, 0, 1 of each pixel: red and blue exchanged, green in the top byte as the
    // plain form leaves it
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 1, 6, 5, 4, 5, 10, 9, 8, 9, 14, 13, 12, 13, 2,
                                           1, 0, 1, 6, 5, 4, 5, 10, 9, 8, 9, 14, 13, 12, 13);
    return _mm256_shuffle_epi8(c, order);
}
inline __m256i alpha_clear(__m256i c) {
    return _mm256_and_si256(c, k32x8(0x00FFFFFF));
}

template <__m256i (*Px)(__m256i), int Index>
void line32_to_32(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    std::int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        store256(d + 4 * x, Px(load256(s + 4 * x)));
        store256(d + 4 * x + 32, Px(load256(s + 4 * x + 32)));
    }
    finish(Index, d, s, x, w, 4, 4, aux);
}

constexpr int B = FORMS_BGR;
constexpr int R = FORMS_RGB;

constexpr CellLine AVX2_LINES[] = {
    // BGR
    {.cell = B + CELL_8_TO_15, .line = line8_to_16bit<B + CELL_8_TO_15>},
    {.cell = B + CELL_8_TO_16, .line = line8_to_16bit<B + CELL_8_TO_16>},
    {.cell = B + CELL_8_TO_24, .line = line8_to_24<B + CELL_8_TO_24>},
    {.cell = B + CELL_8_TO_32, .line = line8_to_32<B + CELL_8_TO_32>},
    {.cell = B + CELL_32_TO_15, .line = line32_to_16bit<PACK_15_BGR, B + CELL_32_TO_15>},
    {.cell = B + CELL_32_TO_16, .line = line32_to_16bit<PACK_16_BGR, B + CELL_32_TO_16>},
    {.cell = B + CELL_32_TO_32, .line = line32_to_32<swap_rb, B + CELL_32_TO_32>},
    // RGB
    {.cell = R + CELL_8_TO_15, .line = line8_to_16bit<R + CELL_8_TO_15>},
    {.cell = R + CELL_8_TO_16, .line = line8_to_16bit<R + CELL_8_TO_16>},
    {.cell = R + CELL_8_TO_24, .line = line8_to_24<R + CELL_8_TO_24>},
    {.cell = R + CELL_8_TO_32, .line = line8_to_32<R + CELL_8_TO_32>},
    {.cell = R + CELL_32_TO_15, .line = line32_to_16bit<PACK_15_RGB, R + CELL_32_TO_15>},
    {.cell = R + CELL_32_TO_16, .line = line32_to_16bit<PACK_16_RGB, R + CELL_32_TO_16>},
};
static_assert(cells_valid(AVX2_LINES));

}  // namespace

constinit const std::span<const CellLine> avx2_lines{AVX2_LINES};

void alpha_clear_line_avx2(std::uint8_t* dest, const std::uint8_t* src, std::int32_t width,
                           const void* aux) {
    line32_to_32<alpha_clear, -1>(dest, src, width, aux);
}

}  // namespace zn
