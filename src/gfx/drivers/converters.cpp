// Pixel-format converters: the plain form of every cell, the shared line walk, the table of
// 48 and select_converter. The vector forms live in converters_sse2/ssse3/avx2.cpp.
#include "gfx/core/mode_set.h"
#include "gfx/core/pixel_routines.h"
#include "gfx/drivers/converters.h"

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "gfx/simd/cpu_features.h"

namespace zn {

static_assert(std::endian::native == std::endian::little, "pixels are stored little-endian");

namespace {

// Destination pitches and source lines carry no alignment promise, so every access of more
// than a byte goes through memcpy (one move after optimisation, no undefined behaviour).
inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}
inline void store16(std::uint8_t* p, std::uint32_t v) {
    const auto w = static_cast<std::uint16_t>(v);
    std::memcpy(p, &w, 2);
}
inline void store24(std::uint8_t* p, std::uint32_t v) {
    store16(p, v);
    p[2] = static_cast<std::uint8_t>(v >> 16);
}

// Four pixels whose three significant bytes are in memory order -> 12 bytes.
inline void store24x4(std::uint8_t* d, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                      std::uint32_t e) {
    store32(d, (a & 0xFFFFFF) | b << 24);
    store32(d + 4, (b >> 8 & 0xFFFF) | c << 16);
    store32(d + 8, (c >> 16 & 0xFF) | e << 8);
}

// Components of a palette entry 0x00BBGGRR and of a 32-bit pixel 0xAARRGGBB.
inline std::uint32_t pal_r(std::uint32_t e) {
    return e & 0xFF;
}
inline std::uint32_t pal_g(std::uint32_t e) {
    return e >> 8 & 0xFF;
}
inline std::uint32_t pal_b(std::uint32_t e) {
    return e >> 16 & 0xFF;
}

inline std::uint32_t pack15(std::uint32_t hi, std::uint32_t g, std::uint32_t lo) {
    return (hi >> 3) << 10 | (g >> 3) << 5 | lo >> 3;
}
inline std::uint32_t pack16(std::uint32_t hi, std::uint32_t g, std::uint32_t lo) {
    return (hi >> 3) << 11 | (g >> 2) << 5 | lo >> 3;
}

// 32-bit source pixel -> display pixel, per cell and order.
inline std::uint32_t px32_15_rgb(std::uint32_t c) {
    return (c >> 9 & 0x7C00) | (c >> 6 & 0x03E0) | (c >> 3 & 0x001F);
}
inline std::uint32_t px32_15_bgr(std::uint32_t c) {
    return (c << 7 & 0x7C00) | (c >> 6 & 0x03E0) | (c >> 19 & 0x001F);
}
inline std::uint32_t px32_16_rgb(std::uint32_t c) {
    return (c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F);
}
inline std::uint32_t px32_16_bgr(std::uint32_t c) {
    return (c << 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 19 & 0x001F);
}
inline std::uint32_t px32_swap(std::uint32_t c) {
    return (c >> 16 & 0xFF) | (c & 0xFF00) | c << 16;
}
inline std::uint32_t px32_24_bgr(std::uint32_t c) {
    return (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
}

// ---------------------------------------------------------------------------------------
// 8-bit sources: per-pixel lookups in the table the setup built from the palette.
// ---------------------------------------------------------------------------------------

// 15- and 16-bit destinations: two pixels per 32-bit store, then the odd last one.
void line8_to_16bit(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const auto* lut = static_cast<const std::uint32_t*>(aux);
    std::int32_t x = 0;
    for (; x + 2 <= w; x += 2, d += 4)
        store32(d, lut[s[x]] | lut[s[x + 1]] << 16);
    if (x < w)
        store16(d, lut[s[x]]);
}

void line8_to_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const auto* lut = static_cast<const std::uint32_t*>(aux);
    std::int32_t x = 0;
    for (; x + 4 <= w; x += 4, d += 12)
        store24x4(d, lut[s[x]], lut[s[x + 1]], lut[s[x + 2]], lut[s[x + 3]]);
    for (; x < w; ++x, d += 3)
        store24(d, lut[s[x]]);
}

void line8_to_32(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const auto* lut = static_cast<const std::uint32_t*>(aux);
    for (std::int32_t x = 0; x < w; ++x, d += 4)
        store32(d, lut[s[x]]);
}

// ---------------------------------------------------------------------------------------
// 16-bit sources (5-6-5). Two pixels ride in one 32-bit word where the rule allows it.
// ---------------------------------------------------------------------------------------

inline std::uint32_t pair16_15_rgb(std::uint32_t v) {
    return (v & 0x001F001F) | (v >> 1 & 0x7FE07FE0);
}
inline std::uint32_t pair16_15_bgr(std::uint32_t v) {
    return (v & 0x001F001F) << 10 | (v & 0x07C007C0) >> 1 | (v >> 11 & 0x001F001F);
}
inline std::uint32_t pair16_16_bgr(std::uint32_t v) {
    return (v & 0x001F001F) << 11 | (v & 0x07E007E0) | (v >> 11 & 0x001F001F);
}

template <std::uint32_t (*Pair)(std::uint32_t)>
void line16_pairs(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void*) {
    std::int32_t x = 0;
    for (; x + 2 <= w; x += 2)
        store32(d + 2 * x, Pair(load32(s + 2 * x)));
    if (x < w)
        store16(d + 2 * x, Pair(load16(s + 2 * x)));
}

inline std::uint32_t expand(const std::uint32_t* t, std::uint32_t p) {
    return t[p & 0xFF] | t[256 + (p >> 8 & 0xFF)];
}

// Four pixels (8 source bytes) -> 12 bytes, then a pair and a single, in the same byte order.
void line16_to_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const auto* t = static_cast<const std::uint32_t*>(aux);
    std::int32_t x = 0;
    for (; x + 4 <= w; x += 4, s += 8, d += 12) {
        const std::uint32_t p01 = load32(s), p23 = load32(s + 4);
        store24x4(d, expand(t, p01 & 0xFFFF), expand(t, p01 >> 16), expand(t, p23 & 0xFFFF),
                  expand(t, p23 >> 16));
    }
    if (x + 2 <= w) {
        const std::uint32_t p01 = load32(s);
        const std::uint32_t a = expand(t, p01 & 0xFFFF), b = expand(t, p01 >> 16);
        store32(d, (a & 0xFFFFFF) | b << 24);
        store16(d + 4, b >> 8);
        x += 2, s += 4, d += 6;
    }
    if (x < w)
        store24(d, expand(t, load16(s)));
}

