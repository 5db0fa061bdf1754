// Vector forms of the span routines with SSE2: byte fill and copy, 16- and 32-bit fills,
// and the blending write and fill. Built with -msse2; called only when the CPU has SSE2.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/core/draw_context.h"
#include "gfx/core/pixel_forms.h"
#include "gfx/simd/cpu_features.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

// A fill is a 4-byte pattern repeated from dest on; a store that starts k bytes after
// dest needs the pattern turned by k mod 4 bytes.
std::uint32_t pattern_at(std::uint32_t pattern, std::size_t offset) {
    const unsigned shift = static_cast<unsigned>(offset & 3) * 8;
    return shift == 0 ? pattern : (pattern >> shift) | (pattern << (32 - shift));
}

__m128i broadcast(std::uint32_t pattern) {
    return _mm_set1_epi32(static_cast<int>(pattern));
}

// Short runs (at most 32 bytes, the rows of small shapes): two stores of the widest size
// that fits, overlapping in the middle, the second with the pattern turned to its phase.
inline void fill_pattern_short(std::uint8_t* dest, std::uint32_t pattern, std::size_t count) {
    if (count >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), broadcast(pattern));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + count - 16),
                         broadcast(pattern_at(pattern, count)));
    } else if (count >= 8) {
        const std::uint32_t tail = pattern_at(pattern, count);
        const std::uint64_t head64 = pattern | (static_cast<std::uint64_t>(pattern) << 32);
        const std::uint64_t tail64 = tail | (static_cast<std::uint64_t>(tail) << 32);
        std::memcpy(dest, &head64, 8);
        std::memcpy(dest + count - 8, &tail64, 8);
    } else if (count >= 4) {
        const std::uint32_t tail = pattern_at(pattern, count);
        std::memcpy(dest, &pattern, 4);
        std::memcpy(dest + count - 4, &tail, 4);
    } else if (count >= 2) {
        const auto head = static_cast<std::uint16_t>(pattern);
        const auto tail = static_cast<std::uint16_t>(pattern_at(pattern, count - 2));
        std::memcpy(dest, &head, 2);
        std::memcpy(dest + count - 2, &tail, 2);
    } else if (count == 1) {
        dest[0] = static_cast<std::uint8_t>(pattern);
    }
}

constexpr std::size_t LIBRARY_FILL_MIN = 2048;

// `rep stos` of the pattern from dest on (whole 8- or 4-byte words), then the last bytes;
// false where there is no such instruction (WebAssembly).
bool string_fill_pattern(std::uint8_t* dest, std::uint32_t pattern, std::size_t count) {
    std::uint8_t* p = dest;
#if defined(__x86_64__)
    const std::uint64_t word = pattern | static_cast<std::uint64_t>(pattern) << 32;
    std::size_t words = count / 8;
    __asm__ volatile("rep stosq" : "+D"(p), "+c"(words) : "a"(word) : "memory");
    fill_pattern_short(p, pattern, count % 8);  // p is a whole number of pixels on
    return true;
#elif defined(__i386__)
    std::size_t words = count / 4;
    __asm__ volatile("rep stosl" : "+D"(p), "+c"(words) : "a"(pattern) : "memory");
    fill_pattern_short(p, pattern, count % 4);
    return true;
#else
    (void)p, (void)pattern, (void)count;
    return false;
#endif
}

// Long runs: an unaligned head store, aligned 16-byte stores (64 bytes a round), and an
// unaligned tail store that ends exactly at the end of the run. Ordinary stores on purpose:
// a page is read again soon by the converters, so streaming it past the cache costs more.
__attribute__((noinline)) void fill_pattern_long(std::uint8_t* dest, std::uint32_t pattern,
                                                 std::size_t count) {
    // One byte repeated (every 8-bit fill, black and white at any depth): the C library's
    // fill is the fastest way on big runs, with the widest stores or the string unit the
    // CPU has.
    if (count >= LIBRARY_FILL_MIN && pattern == (pattern & 0xFFu) * 0x01010101u) {
        std::memset(dest, static_cast<int>(pattern & 0xFFu), count);
        return;
    }
    // Any other pattern: the string unit where it is fast, as the C library's fill uses it.
    static const bool string_fill = cpu_detected().erms;
    if (count >= LIBRARY_FILL_MIN && string_fill && string_fill_pattern(dest, pattern, count)) {
        return;
    }
    const std::size_t first =
        16 - static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(dest) & 15);
    const __m128i head = broadcast(pattern);
    const __m128i body = broadcast(pattern_at(pattern, first));
    const __m128i tail = broadcast(pattern_at(pattern, count));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), head);
    std::size_t i = first;
    for (; i + 64 <= count; i += 64) {
        auto* p = reinterpret_cast<__m128i*>(dest + i);
        _mm_store_si128(p, body);
        _mm_store_si128(p + 1, body);
        _mm_store_si128(p + 2, body);
        _mm_store_si128(p + 3, body);
    }
    for (; i + 16 <= count; i += 16) {
        _mm_store_si128(reinterpret_cast<__m128i*>(dest + i), body);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + count - 16), tail);
}

