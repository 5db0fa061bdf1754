// Pixel-format converters, SSE2 forms: whole registers of pixels per step, with the plain
// forms finishing the last pixels of a line whose width the step does not divide.
#include <emmintrin.h>

#include <cstring>

#include "gfx/drivers/converters.h"
#include "gfx/drivers/converters_vector.h"

namespace zn {

// Everything here keeps internal linkage: this file is compiled for SSE2, and an inline
// function shared with the rest of the program could be taken from here by the linker.
namespace {

// ---------------------------------------------------------------------------------------
// 24-bit packing: four pixels with their bytes 0-2 significant -> 12 bytes in bytes 0-11.
// ---------------------------------------------------------------------------------------

inline __m128i squeeze24(__m128i v) {
    // Each 32-bit lane holds one pixel. even keeps lanes 0 and 2 in place; odd takes lanes 1 and
    // 3, and the 64-bit shift by 8 bits moves their bytes from 4-6 down to 3-5, against the even
    // pixel's bytes 0-2.
    const __m128i even = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i odd = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
    // each 64-bit half: 6 bytes at its start
    const __m128i y =
        _mm_or_si128(_mm_and_si128(v, even), _mm_srli_epi64(_mm_and_si128(v, odd), 8));
    // The first half's six bytes are already at 0-5. The 2-byte shift moves the second half's six
    // bytes from 8-13 to 6-11, and mid6 keeps only those, so bytes 12-15 end up zero.
    const __m128i low6 = _mm_set_epi32(0, 0, 0x0000FFFF, static_cast<int>(0xFFFFFFFF));
    const __m128i mid6 =
        _mm_set_epi32(0, static_cast<int>(0xFFFFFFFF), static_cast<int>(0xFFFF0000), 0);
    return _mm_or_si128(_mm_and_si128(y, low6), _mm_and_si128(_mm_srli_si128(y, 2), mid6));
}

// 16 pixels -> 48 bytes in three full stores.
inline void store24x16(std::uint8_t* d, __m128i a, __m128i b, __m128i c, __m128i e) {
    // The byte shifts below OR neighbours together, so they rely on bytes 12-15 being zero. The
    // three stores are a's 0-11 with b's 0-3, then b's 4-11 with c's 0-7, then c's 8-11 with all
    // of e.
    a = squeeze24(a);
    b = squeeze24(b);
    c = squeeze24(c);
    e = squeeze24(e);
    store(d, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    store(d + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    store(d + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
}

// Writes exactly 12 bytes, 8 then 4, so a line's last four pixels never spill past its end as a
// 16-byte store would.
inline void store24x4(std::uint8_t* d, __m128i a) {
    a = squeeze24(a);
    store_half(d, a);
    store_word(d + 8, _mm_srli_si128(a, 8));
}

// ---------------------------------------------------------------------------------------
// 8-bit sources: lookups in the per-call table, gathered into registers for wide stores.
// ---------------------------------------------------------------------------------------

inline __m128i lookup4(const std::uint32_t* lut, const std::uint8_t* s) {
    // Source bytes index the table directly, so it needs 256 entries.
    return _mm_setr_epi32(static_cast<int>(lut[s[0]]), static_cast<int>(lut[s[1]]),
                          static_cast<int>(lut[s[2]]), static_cast<int>(lut[s[3]]));
}

// Table entries hold the 16-bit pixel in their low half.
inline __m128i lookup8_16(const std::uint32_t* lut, const std::uint8_t* s) {
    // The OR needs each entry's high half clear. Entries 0x1234 for s[0] and 0xABCD for s[1] give
    // lane 0xABCD1234, which stores s[0]'s pixel first.
    return _mm_setr_epi32(static_cast<int>(lut[s[0]] | lut[s[1]] << 16),
                          static_cast<int>(lut[s[2]] | lut[s[3]] << 16),
                          static_cast<int>(lut[s[4]] | lut[s[5]] << 16),
                          static_cast<int>(lut[s[6]] | lut[s[7]] << 16));
}

// Each step turns 8 source bytes into 16 output bytes, and there is no four-pixel step. For width
// 13 the loop stops at x = 8 and finish converts the last five pixels.
template <int Index>
void line8_to_16bit(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const auto* lut = static_cast<const std::uint32_t*>(aux);
    std::int32_t x = 0;
    for (; x + 8 <= w; x += 8)
        store(d + 2 * x, lookup8_16(lut, s + x));
    finish(Index, d, s, x, w, 2, 1, aux);
}

template <int Index>
void line8_to_32(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const auto* lut = static_cast<const std::uint32_t*>(aux);
    std::int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        store(d + 4 * x, lookup4(lut, s + x));
        store(d + 4 * x + 16, lookup4(lut, s + x + 4));
    }
    finish(Index, d, s, x, w, 4, 1, aux);
}

// ---------------------------------------------------------------------------------------
// 16-bit sources
// ---------------------------------------------------------------------------------------

inline __m128i op16_15_rgb(__m128i p) {
    // Blue stays in bits 0-4. Shifting by one moves green from 5-10 to 4-9 and red from 11-15 to
    // 10-14, and the mask drops green's lowest bit, now at bit 4.
    return _mm_or_si128(_mm_and_si128(p, k16(0x001F)),
                        _mm_and_si128(_mm_srli_epi16(p, 1), k16(0x7FE0)));
}
inline __m128i op16_15_bgr(__m128i p) {
    // Blue moves from 0-4 to 10-14, green's top five bits move from 6-10 to 5-9, and red moves
    // from 11-15 to 0-4.
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 10), k16(0x7C00)),
                                     _mm_srli_epi16(_mm_and_si128(p, k16(0x07C0)), 1)),
                        _mm_srli_epi16(p, 11));
}
inline __m128i op16_16_bgr(__m128i p) {
    // The left shift keeps only bits 0-4, landing them at 11-15, and the right shift brings 11-15
    // down, so red and blue exchange while green stays put.
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(p, 11), _mm_and_si128(p, k16(0x07E0))),
                        _mm_srli_epi16(p, 11));
}