void line16_to_32(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void* aux) {
    const auto* t = static_cast<const std::uint32_t*>(aux);
    for (std::int32_t x = 0; x < w; ++x)
        store32(d + 4 * x, expand(t, load16(s + 2 * x)));
}

// ---------------------------------------------------------------------------------------
// 32-bit sources
// ---------------------------------------------------------------------------------------

template <std::uint32_t (*Px)(std::uint32_t)>
void line32_to_16bit(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void*) {
    std::int32_t x = 0;
    for (; x + 2 <= w; x += 2)
        store32(d + 2 * x, Px(load32(s + 4 * x)) | Px(load32(s + 4 * x + 4)) << 16);
    if (x < w)
        store16(d + 2 * x, Px(load32(s + 4 * x)));
}

template <std::uint32_t (*Px)(std::uint32_t)>
void line32_to_24(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void*) {
    std::int32_t x = 0;
    for (; x + 4 <= w; x += 4, s += 16, d += 12)
        store24x4(d, Px(load32(s)), Px(load32(s + 4)), Px(load32(s + 8)), Px(load32(s + 12)));
    for (; x < w; ++x, s += 4, d += 3)
        store24(d, Px(load32(s)));
}

inline std::uint32_t px_same(std::uint32_t c) {
    return c;
}

template <std::uint32_t (*Px)(std::uint32_t)>
void line32_to_32(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void*) {
    for (std::int32_t x = 0; x < w; ++x)
        store32(d + 4 * x, Px(load32(s + 4 * x)));
}

inline std::uint32_t px_alpha_clear(std::uint32_t c) {
    return c & 0x00FFFFFF;
}

// ---------------------------------------------------------------------------------------
// Copies: copy_lines moves pitch bytes per line with the copy-bytes routine; the plain
// 16->16 and 32->32 line forms exist for the vector files' tails.
// ---------------------------------------------------------------------------------------

const void* setup_pitch(std::uint32_t* storage) {
    storage[0] = static_cast<std::uint32_t>(screen_mode()->pitch);
    return storage;
}

