// Pixel-format converters, AVX-512 VBMI forms: 8-bit sources looked up 64 pixels at a time
// by byte permutes, the 256-entry table split into byte planes. No gathers, no plain tail:
// the last pixels of a line go through the same code under a mask.
#include <cstring>

#include "gfx/drivers/converters.h"

#if defined(__AVX512VBMI__) && defined(__AVX512BW__)
#include <immintrin.h>
#endif

namespace zn {

// Everything here keeps internal linkage: this file is compiled for AVX-512, and an inline
// function shared with the rest of the program could be taken from here by the linker.
namespace {

#if defined(__AVX512VBMI__) && defined(__AVX512BW__)

// The masked forms throughout: GCC 12's unmasked ones start from an "undefined" register
// that -Wuninitialized reports.
constexpr __mmask16 ALL16 = 0xFFFF;
constexpr __mmask64 ALL64 = ~__mmask64{0};

// The per-call table as four planes of 256 bytes, plane j holding byte j of every entry.
struct Planes {
    __m512i t[4][4];  // [plane][quarter of the 256 entries]
};

// Split the table the cell's own setup built, in storage (1 KB, 64-byte aligned).
const void* split_planes(std::uint32_t* storage, const void* table) {
    alignas(64) std::uint8_t planes[4][256];
    const auto* lut = static_cast<const std::uint32_t*>(table);
    for (int i = 0; i < 256; i += 16) {
        const __m512i v = _mm512_loadu_si512(lut + i);
        for (int j = 0; j < 4; ++j)
            _mm_store_si128(
                reinterpret_cast<__m128i*>(&planes[j][i]),
                _mm512_maskz_cvtepi32_epi8(ALL16, _mm512_maskz_srli_epi32(ALL16, v, 8 * j)));
    }
    std::memcpy(storage, planes, sizeof planes);
    return storage;
}

template <ConvertSetupFn Table>
const void* setup_planes(std::uint32_t* storage) {
    return split_planes(storage, Table(storage));
}

inline Planes load_planes(const void* aux, int count) {
    Planes p;
    const auto* bytes = static_cast<const std::uint8_t*>(aux);
    for (int j = 0; j < count; ++j)
        for (int q = 0; q < 4; ++q)
            p.t[j][q] = _mm512_load_si512(bytes + 256 * j + 64 * q);
    return p;
}

// 64 lookups in one plane: bits 0-6 pick among 128 entries of each half, bit 7 the half.
inline __m512i lookup(const __m512i* t, __m512i idx) {
    const __m512i lo = _mm512_permutex2var_epi8(t[0], idx, t[1]);
    const __m512i hi = _mm512_permutex2var_epi8(t[2], idx, t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), lo, hi);
}

inline std::uint64_t first_bits(std::int32_t n) {
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// The byte unpacks work inside 128-bit lanes; the indices are put in the order that makes
// the unpacked results come out in pixel order. Position 16k + 4m + j holds pixel
// 16m + 4k + j for 32-bit output, position 16k + 8m + j pixel 32m + 8k + j for 16-bit.
struct Bytes64 {
    alignas(64) std::uint8_t b[64];
};

template <int Group>
constexpr Bytes64 lane_order() {
    Bytes64 order{};
    for (int k = 0; k < 4; ++k)
        for (int m = 0; m < 16 / Group; ++m)
            for (int j = 0; j < Group; ++j)
                order.b[16 * k + Group * m + j] =
                    static_cast<std::uint8_t>(4 * Group * m + Group * k + j);
    return order;
}
constexpr Bytes64 ORDER32 = lane_order<4>();
constexpr Bytes64 ORDER16 = lane_order<8>();

inline __m512i load64(const Bytes64& v) {
    return _mm512_load_si512(v.b);
}

// ---------------------------------------------------------------------------------------
// 8 -> 32: four planes, 256 bytes out per 64 pixels
// ---------------------------------------------------------------------------------------

// The top plane is all zero in the RGB table and in most palettes: then it is not looked
// up, a third fewer permutes.
template <bool TopPlane>
void convert8_to_32(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const Planes& p) {
    const __m512i order = load64(ORDER32);
    for (std::int32_t x = 0; x < w; x += 64, s += 64, d += 256) {
        const std::uint64_t m = first_bits(w - x);
        const __m512i idx =
            _mm512_maskz_permutexvar_epi8(ALL64, order, _mm512_maskz_loadu_epi8(m, s));
        const __m512i b0 = lookup(p.t[0], idx), b1 = lookup(p.t[1], idx);
        const __m512i b2 = lookup(p.t[2], idx);
        const __m512i b3 = TopPlane ? lookup(p.t[3], idx) : _mm512_setzero_si512();
        const __m512i lo01 = _mm512_unpacklo_epi8(b0, b1), hi01 = _mm512_unpackhi_epi8(b0, b1);
        const __m512i lo23 = _mm512_unpacklo_epi8(b2, b3), hi23 = _mm512_unpackhi_epi8(b2, b3);
        const __m512i out[4] = {
            _mm512_unpacklo_epi16(lo01, lo23), _mm512_unpackhi_epi16(lo01, lo23),
            _mm512_unpacklo_epi16(hi01, hi23), _mm512_unpackhi_epi16(hi01, hi23)};
        if (w - x >= 64) {
            for (int i = 0; i < 4; ++i)
                _mm512_storeu_si512(d + 64 * i, out[i]);
        } else {
            for (int i = 0; i < 4; ++i)
                _mm512_mask_storeu_epi32(d + 64 * i, static_cast<__mmask16>(m >> (16 * i)), out[i]);
        }
    }
}

void line8_to_32(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const Planes p = load_planes(aux, 4);
    const __m512i top = _mm512_or_si512(_mm512_or_si512(p.t[3][0], p.t[3][1]),
                                        _mm512_or_si512(p.t[3][2], p.t[3][3]));
    if (_mm512_test_epi8_mask(top, top) != 0) {
        convert8_to_32<true>(d, s, w, p);
    } else {
        convert8_to_32<false>(d, s, w, p);
    }
}

// ---------------------------------------------------------------------------------------
// 8 -> 15 and 16: the low two planes, 128 bytes out per 64 pixels
// ---------------------------------------------------------------------------------------

void line8_to_16bit(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const Planes p = load_planes(aux, 2);
    const __m512i order = load64(ORDER16);
    for (std::int32_t x = 0; x < w; x += 64, s += 64, d += 128) {
        const std::uint64_t m = first_bits(w - x);
        const __m512i idx =
            _mm512_maskz_permutexvar_epi8(ALL64, order, _mm512_maskz_loadu_epi8(m, s));
        const __m512i b0 = lookup(p.t[0], idx), b1 = lookup(p.t[1], idx);
        const __m512i lo = _mm512_unpacklo_epi8(b0, b1), hi = _mm512_unpackhi_epi8(b0, b1);
        if (w - x >= 64) {
            _mm512_storeu_si512(d, lo);
            _mm512_storeu_si512(d + 64, hi);
        } else {
            _mm512_mask_storeu_epi16(d, static_cast<__mmask32>(m), lo);
            _mm512_mask_storeu_epi16(d + 64, static_cast<__mmask32>(m >> 32), hi);
        }
    }
}

// ---------------------------------------------------------------------------------------
// 8 -> 24: three planes, 192 bytes out per 64 pixels; each 64-byte part of the output
// takes its bytes of planes 0 and 1 in one two-source permute and those of plane 2 in a
// masked one.
// ---------------------------------------------------------------------------------------

// Per part: where each byte comes from in planes 0 and 1 (64 + i for plane 1), where in
// plane 2, and which bytes are plane 2's.
struct Pack24 {
    Bytes64 from01[3];
    Bytes64 from2[3];
    std::uint64_t plane2[3];
};

constexpr Pack24 make_pack24() {
    Pack24 k{};
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < 64; ++i) {
            const int n = 64 * part + i, pixel = n / 3, plane = n % 3;
            k.from01[part].b[i] = static_cast<std::uint8_t>(plane == 1 ? 64 + pixel : pixel);
            k.from2[part].b[i] = static_cast<std::uint8_t>(pixel);
            if (plane == 2)
                k.plane2[part] |= std::uint64_t{1} << i;
        }
    }
    return k;
}
constexpr Pack24 PACK24 = make_pack24();

