// The primitives on a 640×480 page at 8 and 32 bits: circles of radius 13 filled and
// outlined, filled circles of radius 4, solid lines 100-600 pixels long, 50×50 filled
// boxes; beside Allegro 4 on a memory bitmap of the same depth doing the same shapes,
// SDL2_gfx on a software renderer over a 32-bit surface, and memset of the box's rows.
// zngfx-bench-libs: allegro4 sdl2 sdl2_gfx
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/core/mode_set.h"
#include "zn/zngfx.h"

#if ZNGFX_HAVE_ALLEGRO4
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cerrno>
#endif
#if ZNGFX_HAVE_SDL2_GFX
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#endif

namespace {

// Page size for every library; every shape is kept fully inside it.
constexpr int W = 640, H = 480;
constexpr int SHAPES = 1024;  // positions cycled through, so no run repeats one spot

// For circles and boxes both points hold the centre; for lines they are the two ends.
struct Shape {
    int x1, y1, x2, y2;
};

// A fixed pseudo-random sequence (the same for both libraries).
std::uint32_t next_random(std::uint32_t& state) {
    // A linear congruential step; only the top 24 bits are returned, because the low bits of such
    // a sequence repeat with short periods.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Centres keeping the whole shape of the given reach on the page.
std::vector<Shape> centres(int reach) {
    std::vector<Shape> shapes;
    // A fixed seed, so every run and every library draws at the same positions.
    std::uint32_t state = 12345;
    for (int i = 0; i < SHAPES; ++i) {
        // Gives x from reach up to W − reach − 1; for the box, reach 25 gives centres 25…614 and a
        // box spanning x − 25…x + 24, which is 0…638 at most.
        const int x = reach + static_cast<int>(next_random(state) % (W - 2 * reach));
        const int y = reach + static_cast<int>(next_random(state) % (H - 2 * reach));
        shapes.push_back({x, y, x, y});
    }
    return shapes;
}

// Lines of 100 to 600 pixels with both ends on the page.
std::vector<Shape> lines() {
    std::vector<Shape> shapes;
    std::uint32_t state = 777;
    // Candidates with an end off the page are dropped, and drawing continues until SHAPES lines
    // are kept.
    while (static_cast<int>(shapes.size()) < SHAPES) {
        const int x1 = static_cast<int>(next_random(state) % W);
        const int y1 = static_cast<int>(next_random(state) % H);
        // A length of 100 to 600 pixels inclusive.
        const double length = 100 + next_random(state) % 501;
        // The angle is drawn in tenths of a degree, 0 to 3599, and converted to radians.
        const double angle = (next_random(state) % 3600) * (3.14159265358979 / 1800);
        const int x2 = x1 + static_cast<int>(std::lround(length * std::cos(angle)));
        const int y2 = y1 + static_cast<int>(std::lround(length * std::sin(angle)));
        if (x2 >= 0 && x2 < W && y2 >= 0 && y2 < H) {
            shapes.push_back({x1, y1, x2, y2});
        }
    }
    return shapes;
}

// Function-local statics build each list once on first use and share it among every benchmark of
// that shape.
const std::vector<Shape>& circle_spots() {
    static const std::vector<Shape> spots = centres(13);
    return spots;
}
const std::vector<Shape>& small_circle_spots() {
    static const std::vector<Shape> spots = centres(4);
    return spots;
}
const std::vector<Shape>& box_spots() {
    static const std::vector<Shape> spots = centres(25);
    return spots;
}
const std::vector<Shape>& line_spots() {
    static const std::vector<Shape> spots = lines();
    return spots;
}

enum class Kind { FilledCircle, Circle, SmallFilledCircle, Line, FilledBox };

// Filled and outlined radius-13 circles share the same centres.
const std::vector<Shape>& spots_for(Kind kind) {
    switch (kind) {
        case Kind::SmallFilledCircle:
            return small_circle_spots();
        case Kind::Line:
            return line_spots();
        case Kind::FilledBox:
            return box_spots();
        default:
            return circle_spots();
    }
}

// Palette index 111 at 8 bits; a packed colour at 32 bits.
std::uint32_t colour_for(int depth) {
    return depth == 8 ? 111u : 0xFF4080C0u;
}

void ours(benchmark::State& state, Kind kind, std::int32_t depth) {
    zn::screen_open_sized(W, H, depth, 1, zn::SCREEN_HEADLESS, 0);
    const auto& spots = spots_for(kind);
    const std::uint32_t colour = colour_for(depth);
    // Each iteration draws one shape at the next spot, wrapping after SHAPES, so the item rate
    // counts shapes.
    std::size_t i = 0;
    for (auto _ : state) {
        const Shape& s = spots[i++ % spots.size()];
        const auto x1 = static_cast<float>(s.x1), y1 = static_cast<float>(s.y1);
        switch (kind) {
            case Kind::FilledCircle:
                // A fill of -1 draws the circle filled and 0 draws only the outline; the other
                // arguments are the same for every circle.
                zn::draw_ellipse(nullptr, x1, y1, 13, colour, 0, 0, zn::ELLIPSE_WHOLE_END, -1, 4);
                break;
            case Kind::Circle:
                zn::draw_ellipse(nullptr, x1, y1, 13, colour, 0, 0, zn::ELLIPSE_WHOLE_END, 0, 4);
                break;
            case Kind::SmallFilledCircle:
                zn::draw_ellipse(nullptr, x1, y1, 4, colour, 0, 0, zn::ELLIPSE_WHOLE_END, -1, 4);
                break;
            case Kind::Line:
                zn::draw_line(nullptr, x1, y1, static_cast<float>(s.x2), static_cast<float>(s.y2),
                              colour, 0, 0xFFFF, 0);
                break;
            case Kind::FilledBox:
                // The corners x − 25…x + 24 span 50 pixels each way, the same area rectfill and
                // memset_box cover.
                zn::draw_line(nullptr, x1 - 25, y1 - 25, x1 + 24, y1 + 24, colour, 2, 0xFFFF, 0);
                break;
        }
        benchmark::ClobberMemory();
    }
    // Items are shapes drawn, one per iteration.
    state.SetItemsProcessed(state.iterations());
    zn::screen_close_at_exit();
}

// The bytes of a 50×50 box written row by row with memset: the floor for the filled box.
void memset_box(benchmark::State& state, std::int32_t bytes_per_pixel) {
    // A packed page of the same size as the mode's page, so the row stride matches what the
    // primitives see.
    std::vector<unsigned char> page(static_cast<std::size_t>(W) * H * bytes_per_pixel);
    // Called through a volatile pointer so the library's memset runs, not an inlined loop.
    void* (*volatile fill)(void*, int, std::size_t) = std::memset;
    const auto& spots = box_spots();
    std::size_t i = 0;
    for (auto _ : state) {
        const Shape& s = spots[i++ % spots.size()];
        // The box's top-left byte: a centre at (25, 25) at 4 bytes per pixel gives offset ((0 ×
        // 640) + 0) × 4 = 0.
        unsigned char* row = page.data() + ((s.y1 - 25) * W + (s.x1 - 25)) * bytes_per_pixel;
        for (int y = 0; y < 50; ++y, row += W * bytes_per_pixel) {
            // 0x6F is 111, the same value colour_for gives at 8 bits.
            fill(row, 0x6F, static_cast<std::size_t>(50 * bytes_per_pixel));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

#if ZNGFX_HAVE_ALLEGRO4
void allegro(benchmark::State& state, Kind kind, int depth) {
    // A function-local static, so Allegro is installed once per process and every later benchmark
    // reuses the result.
    static const bool installed = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
    if (!installed) {
        state.SkipWithError("install_allegro failed");
        return;
    }
    // A memory bitmap of the requested depth, cleared so every run starts from the same page.
    BITMAP* bmp = create_bitmap_ex(depth, W, H);
    clear_bitmap(bmp);
    const auto& spots = spots_for(kind);
    // At 8 bits the mask keeps index 111; at 32 bits it drops the alpha byte, giving 0x4080C0.
    const int colour = static_cast<int>(colour_for(depth) & (depth == 8 ? 0xFFu : 0xFFFFFFu));
    std::size_t i = 0;
    for (auto _ : state) {
        const Shape& s = spots[i++ % spots.size()];
        switch (kind) {
            case Kind::FilledCircle:
                circlefill(bmp, s.x1, s.y1, 13, colour);
                break;
            case Kind::Circle:
                circle(bmp, s.x1, s.y1, 13, colour);
                break;
            case Kind::SmallFilledCircle:
                circlefill(bmp, s.x1, s.y1, 4, colour);
                break;
            case Kind::Line:
                line(bmp, s.x1, s.y1, s.x2, s.y2, colour);
                break;
            case Kind::FilledBox:
                rectfill(bmp, s.x1 - 25, s.y1 - 25, s.x1 + 24, s.y1 + 24, colour);
                break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    destroy_bitmap(bmp);
}
#endif

#if ZNGFX_HAVE_SDL2_GFX
// SDL2_gfx draws through an SDL_Renderer; the software one over a 32-bit surface, with
// batching off so each call has drawn its pixels when it returns, as ours and Allegro's do.
void sdl2_gfx(benchmark::State& state, Kind kind) {
    // Set before the renderer is created, so the renderer is made with batching off.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "0");
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
    // A renderer is attempted only when the surface exists; either failure frees what was made and
    // skips.
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        if (surface)
            SDL_FreeSurface(surface);
        state.SkipWithError(SDL_GetError());
        return;
    }
    const auto& spots = spots_for(kind);
    const std::uint32_t c = colour_for(32);
    // Splits 0xFF4080C0 into r 0x40, g 0x80 and b 0xC0; alpha is passed as 255 on each call.
    const auto r = static_cast<Uint8>(c >> 16), g = static_cast<Uint8>(c >> 8),
               b = static_cast<Uint8>(c);
    std::size_t i = 0;
    for (auto _ : state) {
        const Shape& s = spots[i++ % spots.size()];
        // SDL2_gfx takes 16-bit coordinates; every value on a 640×480 page fits.
        const auto x = static_cast<Sint16>(s.x1), y = static_cast<Sint16>(s.y1);
        switch (kind) {
            case Kind::FilledCircle:
                filledCircleRGBA(renderer, x, y, 13, r, g, b, 255);
                break;
            case Kind::Circle:
                circleRGBA(renderer, x, y, 13, r, g, b, 255);
                break;
            case Kind::SmallFilledCircle:
                filledCircleRGBA(renderer, x, y, 4, r, g, b, 255);
                break;
            case Kind::Line:
                lineRGBA(renderer, x, y, static_cast<Sint16>(s.x2), static_cast<Sint16>(s.y2), r, g,
                         b, 255);
                break;
            case Kind::FilledBox:
                boxRGBA(renderer, static_cast<Sint16>(x - 25), static_cast<Sint16>(y - 25),
                        static_cast<Sint16>(x + 24), static_cast<Sint16>(y + 24), r, g, b, 255);
                break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
#endif

// Each shape of ours directly above the same shape in Allegro (and SDL2_gfx at 32 bits),
// per depth.
const bool registered = [] {
    // One shape: the name part shared by every library, and the Kind each benchmark draws.
    struct Row {
        const char* name;
        Kind kind;
    };
    const Row rows[] = {{"filled_circle_r13", Kind::FilledCircle},
                        {"circle_r13", Kind::Circle},
                        {"filled_circle_r4", Kind::SmallFilledCircle},
                        {"line_100_600", Kind::Line},
                        {"filled_box_50", Kind::FilledBox}};
    // Names are built by appending: GCC 12 warns (-Wrestrict, a false positive) on
    // "literal" + std::string when optimising.
    const auto name = [](const char* owner, const char* what, std::int32_t depth) {
        // Builds names such as "ours/line_100_600/32bpp", which group each shape by library and
        // depth.
        std::string s = owner;
        s.append("/").append(what).append("/").append(std::to_string(depth)).append("bpp");
        return s;
    };
    // Each depth registers ours, then Allegro, then SDL2_gfx for each shape, so the rows for one
    // shape sit together.
    for (std::int32_t depth : {8, 32}) {
        for (const Row& row : rows) {
            benchmark::RegisterBenchmark(name("ours", row.name, depth).c_str(), ours, row.kind,
                                         depth);
#if ZNGFX_HAVE_ALLEGRO4
            benchmark::RegisterBenchmark(name("allegro", row.name, depth).c_str(), allegro,
                                         row.kind, depth);
#endif
#if ZNGFX_HAVE_SDL2_GFX
            // SDL2_gfx runs only at 32 bits, because its surface is always ARGB8888.
            if (depth == 32)
                benchmark::RegisterBenchmark(name("sdl2_gfx", row.name, depth).c_str(), sdl2_gfx,
                                             row.kind);
#endif
        }
        // depth / 8 gives 1 or 4 bytes per pixel for the memset floor.
        benchmark::RegisterBenchmark(name("memset", "box_rows_50x50", depth).c_str(), memset_box,
                                     depth / 8);
    }
    // The value is never read; the lambda runs during static initialisation, so registration
    // happens before the runner starts.
    return true;
}();

}  // namespace