void copy_line_bytes(std::uint8_t* d, const std::uint8_t* s, std::int32_t, const void* aux) {
    pixel_routines.copy_bytes(d, s, *static_cast<const std::uint32_t*>(aux));
}

template <int Bytes>
void copy_line(std::uint8_t* d, const std::uint8_t* s, std::int32_t w, const void*) {
    if (w > 0)
        std::memcpy(d, s, static_cast<std::size_t>(w) * Bytes);
}

// ---------------------------------------------------------------------------------------
// The plain set and the setups, by cell
// ---------------------------------------------------------------------------------------

constexpr LineTable lines_by_cell(std::span<const CellLine> forms) {
    LineTable table{};
    for (const CellLine& f : forms) {
        table.by_cell[f.cell] = f.line;
        table.setup_by_cell[f.cell] = f.setup;
    }
    return table;
}

constexpr int B = FORMS_BGR;
constexpr int R = FORMS_RGB;

constexpr CellLine PLAIN_LINES[] = {
    // BGR
    {.cell = B + CELL_8_TO_15, .line = line8_to_16bit},
    {.cell = B + CELL_8_TO_16, .line = line8_to_16bit},
    {.cell = B + CELL_8_TO_24, .line = line8_to_24},
    {.cell = B + CELL_8_TO_32, .line = line8_to_32},
    {.cell = B + CELL_16_TO_15, .line = line16_pairs<pair16_15_bgr>},
    {.cell = B + CELL_16_TO_16, .line = line16_pairs<pair16_16_bgr>},
    {.cell = B + CELL_16_TO_24, .line = line16_to_24},
    {.cell = B + CELL_16_TO_32, .line = line16_to_32},
    {.cell = B + CELL_32_TO_15, .line = line32_to_16bit<px32_15_bgr>},
    {.cell = B + CELL_32_TO_16, .line = line32_to_16bit<px32_16_bgr>},
    {.cell = B + CELL_32_TO_24, .line = line32_to_24<px32_24_bgr>},
    {.cell = B + CELL_32_TO_32, .line = line32_to_32<px32_swap>},
    // RGB
    {.cell = R + CELL_8_TO_15, .line = line8_to_16bit},
    {.cell = R + CELL_8_TO_16, .line = line8_to_16bit},
    {.cell = R + CELL_8_TO_24, .line = line8_to_24},
    {.cell = R + CELL_8_TO_32, .line = line8_to_32},
    {.cell = R + CELL_16_TO_15, .line = line16_pairs<pair16_15_rgb>},
    {.cell = R + CELL_16_TO_16, .line = copy_line<2>},
    {.cell = R + CELL_16_TO_24, .line = line16_to_24},
    {.cell = R + CELL_16_TO_32, .line = line16_to_32},
    {.cell = R + CELL_32_TO_15, .line = line32_to_16bit<px32_15_rgb>},
    {.cell = R + CELL_32_TO_16, .line = line32_to_16bit<px32_16_rgb>},
    {.cell = R + CELL_32_TO_24, .line = line32_to_24<px_same>},
    {.cell = R + CELL_32_TO_32, .line = copy_line<4>},
};
static_assert(cells_valid(PLAIN_LINES) && std::size(PLAIN_LINES) == FORMS_CELLS,
              "the plain set has a form for every cell");

// The setup each cell's walk uses, whichever set's line runs; cells not listed need none.
struct CellSetup {
    int cell;
    ConvertSetupFn setup;
};
struct LineSetups {
    ConvertSetupFn by_cell[FORMS_CELLS];
};
constexpr CellSetup LINE_SETUPS[] = {
    {.cell = B + CELL_8_TO_15, .setup = setup_lut15_bgr},
    {.cell = B + CELL_8_TO_16, .setup = setup_lut16_bgr},
    {.cell = B + CELL_8_TO_24, .setup = setup_lut24_bgr},
    {.cell = B + CELL_8_TO_32, .setup = setup_palette},
    {.cell = B + CELL_16_TO_24, .setup = setup_expand},
    {.cell = B + CELL_16_TO_32, .setup = setup_expand},
    {.cell = R + CELL_8_TO_15, .setup = setup_lut15_rgb},
    {.cell = R + CELL_8_TO_16, .setup = setup_lut16_rgb},
    {.cell = R + CELL_8_TO_24, .setup = setup_lut24_rgb},
    {.cell = R + CELL_8_TO_32, .setup = setup_lut32_rgb},
    {.cell = R + CELL_16_TO_24, .setup = setup_expand},
    {.cell = R + CELL_16_TO_32, .setup = setup_expand},
};