// For width 23 there is one 16-pixel step, one 4-pixel step to x = 20, and three pixels left for
// finish.
template <__m128i (*Op)(__m128i), int Index>
void line16_lanes(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    std::int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        store(d + 2 * x, Op(load(s + 2 * x)));
        store(d + 2 * x + 16, Op(load(s + 2 * x + 16)));
    }
    for (; x + 4 <= w; x += 4)
        store_half(d + 2 * x, Op(load_half(s + 2 * x)));
    finish(Index, d, s, x, w, 2, 2, aux);
}

// Interleaving puts lo in each pixel's low 16 bits and hi in its high 16. load_half fills only the
// low four lanes, which are all the narrow step's unpacklo reads.
template <void (*Expand)(__m128i, __m128i*, __m128i*), int Index>
void line16_to_32(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    std::int32_t x = 0;
    __m128i lo, hi;
    for (; x + 8 <= w; x += 8) {
        Expand(load(s + 2 * x), &lo, &hi);
        store(d + 4 * x, _mm_unpacklo_epi16(lo, hi));
        store(d + 4 * x + 16, _mm_unpackhi_epi16(lo, hi));
    }
    for (; x + 4 <= w; x += 4) {
        Expand(load_half(s + 2 * x), &lo, &hi);
        store(d + 4 * x, _mm_unpacklo_epi16(lo, hi));
    }
    finish(Index, d, s, x, w, 4, 2, aux);
}

// hi's high byte is zero, so each interleaved pixel carries its colour in bytes 0-2, the layout
// squeeze24 expects.
template <void (*Expand)(__m128i, __m128i*, __m128i*), int Index>
void line16_to_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    std::int32_t x = 0;
    __m128i lo, hi, lo2, hi2;
    for (; x + 16 <= w; x += 16) {
        Expand(load(s + 2 * x), &lo, &hi);
        Expand(load(s + 2 * x + 16), &lo2, &hi2);
        store24x16(d + 3 * x, _mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi),
                   _mm_unpacklo_epi16(lo2, hi2), _mm_unpackhi_epi16(lo2, hi2));
    }
    for (; x + 4 <= w; x += 4) {
        Expand(load_half(s + 2 * x), &lo, &hi);
        store24x4(d + 3 * x, _mm_unpacklo_epi16(lo, hi));
    }
    finish(Index, d, s, x, w, 3, 2, aux);
}

// ---------------------------------------------------------------------------------------
// 32-bit sources
// ---------------------------------------------------------------------------------------