// A fill of `count` bytes with the 4-byte pattern repeated from dest on.
inline void fill_pattern(std::uint8_t* dest, std::uint32_t pattern, std::size_t count) {
    if (count <= 32) {
        fill_pattern_short(dest, pattern, count);
    } else {
        fill_pattern_long(dest, pattern, count);
    }
}

// A run whose every store sees the pattern unturned: one byte repeated, or whole 4-byte
// pixels (count a multiple of 4). Up to 128 bytes that is 16-byte stores from the start and
// one ending at the end, overlapping; shorter runs take two overlapping stores that fit.
inline void fill_same_phase(std::uint8_t* dest, std::uint32_t pattern, std::size_t count) {
    if (count >= 16) {
        if (count > 128) {
            fill_pattern_long(dest, pattern, count);
            return;
        }
        const __m128i v = broadcast(pattern);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), v);
        for (std::size_t i = 16; i + 16 < count; i += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), v);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + count - 16), v);
    } else if (count >= 8) {
        const std::uint64_t v = pattern | (static_cast<std::uint64_t>(pattern) << 32);
        std::memcpy(dest, &v, 8);
        std::memcpy(dest + count - 8, &v, 8);
    } else if (count >= 4) {
        std::memcpy(dest, &pattern, 4);
        std::memcpy(dest + count - 4, &pattern, 4);
    } else if (count >= 2) {
        const auto v = static_cast<std::uint16_t>(pattern);
        std::memcpy(dest, &v, 2);
        std::memcpy(dest + count - 2, &v, 2);
    } else if (count == 1) {
        dest[0] = static_cast<std::uint8_t>(pattern);
    }
}

bool runs_overlap(const void* dest, const void* src, std::size_t count) {
    const auto d = reinterpret_cast<std::uintptr_t>(dest);
    const auto s = reinterpret_cast<std::uintptr_t>(src);
    return d - s < count || s - d < count;
}

void copy_short(std::uint8_t* dest, const std::uint8_t* src, std::size_t count) {
    if (count >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + count - 8, 8);
        std::memcpy(dest, &head, 8);
        std::memcpy(dest + count - 8, &tail, 8);
    } else if (count >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + count - 4, 4);
        std::memcpy(dest, &head, 4);
        std::memcpy(dest + count - 4, &tail, 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            dest[i] = src[i];
        }
    }
}

void copy_disjoint(std::uint8_t* dest, const std::uint8_t* src, std::size_t count) {
    if (count < 16) {
        copy_short(dest, src, count);
        return;
    }
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + count - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), head);
    std::size_t i = 16 - static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(dest) & 15);
    for (; i + 64 <= count; i += 64) {
        const auto* s = reinterpret_cast<const __m128i*>(src + i);
        auto* d = reinterpret_cast<__m128i*>(dest + i);
        const __m128i a = _mm_loadu_si128(s);
        const __m128i b = _mm_loadu_si128(s + 1);
        const __m128i c = _mm_loadu_si128(s + 2);
        const __m128i e = _mm_loadu_si128(s + 3);
        _mm_store_si128(d, a);
        _mm_store_si128(d + 1, b);
        _mm_store_si128(d + 2, c);
        _mm_store_si128(d + 3, e);
    }
    for (; i + 16 <= count; i += 16) {
        _mm_store_si128(reinterpret_cast<__m128i*>(dest + i),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + count - 16), tail);
}