constexpr LineSetups setups_by_cell() {
    LineSetups table{};
    for (const CellSetup& s : LINE_SETUPS)
        table.by_cell[s.cell] = s.setup;
    return table;
}
constexpr LineSetups line_setups = setups_by_cell();

// ---------------------------------------------------------------------------------------
// Choosing among the forms
// ---------------------------------------------------------------------------------------

constexpr int ISA_COUNT = CONVERTER_ISA_COUNT;

ConverterIsa best_isa(const CpuFeatures& f) {
    return f.avx512vbmi ? ConverterIsa::avx512vbmi
           : f.avx2     ? ConverterIsa::avx2
           : f.ssse3    ? ConverterIsa::ssse3
           : f.sse2     ? ConverterIsa::sse2
                        : ConverterIsa::plain;
}

using FormArray = std::array<Converter, FORMS_CELLS>;

// Every set's own lines by cell, and its converters with the cells it lacks lent from the
// set below it, built once.
struct FormSets {
    LineTable own[ISA_COUNT];
    FormArray sets[ISA_COUNT];
};
const FormSets& form_sets();

template <int Isa, int Cell>
void run_form(std::uint8_t* dest, std::int32_t dest_pitch) {
    const LineTable& own = form_sets().own[Isa];
    const ConvertSetupFn setup = own.setup_by_cell[Cell];
    convert_dirty_lines(dest, dest_pitch, own.by_cell[Cell],
                        setup ? setup : line_setups.by_cell[Cell]);
}

template <int Isa, std::size_t... Cell>
constexpr FormArray make_forms(std::index_sequence<Cell...>) {
    return {&run_form<Isa, static_cast<int>(Cell)>...};
}

const FormSets& form_sets() {
    static const FormSets all = [] {
        FormSets s{.own = {plain_lines, lines_by_cell(sse2_lines), lines_by_cell(ssse3_lines),
                           lines_by_cell(avx2_lines), lines_by_cell(avx512vbmi_lines)},
                   .sets = {}};
        const FormArray own_forms[ISA_COUNT] = {
            make_forms<0>(std::make_index_sequence<FORMS_CELLS>()),
            make_forms<1>(std::make_index_sequence<FORMS_CELLS>()),
            make_forms<2>(std::make_index_sequence<FORMS_CELLS>()),
            make_forms<3>(std::make_index_sequence<FORMS_CELLS>()),
            make_forms<4>(std::make_index_sequence<FORMS_CELLS>()),
        };
        s.sets[0] = own_forms[0];
        // The plain 16->24 and 16->32 take their order from the expansion tables: one
        // routine serves both groups.
        s.sets[0][FORMS_RGB + CELL_16_TO_24] = s.sets[0][FORMS_BGR + CELL_16_TO_24];
        s.sets[0][FORMS_RGB + CELL_16_TO_32] = s.sets[0][FORMS_BGR + CELL_16_TO_32];
        for (int isa = 1; isa < ISA_COUNT; ++isa)
            for (int i = 0; i < FORMS_CELLS; ++i)
                s.sets[isa][i] = s.own[isa].by_cell[i] ? own_forms[isa][i] : s.sets[isa - 1][i];
        for (FormArray& set : s.sets) {
            set[FORMS_RGB + CELL_16_TO_16] = copy_lines;
            set[FORMS_RGB + CELL_32_TO_32] = copy_lines;
        }
        return s;
    }();
    return all;
}

// ---------------------------------------------------------------------------------------
// Measuring the forms of a cell
// ---------------------------------------------------------------------------------------

constexpr std::int32_t CALIBRATION_WIDTH = 512;
constexpr int CALIBRATION_ROUNDS = 5;
constexpr int CALIBRATION_LINES = 4;  // per timed round, so one reading spans ~1 µs or more

bool is_copy_cell(int cell) {
    return cell == FORMS_RGB + CELL_16_TO_16 || cell == FORMS_RGB + CELL_32_TO_32;
}

