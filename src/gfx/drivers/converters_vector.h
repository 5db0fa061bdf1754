// Helpers shared by the vector converter files. Included only by files compiled for SSE2
// or better, inside their own unnamed namespace, so every copy keeps internal linkage and
// no routine built for one instruction set can be picked by the linker for another.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "gfx/drivers/converters.h"

namespace zn {
namespace {

[[maybe_unused]] inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
[[maybe_unused]] inline __m128i load_half(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
[[maybe_unused]] inline void store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
[[maybe_unused]] inline void store_half(std::uint8_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
[[maybe_unused]] inline void store_word(std::uint8_t* p, __m128i v) {
    const auto w = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    std::memcpy(p, &w, 4);
}
[[maybe_unused]] inline __m128i k32(std::uint32_t v) {
    return _mm_set1_epi32(static_cast<int>(v));
}
[[maybe_unused]] inline __m128i k16(std::uint32_t v) {
    return _mm_set1_epi16(static_cast<short>(v));
}

// 5-6-5 -> two halves of the expanded colour: low 16 bits the blue (RGB) or red (BGR) byte
// then green, high 16 the other outer component. The same bits the expansion tables give.
[[maybe_unused]] inline void expand_rgb(__m128i p, __m128i* lo, __m128i* hi) {
    *lo = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 3), k16(0x00F8)),
                       _mm_and_si128(_mm_slli_epi16(p, 5), k16(0xFC00)));
    *hi = _mm_and_si128(_mm_srli_epi16(p, 8), k16(0x00F8));
}
[[maybe_unused]] inline void expand_bgr(__m128i p, __m128i* lo, __m128i* hi) {
    *lo = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 8), k16(0x00F8)),
                       _mm_and_si128(_mm_slli_epi16(p, 5), k16(0xFC00)));
    *hi = _mm_and_si128(_mm_slli_epi16(p, 3), k16(0x00F8));
}

// The plain form of the same cell converts the last pixels; index -1 is the alpha clear.
[[maybe_unused]] inline void finish(int index, std::uint8_t* d, const std::uint8_t* s,
                                    std::int32_t x, std::int32_t w, int dbytes, int sbytes,
                                    const void* aux) {
    if (x >= w)
        return;
    const ConvertLineFn tail = index < 0 ? alpha_clear_line_plain : plain_lines.by_cell[index];
    tail(d + x * dbytes, s + x * sbytes, w - x, aux);
}

}  // namespace
}  // namespace zn