// Blending in 16-bit lanes, one per byte, alpha byte included:
// (d × (256 − a) + c × a) >> 8. Both terms fit: the sum is at most 255 × 256.
struct BlendTerms {
    __m128i inverse_alpha;  // 256 − a in every lane
    __m128i colour_term;    // c × a per byte, for two pixels
};

BlendTerms blend_terms(std::uint32_t colour) {
    const auto alpha = static_cast<short>(colour >> 24);
    const __m128i colour16 = _mm_unpacklo_epi8(broadcast(colour), _mm_setzero_si128());
    return BlendTerms{
        .inverse_alpha = _mm_set1_epi16(static_cast<short>(256 - alpha)),
        .colour_term = _mm_mullo_epi16(colour16, _mm_set1_epi16(alpha)),
    };
}

__m128i blend_lanes(__m128i dest16, const BlendTerms& terms) {
    const __m128i sum =
        _mm_add_epi16(_mm_mullo_epi16(dest16, terms.inverse_alpha), terms.colour_term);
    return _mm_srli_epi16(sum, 8);
}

__m128i blend_four(__m128i dest, const BlendTerms& terms) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_packus_epi16(blend_lanes(_mm_unpacklo_epi8(dest, zero), terms),
                            blend_lanes(_mm_unpackhi_epi8(dest, zero), terms));
}

void blend_one(std::uint8_t* p, const BlendTerms& terms) {
    std::int32_t value;
    std::memcpy(&value, p, 4);
    const __m128i dest16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(value), _mm_setzero_si128());
    const __m128i blended = blend_lanes(dest16, terms);
    value = _mm_cvtsi128_si32(_mm_packus_epi16(blended, blended));
    std::memcpy(p, &value, 4);
}

template <bool Aligned>
__m128i load_block(const std::uint8_t* p) {
    const auto* v = reinterpret_cast<const __m128i*>(p);
    return Aligned ? _mm_load_si128(v) : _mm_loadu_si128(v);
}

template <bool Aligned>
void store_block(std::uint8_t* p, __m128i value) {
    auto* v = reinterpret_cast<__m128i*>(p);
    if (Aligned) {
        _mm_store_si128(v, value);
    } else {
        _mm_storeu_si128(v, value);
    }
}

// Eight pixels a round, then four, then single pixels.
template <bool Aligned>
std::uint8_t* blend_run(std::uint8_t* p, std::size_t count, const BlendTerms& terms) {
    for (; count >= 8; count -= 8, p += 32) {
        const __m128i a = blend_four(load_block<Aligned>(p), terms);
        const __m128i b = blend_four(load_block<Aligned>(p + 16), terms);
        store_block<Aligned>(p, a);
        store_block<Aligned>(p + 16, b);
    }
    if (count >= 4) {
        store_block<Aligned>(p, blend_four(load_block<Aligned>(p), terms));
        count -= 4;
        p += 16;
    }
    for (; count > 0; --count, p += 4) {
        blend_one(p, terms);
    }
    return p;
}

}  // namespace

void* fill_bytes_sse2(void* dest, std::int32_t value, std::size_t count) {
    const std::uint32_t pattern = (static_cast<std::uint32_t>(value) & 0xFFu) * 0x01010101u;
    fill_same_phase(static_cast<std::uint8_t*>(dest), pattern, count);
    return dest;
}

void* copy_bytes_sse2(void* dest, const void* src, std::size_t count) {
    if (runs_overlap(dest, src, count)) {
        std::memmove(dest, src, count);
    } else {
        copy_disjoint(static_cast<std::uint8_t*>(dest), static_cast<const std::uint8_t*>(src),
                      count);
    }
    return dest;
}

// Rows of small filled shapes are mostly short: one byte repeated needs no phase turning,
// so they go out as a few overlapping stores straight from here.
void* fill_span8_sse2(void* dest, std::uint32_t colour, std::int32_t count) {
    if (count > 0) {
        fill_same_phase(static_cast<std::uint8_t*>(dest), (colour & 0xFFu) * 0x01010101u,
                        static_cast<std::size_t>(count));
    }
    return dest;
}

void* fill_span16_sse2(void* dest, std::uint32_t colour, std::int32_t count) {
    if (count > 0) {
        fill_pattern(static_cast<std::uint8_t*>(dest), (colour & 0xFFFFu) * 0x00010001u,
                     static_cast<std::size_t>(count) * 2);
    }
    return dest;
}