// To 15/16 bits, per 32-bit lane: one multiply-add moves the kept top bits of blue (low 16
// bits of the pixel) and red (high 16 bits) into place, green's top bits already are, and
// all three sit `shift` bits above the result, so one shift finishes the pixel.
struct Pack16 {
    // 0xF800 keeps the source's bits 11-15 as green; 0xFC00 keeps bits 10-15.
    std::uint32_t green_mask;
    short blue_mul, red_mul;
    int shift;
};
constexpr Pack16 PACK_15_RGB{0xF800, 8, 0x2000, 6};  // red 16-20, green 11-15, blue 6-10
constexpr Pack16 PACK_15_BGR{0xF800, 0x2000, 8, 6};  // blue 16-20, green 11-15, red 6-10
constexpr Pack16 PACK_16_RGB{0xFC00, 4, 0x2000, 5};  // red 16-20, green 10-15, blue 5-9
constexpr Pack16 PACK_16_BGR{0xFC00, 0x2000, 4, 5};  // blue 16-20, green 10-15, red 5-9

template <const Pack16& P>
inline __m128i to16(__m128i c) {
    // The mask keeps the top five bits of bytes 0 and 2, and madd multiplies each 16-bit half by
    // its factor and adds the two. For PACK_15_RGB, blue at 3-7 times 8 lands at 6-10, and red at
    // 19-23 times 0x2000 lands at 16-20. With green at 11-15, the shift by 6 leaves red at 10-14,
    // green at 5-9 and blue at 0-4.
    const __m128i rb =
        _mm_madd_epi16(_mm_and_si128(c, k32(0x00F800F8)),
                       _mm_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(P.red_mul) << 16 |
                                                       static_cast<std::uint16_t>(P.blue_mul))));
    __m128i v = _mm_or_si128(rb, _mm_and_si128(c, k32(P.green_mask)));
    // 16-bit results do not fit a signed pack: bias them by -0x8000 and flip bit 15 back
    // after packing.
    if constexpr (P.green_mask == 0xFC00)
        v = _mm_sub_epi32(v, k32(0x8000u << P.shift));
    // A 16-bit result can reach 0xFFFF, above the signed pack's limit of 0x7FFF. With the bias it
    // arrives here as 0x7FFF, packs intact, and unbias restores 0xFFFF. 15-bit results peak at
    // 0x7FFF and need no bias.
    return _mm_srai_epi32(v, P.shift);
}

template <const Pack16& P>
inline __m128i unbias(__m128i v) {
    // This is the same test as in to16, so a biased value is always unbiased.
    if constexpr (P.green_mask == 0xFC00)
        return _mm_xor_si128(v, k16(0x8000));
    return v;
}

template <const Pack16& P>
inline __m128i pack8(const std::uint8_t* s) {
    return unbias<P>(_mm_packs_epi32(to16<P>(load(s)), to16<P>(load(s + 16))));
}

// The narrow step packs a register with itself and stores only its low eight bytes, which hold
// four pixels.
template <const Pack16& P, int Index>
void line32_to_16bit(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    std::int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        store(d + 2 * x, pack8<P>(s + 4 * x));
        store(d + 2 * x + 16, pack8<P>(s + 4 * x + 32));
    }
    for (; x + 4 <= w; x += 4) {
        const __m128i v = to16<P>(load(s + 4 * x));
        store_half(d + 2 * x, unbias<P>(_mm_packs_epi32(v, v)));
    }
    finish(Index, d, s, x, w, 2, 4, aux);
}

inline __m128i same(__m128i c) {
    return c;
}
inline __m128i swap_rb(__m128i c) {
    // Byte 2 moves to byte 0, and byte 1 stays. The left shift puts byte 0 in byte 2 and byte 1 in
    // byte 3, so the top byte repeats the source's byte 1 instead of keeping byte 3.
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 16), k32(0xFF)),
                                     _mm_and_si128(c, k32(0xFF00))),
                        _mm_slli_epi32(c, 16));
}
inline __m128i alpha_clear(__m128i c) {
    return _mm_and_si128(c, k32(0x00FFFFFF));
}

// Px must leave the colour in bytes 0-2; squeeze24 drops byte 3, which is why same can pass pixels
// through unchanged.
template <__m128i (*Px)(__m128i), int Index>
void line32_to_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    std::int32_t x = 0;
    for (; x + 16 <= w; x += 16)
        store24x16(d + 3 * x, Px(load(s + 4 * x)), Px(load(s + 4 * x + 16)),
                   Px(load(s + 4 * x + 32)), Px(load(s + 4 * x + 48)));
    for (; x + 4 <= w; x += 4)
        store24x4(d + 3 * x, Px(load(s + 4 * x)));
    finish(Index, d, s, x, w, 3, 4, aux);
}