void line8_to_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const Planes p = load_planes(aux, 3);
    for (std::int32_t x = 0; x < w; x += 64, s += 64, d += 192) {
        const std::int32_t n = w - x;
        const __m512i idx = _mm512_maskz_loadu_epi8(first_bits(n), s);
        const __m512i b0 = lookup(p.t[0], idx), b1 = lookup(p.t[1], idx);
        const __m512i b2 = lookup(p.t[2], idx);
        for (int part = 0; part < 3; ++part) {
            const __m512i v = _mm512_mask_permutexvar_epi8(
                _mm512_permutex2var_epi8(b0, load64(PACK24.from01[part]), b1), PACK24.plane2[part],
                load64(PACK24.from2[part]), b2);
            if (n >= 64)
                _mm512_storeu_si512(d + 64 * part, v);
            else if (3 * n > 64 * part)
                _mm512_mask_storeu_epi8(d + 64 * part, first_bits(3 * n - 64 * part), v);
        }
    }
}

constexpr int B = FORMS_BGR;
constexpr int R = FORMS_RGB;

constexpr CellLine VBMI_LINES[] = {
    // BGR
    {.cell = B + CELL_8_TO_15, .line = line8_to_16bit, .setup = setup_planes<setup_lut15_bgr>},
    {.cell = B + CELL_8_TO_16, .line = line8_to_16bit, .setup = setup_planes<setup_lut16_bgr>},
    {.cell = B + CELL_8_TO_24, .line = line8_to_24, .setup = setup_planes<setup_lut24_bgr>},
    {.cell = B + CELL_8_TO_32, .line = line8_to_32, .setup = setup_planes<setup_palette>},
    // RGB
    {.cell = R + CELL_8_TO_15, .line = line8_to_16bit, .setup = setup_planes<setup_lut15_rgb>},
    {.cell = R + CELL_8_TO_16, .line = line8_to_16bit, .setup = setup_planes<setup_lut16_rgb>},
    {.cell = R + CELL_8_TO_24, .line = line8_to_24, .setup = setup_planes<setup_lut24_rgb>},
    {.cell = R + CELL_8_TO_32, .line = line8_to_32, .setup = setup_planes<setup_lut32_rgb>},
};
static_assert(cells_valid(VBMI_LINES));

#else
// A compiler without these flags builds no forms: the set lends every cell from AVX2.
constexpr std::span<const CellLine> VBMI_LINES{};
#endif

}  // namespace

constinit const std::span<const CellLine> avx512vbmi_lines{VBMI_LINES};

}  // namespace zn