// The forms of a cell up to set `top`: the plain one and each set's own. Returns the count.
int cell_candidates(int cell, int top, int* isas) {
    int n = 0;
    for (int isa = 0; isa <= top; ++isa)
        if (isa == 0 || form_sets().own[isa].by_cell[cell])
            isas[n++] = isa;
    return n;
}

// Each candidate converts the same random line of 512 pixels; the fastest of five rounds
// counts, the candidates taking turns within a round so a busy moment hurts them alike.
// The tables the lines read hold random bytes: the time of a lookup does not depend on
// what it finds, and no mode need be open.
Converter measure_fastest(int cell, int top) {
    int isas[ISA_COUNT];
    const int n = cell_candidates(cell, top, isas);
    if (n == 1)
        return form_sets().sets[0][cell];
    struct Scratch {
        alignas(64) std::uint8_t src[CALIBRATION_WIDTH * 4];
        alignas(64) std::uint8_t dest[CALIBRATION_WIDTH * 4];
        alignas(64) std::uint32_t aux[512];
    };
    static_assert(sizeof(Scratch::aux) >= 2 * 256 * sizeof(std::uint32_t), "expansion tables fit");
    auto scratch = std::make_unique<Scratch>();
    std::uint32_t seed = 0x9E3779B9u;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (auto& b : scratch->src)
        b = static_cast<std::uint8_t>(next() >> 24);
    for (auto& v : scratch->aux)
        v = next();

    using Clock = std::chrono::steady_clock;
    Clock::duration best[ISA_COUNT];
    for (int i = 0; i < n; ++i) {
        best[i] = Clock::duration::max();
        form_sets().own[isas[i]].by_cell[cell](scratch->dest, scratch->src, CALIBRATION_WIDTH,
                                               scratch->aux);  // warm-up
    }
    for (int round = 0; round < CALIBRATION_ROUNDS; ++round) {
        for (int i = 0; i < n; ++i) {
            const ConvertLineFn line = form_sets().own[isas[i]].by_cell[cell];
            const Clock::time_point start = Clock::now();
            for (int k = 0; k < CALIBRATION_LINES; ++k)
                line(scratch->dest, scratch->src, CALIBRATION_WIDTH, scratch->aux);
            const Clock::duration took = Clock::now() - start;
            if (took < best[i])
                best[i] = took;
        }
    }
    int fastest = 0;  // ties go to the older set
    for (int i = 1; i < n; ++i)
        if (best[i] < best[fastest])
            fastest = i;
    return form_sets().sets[isas[fastest]][cell];
}

}  // namespace

Converter fastest_form(int cell) {
    if (cell < 0 || cell >= FORMS_CELLS)
        return nullptr;
    const int top = static_cast<int>(best_isa(cpu_features()));
    if (is_copy_cell(cell))
        return copy_lines;
    // Measured once per cell and feature set. Two threads asking at once may both measure;
    // either answer is a correct form.
    static std::atomic<Converter> chosen[ISA_COUNT][FORMS_CELLS];
    std::atomic<Converter>& slot = chosen[top][cell];
    Converter form = slot.load(std::memory_order_acquire);
    if (form == nullptr) {
        form = measure_fastest(cell, top);
        slot.store(form, std::memory_order_release);
    }
    return form;
}

constexpr LineTable plain_lines = lines_by_cell(PLAIN_LINES);

// ---------------------------------------------------------------------------------------
// Setups
// ---------------------------------------------------------------------------------------

template <std::uint32_t (*Entry)(std::uint32_t)>
static const void* setup_lut(std::uint32_t* storage) {
    const std::uint32_t* palette = screen_mode()->palette;
    for (int i = 0; i < 256; ++i)
        storage[i] = Entry(palette[i]);
    return storage;
}

static std::uint32_t lut15_rgb(std::uint32_t e) {
    return pack15(pal_r(e), pal_g(e), pal_b(e));
}
static std::uint32_t lut15_bgr(std::uint32_t e) {
    return pack15(pal_b(e), pal_g(e), pal_r(e));
}
static std::uint32_t lut16_rgb(std::uint32_t e) {
    return pack16(pal_r(e), pal_g(e), pal_b(e));
}
static std::uint32_t lut16_bgr(std::uint32_t e) {
    return pack16(pal_b(e), pal_g(e), pal_r(e));
}
// RGB memory order B, G, R is the value 0x00RRGGBB; BGR order R, G, B is the entry itself.
static std::uint32_t lut24_rgb(std::uint32_t e) {
    return pal_r(e) << 16 | (e & 0xFF00) | pal_b(e);
}
static std::uint32_t lut24_bgr(std::uint32_t e) {
    return e & 0x00FFFFFF;
}