template <__m128i (*Px)(__m128i), int Index>
void line32_to_32(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    std::int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        store(d + 4 * x, Px(load(s + 4 * x)));
        store(d + 4 * x + 16, Px(load(s + 4 * x + 16)));
    }
    for (; x + 4 <= w; x += 4)
        store(d + 4 * x, Px(load(s + 4 * x)));
    finish(Index, d, s, x, w, 4, 4, aux);
}

// A cell's index is its form set's base plus the cell number, the index finish looks up in
// plain_lines.by_cell.
constexpr int B = FORMS_BGR;
constexpr int R = FORMS_RGB;

// Each entry's template Index equals its .cell, so the leftover pixels of a line go to the plain
// form of that same cell.
constexpr CellLine SSE2_LINES[] = {
    // BGR; 8->24 has none: the plain form is faster than SSE2 shifts
    {.cell = B + CELL_8_TO_15, .line = line8_to_16bit<B + CELL_8_TO_15>},
    {.cell = B + CELL_8_TO_16, .line = line8_to_16bit<B + CELL_8_TO_16>},
    {.cell = B + CELL_8_TO_32, .line = line8_to_32<B + CELL_8_TO_32>},
    {.cell = B + CELL_16_TO_15, .line = line16_lanes<op16_15_bgr, B + CELL_16_TO_15>},
    {.cell = B + CELL_16_TO_16, .line = line16_lanes<op16_16_bgr, B + CELL_16_TO_16>},
    {.cell = B + CELL_16_TO_24, .line = line16_to_24<expand_bgr, B + CELL_16_TO_24>},
    {.cell = B + CELL_16_TO_32, .line = line16_to_32<expand_bgr, B + CELL_16_TO_32>},
    {.cell = B + CELL_32_TO_15, .line = line32_to_16bit<PACK_15_BGR, B + CELL_32_TO_15>},
    {.cell = B + CELL_32_TO_16, .line = line32_to_16bit<PACK_16_BGR, B + CELL_32_TO_16>},
    {.cell = B + CELL_32_TO_24, .line = line32_to_24<swap_rb, B + CELL_32_TO_24>},
    {.cell = B + CELL_32_TO_32, .line = line32_to_32<swap_rb, B + CELL_32_TO_32>},
    // RGB; 8->24 as above, and 16->16 and 32->32 are copy_lines in every set
    {.cell = R + CELL_8_TO_15, .line = line8_to_16bit<R + CELL_8_TO_15>},
    {.cell = R + CELL_8_TO_16, .line = line8_to_16bit<R + CELL_8_TO_16>},
    {.cell = R + CELL_8_TO_32, .line = line8_to_32<R + CELL_8_TO_32>},
    {.cell = R + CELL_16_TO_15, .line = line16_lanes<op16_15_rgb, R + CELL_16_TO_15>},
    {.cell = R + CELL_16_TO_24, .line = line16_to_24<expand_rgb, R + CELL_16_TO_24>},
    {.cell = R + CELL_16_TO_32, .line = line16_to_32<expand_rgb, R + CELL_16_TO_32>},
    {.cell = R + CELL_32_TO_15, .line = line32_to_16bit<PACK_15_RGB, R + CELL_32_TO_15>},
    {.cell = R + CELL_32_TO_16, .line = line32_to_16bit<PACK_16_RGB, R + CELL_32_TO_16>},
    {.cell = R + CELL_32_TO_24, .line = line32_to_24<same, R + CELL_32_TO_24>},
};
static_assert(cells_valid(SSE2_LINES));

}  // namespace

// constinit makes this view ready at constant initialisation, before any dynamic initialiser reads
// it.
constinit const std::span<const CellLine> sse2_lines{SSE2_LINES};

void alpha_clear_line_sse2(std::uint8_t* dest, const std::uint8_t* src, std::int32_t width,
                           const void* aux) {
    // Index -1 makes finish hand the leftover pixels to alpha_clear_line_plain.
    line32_to_32<alpha_clear, -1>(dest, src, width, aux);
}

}  // namespace zn
