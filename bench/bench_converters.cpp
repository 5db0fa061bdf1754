// Benchmark of the pixel-format converters on a 640x480 frame with every line dirty, side by
// side with memcpy of the destination size, pixman's SRC composite and SDL2's conversions.
// zngfx-bench-libs: pixman sdl2
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx/drivers/converters.h"
#include "zn/zngfx.h"

#if ZNGFX_HAVE_PIXMAN
#include <pixman.h>
#endif
#if ZNGFX_HAVE_SDL2
#include <SDL.h>
#endif

namespace zn {
namespace {

// The frame size every benchmark in this file uses; HEIGHT is also the count of dirty-line flags
// that frame_source and bench_ours set and clear.
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

// One benchmark row: the source depth, the destination bits, whether the BGR form set is used, and
// either an index into the converter form array or one of the two negative values that form_of
// turns into a fixed routine.
struct Pair {
    const char* name;
    int src_depth;
    int dest_bits;
    int bgr;
    int cell;  // ConverterCell; -1 copy_lines, -2 alpha_clear_copy
};

// Every source depth of 8, 16 and 32 against destinations of 15, 16, 24 and 32 bits in both
// channel orders, plus a plain 8-bit copy and the 32-bit alpha clear; register_all walks this
// table in order, so each pair's results appear together.
const Pair PAIRS[] = {
    {"8->8", 8, 8, 0, -1},
    {"8->15 RGB", 8, 15, 0, CELL_8_TO_15},
    {"8->15 BGR", 8, 15, 1, CELL_8_TO_15},
    {"8->16 RGB", 8, 16, 0, CELL_8_TO_16},
    {"8->16 BGR", 8, 16, 1, CELL_8_TO_16},
    {"8->24 RGB", 8, 24, 0, CELL_8_TO_24},
    {"8->24 BGR", 8, 24, 1, CELL_8_TO_24},
    {"8->32 RGB", 8, 32, 0, CELL_8_TO_32},
    {"8->32 BGR", 8, 32, 1, CELL_8_TO_32},
    {"16->15 RGB", 16, 15, 0, CELL_16_TO_15},
    {"16->15 BGR", 16, 15, 1, CELL_16_TO_15},
    {"16->16 RGB", 16, 16, 0, CELL_16_TO_16},
    {"16->16 BGR", 16, 16, 1, CELL_16_TO_16},
    {"16->24 RGB", 16, 24, 0, CELL_16_TO_24},
    {"16->24 BGR", 16, 24, 1, CELL_16_TO_24},
    {"16->32 RGB", 16, 32, 0, CELL_16_TO_32},
    {"16->32 BGR", 16, 32, 1, CELL_16_TO_32},
    {"32->15 RGB", 32, 15, 0, CELL_32_TO_15},
    {"32->15 BGR", 32, 15, 1, CELL_32_TO_15},
    {"32->16 RGB", 32, 16, 0, CELL_32_TO_16},
    {"32->16 BGR", 32, 16, 1, CELL_32_TO_16},
    {"32->24 RGB", 32, 24, 0, CELL_32_TO_24},
    {"32->24 BGR", 32, 24, 1, CELL_32_TO_24},
    {"32->32 RGB", 32, 32, 0, CELL_32_TO_32},
    {"32->32 BGR", 32, 32, 1, CELL_32_TO_32},
    {"32 alpha clear", 32, 32, 0, -2},
};

// Rounds up to whole bytes, so 15 bits gives (15+7)/8 = 2 and 24 bits gives 3.
int dest_bytes(int bits) {
    return (bits + 7) / 8;
}
// A tightly packed frame: 16 bits gives 640 × 480 × 2 = 614400 bytes.
std::size_t frame_bytes(int bits) {
    return static_cast<std::size_t>(WIDTH) * HEIGHT * dest_bytes(bits);
}

// The open mode at the depth asked for, with random pixels and palette and every line
// dirty; reopened only when the depth changes.
ScreenMode* frame_source(int depth) {
    // Reuses the open mode when its depth already matches, so benchmarks sharing a source depth
    // convert the same pixels without reopening.
    ScreenMode* sm = screen_mode();
    if (sm && sm->depth == depth)
        return sm;
    // A nonzero result is failure; callers then skip with "no mode".
    if (screen_open_sized(WIDTH, HEIGHT, depth, 1, SCREEN_HEADLESS, 0) != 0)
        return nullptr;
    sm = screen_mode();
    // Seeded with the depth, so each depth gets the same pixels and palette on every run and
    // results stay comparable between runs.
    std::mt19937 rng(static_cast<unsigned>(depth));
    // Fills pitch × HEIGHT bytes, so any padding past the last pixel of a line is filled too.
    for (int i = 0; i < sm->pitch * HEIGHT; ++i)
        sm->visible_buffer[i] = static_cast<std::uint8_t>(rng());
    // Only the low 24 bits are kept; the pixman and SDL paths read each entry as 0x00BBGGRR.
    for (int i = 0; i < 256; ++i)
        sm->palette[i] = static_cast<std::uint32_t>(rng()) & 0x00FFFFFF;
    // One flag per line; all set means a converter processes the whole frame.
    std::memset(sm->dirty, 1, HEIGHT);
    return sm;
}

void set_rate(benchmark::State& state, std::size_t bytes) {
    // Bytes per iteration times iterations, so the report gives throughput in bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// conv reads the open mode's lines that are flagged dirty and writes them to dest at the given
// pitch; dirty_lines sets how many leading lines are flagged.
void bench_ours(benchmark::State& state, const Pair* pair, Converter conv, int dirty_lines) {
    ScreenMode* sm = frame_source(pair->src_depth);
    if (!sm)
        return state.SkipWithError("no mode");
    // Called only for its side effect on the expansion tables; the converter it picks is ignored
    // because conv is given.
    select_converter(pair->dest_bits, pair->bgr);  // fills the expansion tables
    std::memset(sm->dirty, 0, HEIGHT);
    std::memset(sm->dirty, 1, static_cast<std::size_t>(dirty_lines));
    // The destination is packed with no padding: 24 bits gives 640 × 3 = 1920 bytes per line.
    const std::int32_t pitch = WIDTH * dest_bytes(pair->dest_bits);
    std::vector<std::uint8_t> dest(frame_bytes(pair->dest_bits));
    for (auto _ : state) {
        conv(dest.data(), pitch);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    // Restores every flag, because frame_source returns a reused mode as it is and later
    // benchmarks expect a fully dirty frame.
    std::memset(sm->dirty, 1, HEIGHT);
    // The rate is scaled by the dirty share: one dirty line at 16 bits gives 614400 × 1 / 480 =
    // 1280 bytes per iteration.
    set_rate(state, frame_bytes(pair->dest_bits) * dirty_lines / HEIGHT);
}

// The floor for a conversion: a copy of the same byte count with no per-pixel work.
void bench_memcpy(benchmark::State& state, int bits) {
    std::vector<std::uint8_t> src(frame_bytes(bits), 1), dest(frame_bytes(bits));
    for (auto _ : state) {
        std::memcpy(dest.data(), src.data(), dest.size());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    set_rate(state, frame_bytes(bits));
}

#if ZNGFX_HAVE_PIXMAN
// The pixman format matching the pair's destination; every width other than 8, 15, 16 and 24 falls
// through to the 32-bit formats.
pixman_format_code_t pixman_dest(const Pair& p) {
    switch (p.dest_bits) {
        case 8:
            return PIXMAN_c8;
        case 15:
            return p.bgr ? PIXMAN_x1b5g5r5 : PIXMAN_x1r5g5b5;
        case 16:
            return p.bgr ? PIXMAN_b5g6r5 : PIXMAN_r5g6b5;
        case 24:
            return p.bgr ? PIXMAN_b8g8r8 : PIXMAN_r8g8b8;
        default:
            return p.bgr ? PIXMAN_x8b8g8r8 : PIXMAN_x8r8g8b8;
    }
}

void bench_pixman(benchmark::State& state, const Pair* pair) {
    ScreenMode* sm = frame_source(pair->src_depth);
    if (!sm)
        return state.SkipWithError("no mode");
    // 8-bit sources are read as indexed, 16-bit ones as r5g6b5, and all others as x8r8g8b8.
    const pixman_format_code_t src_format = pair->src_depth == 8    ? PIXMAN_c8
                                            : pair->src_depth == 16 ? PIXMAN_r5g6b5
                                                                    : PIXMAN_x8r8g8b8;
    // Wraps the mode's visible buffer in place at its own pitch, so pixman reads the same pixels
    // the converters read.
    pixman_image_t* src = pixman_image_create_bits(
        src_format, WIDTH, HEIGHT, reinterpret_cast<std::uint32_t*>(sm->visible_buffer), sm->pitch);
    pixman_indexed_t indexed{};
    if (pair->src_depth == 8) {
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t e = sm->palette[i];  // 0x00BBGGRR -> 0xFFRRGGBB
            // Swaps red and blue and sets full alpha; for example, 0x00112233 becomes 0xFF332211.
            indexed.rgba[i] = 0xFF000000u | (e & 0xFF) << 16 | (e & 0xFF00) | (e >> 16 & 0xFF);
        }
        pixman_image_set_indexed(src, &indexed);
    }
    // Rounded up to a multiple of 4 bytes, as pixman's stride requires; at width 640 every
    // destination size is already a multiple of 4.
    const int pitch = (WIDTH * dest_bytes(pair->dest_bits) + 3) & ~3;
    // Held as 32-bit words so the buffer meets pixman's 4-byte alignment; pitch × HEIGHT / 4 words
    // cover the frame.
    std::vector<std::uint32_t> dest(static_cast<std::size_t>(pitch) * HEIGHT / 4);
    pixman_image_t* dst =
        pixman_image_create_bits(pixman_dest(*pair), WIDTH, HEIGHT, dest.data(), pitch);
    // An 8-bit destination is indexed too and needs the same palette to map colours back to
    // indices.
    if (pair->dest_bits == 8)
        pixman_image_set_indexed(dst, &indexed);
    for (auto _ : state) {
        // SRC converts and overwrites the whole frame on every call; pixman has no dirty-line
        // skipping, so this compares against a fully dirty frame.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, WIDTH, HEIGHT);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    // Both images only wrap memory owned elsewhere, so unref releases the image objects and the
    // pixel buffers stay valid.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    set_rate(state, frame_bytes(pair->dest_bits));
}
#endif

#if ZNGFX_HAVE_SDL2
// SDL has no 8-bit destination here: 0.
std::uint32_t sdl_dest(const Pair& p) {
    switch (p.dest_bits) {
        case 15:
            return p.bgr ? SDL_PIXELFORMAT_BGR555 : SDL_PIXELFORMAT_RGB555;
        case 16:
            return p.bgr ? SDL_PIXELFORMAT_BGR565 : SDL_PIXELFORMAT_RGB565;
        case 24:
            return p.bgr ? SDL_PIXELFORMAT_BGR24 : SDL_PIXELFORMAT_RGB24;
        case 32:
            // An 8-bit source gets formats with an alpha channel, which the INDEX8 blit path uses;
            // other sources get the 32-bit formats without alpha.
            if (p.src_depth == 8)
                return p.bgr ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888;
            return p.bgr ? SDL_PIXELFORMAT_BGR888 : SDL_PIXELFORMAT_RGB888;
        default:
            return SDL_PIXELFORMAT_UNKNOWN;
    }
}

// 32- and 16-bit sources through SDL_ConvertPixels; 8-bit ones through an INDEX8 surface
// blitted onto a surface of the destination format.
void bench_sdl(benchmark::State& state, const Pair* pair) {
    ScreenMode* sm = frame_source(pair->src_depth);
    if (!sm)
        return state.SkipWithError("no mode");
    // The destination is tightly packed, the same as bench_ours, so the results compare directly.
    const int pitch = WIDTH * dest_bytes(pair->dest_bits);
    std::vector<std::uint8_t> dest(frame_bytes(pair->dest_bits));
    if (pair->src_depth == 8) {
        // Wraps the mode's buffer as an INDEX8 surface with no copy, at the mode's own pitch.
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(sm->visible_buffer, WIDTH, HEIGHT, 8,
                                                              sm->pitch, SDL_PIXELFORMAT_INDEX8);
        SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(
            dest.data(), WIDTH, HEIGHT, pair->dest_bits, pitch, sdl_dest(*pair));
        // Either surface can fail to be created, for example when a format is unknown; SDL's own
        // message is reported.
        if (!src || !dst)
            return state.SkipWithError(SDL_GetError());
        // SDL colours are built in r, g, b order from 0x00BBGGRR entries, so the low byte becomes
        // red; 0x00112233 gives r=0x33, g=0x22, b=0x11.
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t e = sm->palette[i];
            colours[i] = SDL_Color{static_cast<Uint8>(e), static_cast<Uint8>(e >> 8),
                                   static_cast<Uint8>(e >> 16), 255};
        }
        SDL_SetPaletteColors(src->format->palette, colours, 0, 256);
        for (auto _ : state) {
            SDL_BlitSurface(src, nullptr, dst, nullptr);
            benchmark::DoNotOptimize(dest.data());
            benchmark::ClobberMemory();
        }
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
    } else {
        // A 16-bit source is read as RGB565 and a 32-bit one as ARGB8888.
        const std::uint32_t src_format =
            pair->src_depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_ARGB8888;
        for (auto _ : state) {
            SDL_ConvertPixels(WIDTH, HEIGHT, src_format, sm->visible_buffer, sm->pitch,
                              sdl_dest(*pair), dest.data(), pitch);
            benchmark::DoNotOptimize(dest.data());
            benchmark::ClobberMemory();
        }
    }
    set_rate(state, frame_bytes(pair->dest_bits));
}
#endif

// Indexed by the same i that form_of receives as a ConverterIsa, so the entries must follow that
// enum's order and cover every value below CONVERTER_ISA_COUNT.
const char* const ISA_NAMES[] = {"plain", "sse2", "ssse3", "avx2", "avx512vbmi"};

Converter form_of(const Pair& p, ConverterIsa isa) {
    // -1 and -2 are the two routines that have no table cell; every other cell indexes the form
    // array of the chosen ISA and channel order.
    if (p.cell == -1)
        return copy_lines;
    if (p.cell == -2)
        return alpha_clear_copy_form(isa);
    const Converter* forms = converter_forms(isa, p.bgr);
    // converter_forms can return null for a set with no forms; the null converter then makes
    // register_all skip that ISA.
    return forms ? forms[p.cell] : nullptr;
}

int register_all() {
    // One memcpy baseline for each byte width the destinations use.
    for (const int bits : {8, 16, 24, 32})
        benchmark::RegisterBenchmark(("memcpy/" + std::to_string(bits) + "-bit frame").c_str(),
                                     bench_memcpy, bits);
    for (const Pair& p : PAIRS) {
        // Each distinct form once: a set that borrows a cell repeats the set below it.
        Converter previous = nullptr;
        // previous only compares against the last registered form, so an ISA whose cell is the
        // same function as the one just below it is not registered a second time.
        for (int i = 0; i < CONVERTER_ISA_COUNT; ++i) {
            const Converter conv = form_of(p, static_cast<ConverterIsa>(i));
            if (!conv || conv == previous)
                continue;
            previous = conv;
            // Names come out as, for example, "zngfx/8->16 RGB/sse2"; bench_ours always runs these
            // with all HEIGHT lines dirty.
            benchmark::RegisterBenchmark(
                (std::string("zngfx/") + p.name + "/" + ISA_NAMES[i]).c_str(), bench_ours, &p, conv,
                HEIGHT);
        }
        // The form the selection measured fastest here (a cell of an 8-bit source needs a
        // mode of that depth open only for its table, not for the choice).
        if (p.cell >= 0)
            benchmark::RegisterBenchmark(
                (std::string("zngfx/") + p.name + "/chosen").c_str(), bench_ours, &p,
                fastest_form((p.bgr ? FORMS_BGR : FORMS_RGB) + p.cell), HEIGHT);
#if ZNGFX_HAVE_PIXMAN
        benchmark::RegisterBenchmark((std::string("pixman/") + p.name).c_str(), bench_pixman, &p);
#endif
#if ZNGFX_HAVE_SDL2
        // SDL is skipped when it has no destination format (8 bits) and for the alpha clear, which
        // has no SDL counterpart here.
        if (sdl_dest(p) != SDL_PIXELFORMAT_UNKNOWN && p.cell != -2)
            benchmark::RegisterBenchmark((std::string("sdl2/") + p.name).c_str(), bench_sdl, &p);
#endif
    }
    // What the per-call palette lookup costs when little is dirty: one line of 640.
    for (const Pair& p : PAIRS) {
        // Only the 8->16 RGB pair is measured with one dirty line.
        if (std::strcmp(p.name, "8->16 RGB") != 0)
            continue;
        // Steps through indices 0, 3, 6 and so on; with the five entries in ISA_NAMES, that is
        // plain and avx2.
        for (int i = 0; i < CONVERTER_ISA_COUNT; i += 3) {
            const Converter conv = form_of(p, static_cast<ConverterIsa>(i));
            if (conv)
                benchmark::RegisterBenchmark(
                    (std::string("zngfx/") + p.name + ", one dirty line/" + ISA_NAMES[i]).c_str(),
                    bench_ours, &p, conv, 1);
        }
    }
    return 0;
}

// Runs during static initialisation, so every benchmark is registered before the benchmark runner
// starts.
const int registered = register_all();

}  // namespace
}  // namespace zn