const void* setup_lut15_rgb(std::uint32_t* storage) {
    return setup_lut<lut15_rgb>(storage);
}
const void* setup_lut15_bgr(std::uint32_t* storage) {
    return setup_lut<lut15_bgr>(storage);
}
const void* setup_lut16_rgb(std::uint32_t* storage) {
    return setup_lut<lut16_rgb>(storage);
}
const void* setup_lut16_bgr(std::uint32_t* storage) {
    return setup_lut<lut16_bgr>(storage);
}
const void* setup_lut24_rgb(std::uint32_t* storage) {
    return setup_lut<lut24_rgb>(storage);
}
const void* setup_lut24_bgr(std::uint32_t* storage) {
    return setup_lut<lut24_bgr>(storage);
}
const void* setup_lut32_rgb(std::uint32_t* storage) {
    return setup_lut<lut24_rgb>(storage);
}
const void* setup_palette(std::uint32_t*) {
    return screen_mode()->palette;
}
const void* setup_expand(std::uint32_t*) {
    return conversion_block();
}

// ---------------------------------------------------------------------------------------
// The plain set
// ---------------------------------------------------------------------------------------

void alpha_clear_line_plain(std::uint8_t* dest, const std::uint8_t* src, std::int32_t width,
                            const void* aux) {
    line32_to_32<px_alpha_clear>(dest, src, width, aux);
}

// ---------------------------------------------------------------------------------------
// The walk
// ---------------------------------------------------------------------------------------

void convert_dirty_lines(std::uint8_t* dest, std::int32_t dest_pitch, ConvertLineFn line,
                         ConvertSetupFn setup) {
    const ScreenMode* sm = screen_mode();
    if (!sm || !sm->visible_buffer || !sm->dirty)
        return;
    const std::ptrdiff_t step = dest_pitch;
    const std::int32_t repeat = sm->line_repeat;
    alignas(64) std::uint32_t storage[256];
    const void* aux = nullptr;
    bool ready = false;
    for (std::int32_t y = 0; y < sm->height; ++y) {
        if (!sm->dirty[y]) {
            if (repeat > 0)
                dest += step * repeat;
            continue;
        }
        // The table is built from the palette as it is now, once per call and only when a
        // line needs it.
        if (!ready) {
            aux = setup ? setup(storage) : nullptr;
            ready = true;
        }
        const std::uint8_t* src = sm->visible_buffer + static_cast<std::ptrdiff_t>(y) * sm->pitch;
        for (std::int32_t r = 0; r < repeat; ++r, dest += step)
            line(dest, src, sm->width, aux);
    }
}

// ---------------------------------------------------------------------------------------
// Public converters and selection
// ---------------------------------------------------------------------------------------

void copy_lines(std::uint8_t* dest, std::int32_t dest_pitch) {
    const ScreenMode* sm = screen_mode();
    if (!sm || !sm->visible_buffer || !sm->dirty)
        return;
    if (sm->line_repeat != 1 || dest_pitch != sm->pitch) {
        convert_dirty_lines(dest, dest_pitch, copy_line_bytes, setup_pitch);
        return;
    }
    // Lines follow each other on both sides, so a run of dirty lines is one copy: a whole
    // dirty frame moves as fast as one block copy.
    const auto pitch = static_cast<std::size_t>(sm->pitch);
    for (std::int32_t y = 0; y < sm->height;) {
        if (!sm->dirty[y]) {
            ++y;
            continue;
        }
        std::int32_t end = y + 1;
        while (end < sm->height && sm->dirty[end])
            ++end;
        const std::size_t at = static_cast<std::size_t>(y) * pitch;
        pixel_routines.copy_bytes(dest + at, sm->visible_buffer + at,
                                  static_cast<std::size_t>(end - y) * pitch);
        y = end;
    }
}