// Whole pixels: every store starts a multiple of 4 bytes in, so the colour needs no turning.
void* fill_span32_sse2(void* dest, std::uint32_t colour, std::int32_t count) {
    if (count > 0) {
        fill_same_phase(static_cast<std::uint8_t*>(dest), colour,
                        static_cast<std::size_t>(count) * 4);
    }
    return dest;
}

void fill_mirrored_rows8_sse2(const MirroredRows& rows) {
    const std::uint32_t pattern = (rows.colour & 0xFFu) * 0x01010101u;
    for (std::int32_t k = 0; k < rows.count; ++k) {
        const std::int64_t offset = rows.left + rows.insets[k];
        const auto bytes = static_cast<std::size_t>(rows.width - 2 * std::int64_t{rows.insets[k]});
        fill_same_phase(rows.below[k] + offset, pattern, bytes);
        fill_same_phase(*(rows.above - k) + offset, pattern, bytes);
    }
}

void fill_mirrored_rows32_sse2(const MirroredRows& rows) {
    for (std::int32_t k = 0; k < rows.count; ++k) {
        const std::int64_t offset = (rows.left + rows.insets[k]) * 4;
        const auto bytes =
            static_cast<std::size_t>(rows.width - 2 * std::int64_t{rows.insets[k]}) * 4;
        fill_same_phase(rows.below[k] + offset, rows.colour, bytes);
        fill_same_phase(*(rows.above - k) + offset, rows.colour, bytes);
    }
}

void fill_equal_rows8_sse2(std::uint8_t* row, std::ptrdiff_t pitch, std::int32_t count,
                           std::uint32_t colour, std::int32_t pixels, FillSpanFn) {
    if (pixels <= 0)
        return;
    const std::uint32_t pattern = (colour & 0xFFu) * 0x01010101u;
    for (std::int32_t y = 0; y < count; ++y, row += pitch) {
        fill_same_phase(row, pattern, static_cast<std::size_t>(pixels));
    }
}

void fill_equal_rows32_sse2(std::uint8_t* row, std::ptrdiff_t pitch, std::int32_t count,
                            std::uint32_t colour, std::int32_t pixels, FillSpanFn) {
    if (pixels <= 0)
        return;
    for (std::int32_t y = 0; y < count; ++y, row += pitch) {
        fill_same_phase(row, colour, static_cast<std::size_t>(pixels) * 4);
    }
}

void copy_span8_sse2(void* dest, const void* src, std::int32_t count) {
    if (count > 0) {
        copy_bytes_sse2(dest, src, static_cast<std::size_t>(count));
    }
}

void copy_span16_sse2(void* dest, const void* src, std::int32_t count) {
    if (count > 0) {
        copy_bytes_sse2(dest, src, static_cast<std::size_t>(count) * 2);
    }
}

void copy_span32_sse2(void* dest, const void* src, std::int32_t count) {
    if (count > 0) {
        copy_bytes_sse2(dest, src, static_cast<std::size_t>(count) * 4);
    }
}

void blend_put_pixel_sse2(DrawContext* ctx, std::int32_t x, std::int32_t y, std::uint32_t colour) {
    blend_one(ctx->lines[y] + static_cast<std::ptrdiff_t>(x) * 4, blend_terms(colour));
}

// Single pixels up to a 16-byte boundary, then aligned blocks. A run that does not start on
// a 4-byte boundary never reaches one, so it goes through unaligned blocks instead.
void* blend_fill_span_sse2(void* dest, std::uint32_t colour, std::int32_t count) {
    if (count <= 0) {
        return dest;
    }
    const BlendTerms terms = blend_terms(colour);
    auto* p = static_cast<std::uint8_t*>(dest);
    auto n = static_cast<std::size_t>(count);
    if ((reinterpret_cast<std::uintptr_t>(p) & 3) != 0) {
        blend_run<false>(p, n, terms);
        return dest;
    }
    for (; n > 0 && (reinterpret_cast<std::uintptr_t>(p) & 15) != 0; --n, p += 4) {
        blend_one(p, terms);
    }
    blend_run<true>(p, n, terms);
    return dest;
}

}  // namespace zn
