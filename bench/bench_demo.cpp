// One whole demo frame at 640×480×8 on the null driver (palette loop, lock, clear, the
// picture, unlock), beside the same picture drawn with Allegro 4 and a memset of the page.
// zngfx-bench-libs: allegro4
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demo/demo.h"
#include "gfx/core/mode_set.h"
#include "zn/zngfx.h"

#if ZNGFX_HAVE_ALLEGRO4
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#endif

namespace {

// A Bézier-phase frame with the stretch shrinking toward the end (reveal above 1).
constexpr double FRAME_TIME = 10.75;

double g_now = 0.0;
double bench_clock() {
    return g_now;
}

// The demo's state at FRAME_TIME; every further frame at the same time draws the same picture.
void start_demo(zn::DemoState& demo) {
    zn::runtime_start(0, nullptr);
    zn::screen_set_driver_name("null");
    g_now = 0.0;
    zn::demo_start(demo, bench_clock);
    zn::screen_set_driver_name(nullptr);
    g_now = 9.0;
    zn::demo_render(demo);
    g_now = FRAME_TIME;
    zn::demo_render(demo);
}

void demo_frame_zngfx(benchmark::State& state) {
    zn::DemoState demo{};
    start_demo(demo);
    if (zn::screen_mode() == nullptr) {
        state.SkipWithError("no screen");
        return;
    }
    for (auto _ : state) {
        zn::demo_render(demo);
        benchmark::ClobberMemory();
    }
    zn::screen_close_at_exit();
}

void* (*volatile raw_memset)(void*, int, std::size_t) = std::memset;

void memset_page(benchmark::State& state) {
    std::vector<unsigned char> page(640 * 480);
    for (auto _ : state) {
        raw_memset(page.data(), 0, page.size());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(memset_page);
BENCHMARK(demo_frame_zngfx);

#if ZNGFX_HAVE_ALLEGRO4

namespace {

struct Circle {
    int x, y, radius, colour;
    bool filled;
};

// The frame's circles as the demo hands them to draw_ellipse, with the centres rounded to
// pixels the way the primitive maps them (halves away from zero).
std::vector<Circle> frame_circles(const zn::DemoState& demo) {
    std::vector<Circle> circles;
    zn::path_trace(demo.path, zn::CircleSink{[](void* user, float x, float y, float radius,
                                                std::uint32_t colour, std::int32_t fill) {
                                                 static_cast<std::vector<Circle>*>(user)->push_back(
                                                     {static_cast<int>(std::lround(x)),
                                                      static_cast<int>(std::lround(y)),
                                                      static_cast<int>(radius),
                                                      static_cast<int>(colour & 0xFF), fill != 0});
                                             },
                                             &circles});
    return circles;
}

void demo_frame_allegro4(benchmark::State& state) {
    zn::DemoState demo{};
    start_demo(demo);
    const std::vector<Circle> circles = frame_circles(demo);
    RGB palette[256];
    for (int i = 0; i < 256; ++i) {
        const zn::DemoPaletteEntry e = zn::demo_palette_entry(i, demo.blend);
        palette[i] = RGB{0, static_cast<unsigned char>(e.green >> 2),
                         static_cast<unsigned char>(e.blue >> 2), 0};
    }
    zn::screen_close_at_exit();

    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) {
        state.SkipWithError("Allegro did not start");
        return;
    }
    BITMAP* page = create_bitmap_ex(8, 640, 480);
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i)
            set_color(i, &palette[i]);
        clear_to_color(page, 0);
        for (const Circle& c : circles) {
            if (c.filled) {
                circlefill(page, c.x, c.y, c.radius, c.colour);
            } else {
                circle(page, c.x, c.y, c.radius, c.colour);
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["circles"] = static_cast<double>(circles.size());
    destroy_bitmap(page);
    allegro_exit();
}

}  // namespace

BENCHMARK(demo_frame_allegro4);

#endif