void alpha_clear_copy(std::uint8_t* dest, std::int32_t dest_pitch) {
    // Outside the table, so its form is looked up here: once per frame, not per line.
    alpha_clear_copy_form(best_isa(cpu_features()))(dest, dest_pitch);
}

void fill_expand_tables(std::uint32_t* block, std::int32_t bgr) {
    std::uint32_t* lo = block;
    std::uint32_t* hi = block + 256;
    for (std::uint32_t i = 0; i < 256; ++i) {
        if (bgr) {
            lo[i] = (i & 0x1F) << 19 | (i & 0xE0) << 5;
            hi[i] = (i & 0x07) << 13 | (i & 0xF8);
        } else {
            lo[i] = (i & 0x1F) << 3 | (i & 0xE0) << 5;
            hi[i] = (i & 0x07) << 13 | (i & 0xF8) << 16;
        }
    }
}

bool converter_isa_supported(ConverterIsa isa) {
    return static_cast<int>(isa) <= static_cast<int>(best_isa(cpu_detected()));
}

const Converter* converter_forms(ConverterIsa isa, std::int32_t bgr) {
    if (!converter_isa_supported(isa))
        return nullptr;
    return form_sets().sets[static_cast<int>(isa)].data() + (bgr ? FORMS_BGR : FORMS_RGB);
}

Converter alpha_clear_copy_form(ConverterIsa isa) {
    if (!converter_isa_supported(isa))
        return nullptr;
    switch (isa) {
        case ConverterIsa::plain:
            return [](std::uint8_t* d, std::int32_t p) {
                convert_dirty_lines(d, p, alpha_clear_line_plain, nullptr);
            };
        case ConverterIsa::sse2:
        case ConverterIsa::ssse3:
            return [](std::uint8_t* d, std::int32_t p) {
                convert_dirty_lines(d, p, alpha_clear_line_sse2, nullptr);
            };
        case ConverterIsa::avx2:
        case ConverterIsa::avx512vbmi:
            return [](std::uint8_t* d, std::int32_t p) {
                convert_dirty_lines(d, p, alpha_clear_line_avx2, nullptr);
            };
    }
    return nullptr;
}

const Converter* converter_table() {
    using Table = std::array<Converter, CONVERTER_TABLE_SIZE>;
    // One table per set, so a test override of the features picks among them; each filled
    // at its first use, which measures every cell.
    static std::array<Table, ISA_COUNT> tables{};
    static bool filled[ISA_COUNT];
    static std::mutex filling;
    const std::lock_guard<std::mutex> hold(filling);
    const int top = static_cast<int>(best_isa(cpu_features()));
    if (!filled[top]) {
        const FormArray& plain = form_sets().sets[0];
        for (int i = 0; i < FORMS_CELLS; ++i) {
            tables[top][CONVERTER_BGR_PLAIN + i] = plain[i];  // BGR then RGB, as kept
            tables[top][CONVERTER_BGR_VECTOR + i] = fastest_form(i);
        }
        filled[top] = true;
    }
    return tables[top].data();
}

Converter select_converter(std::int32_t dest_depth, std::int32_t bgr) {
    const ScreenMode* sm = screen_mode();
    std::uint8_t* block = conversion_block();
    if (!sm || !block)
        return nullptr;
    fill_expand_tables(reinterpret_cast<std::uint32_t*>(block), bgr);

    const bool vector =
        (sm->flags & SM_MMX) && sm->line_repeat == 1 && sm->width % 4 == 0 && cpu_features().sse2;
    const int order = bgr ? FORMS_BGR : FORMS_RGB;
    // Only the cell asked for is measured.
    auto form = [&](int cell) {
        return vector ? fastest_form(order + cell) : form_sets().sets[0][order + cell];
    };

    int first;  // the source class's first cell
    switch (sm->depth) {
        case 1:
        case 2:
        case 4:
        case 8:
            if (dest_depth == 8)
                return copy_lines;
            first = CELL_8_TO_15;
            break;
        case 15:
        case 16:
            first = CELL_16_TO_15;
            break;
        case 24:
        case 32:
            first = CELL_32_TO_15;
            break;
        default:
            return nullptr;
    }
    switch (dest_depth) {
        case 15:
            return form(first);
        case 16:
            return form(first + 1);
        case 24:
            return form(first + 2);
        case 32:
            return form(first + 3);
        default:
            return nullptr;
    }
}

}  // namespace zn
