// The demo's frame at 640×480×8 on the null driver, beside Allegro 4 doing the same work,
// in two pairs that each compare like with like:
//   frame:   palette (256 entries computed and set), the path traced, the page cleared and
//            the circles drawn; Allegro's side traces the same path into its own circles.
//   drawing: the page cleared and the frame's circles drawn from a list made once.
// And a memset of the page.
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

// The frame's circles as the demo hands them to draw_ellipse.
struct Circle {
    float x, y, radius;
    std::uint32_t colour;
    std::int32_t fill;
};

std::vector<Circle> frame_circles(const zn::DemoState& demo) {
    std::vector<Circle> circles;
    zn::path_trace(
        demo.path,
        zn::CircleSink{
            [](void* user, float x, float y, float radius, std::uint32_t colour,
               std::int32_t fill) {
                static_cast<std::vector<Circle>*>(user)->push_back({x, y, radius, colour, fill});
            },
            &circles});
    return circles;
}

void demo_drawing_zngfx(benchmark::State& state) {
    zn::DemoState demo{};
    start_demo(demo);
    if (zn::screen_mode() == nullptr) {
        state.SkipWithError("no screen");
        return;
    }
    const std::vector<Circle> circles = frame_circles(demo);
    for (auto _ : state) {
        zn::screen_lock();
        zn::screen_clear(0);
        for (const Circle& c : circles)
            zn::draw_ellipse(nullptr, c.x, c.y, c.radius, c.colour, 0.0f, 0.0f,
                             zn::ELLIPSE_WHOLE_END, c.fill, 4);
        zn::screen_unlock(-1, -1);
        benchmark::ClobberMemory();
    }
    state.counters["circles"] = static_cast<double>(circles.size());
    zn::screen_close_at_exit();
}

BENCHMARK(memset_page);
BENCHMARK(demo_frame_zngfx);
BENCHMARK(demo_drawing_zngfx);

#if ZNGFX_HAVE_ALLEGRO4

namespace {

// One circle as Allegro draws it, the centre rounded to a pixel the way the primitive maps
// it (halves away from zero).
void allegro_circle(BITMAP* page, float x, float y, float radius, std::uint32_t colour,
                    std::int32_t fill) {
    const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
    const int c = static_cast<int>(colour & 0xFF);
    if (fill != 0) {
        circlefill(page, cx, cy, static_cast<int>(radius), c);
    } else {
        circle(page, cx, cy, static_cast<int>(radius), c);
    }
}

// The palette as the demo computes it, per frame, into Allegro's.
void allegro_palette(const zn::DemoState& demo) {
    for (int i = 0; i < 256; ++i) {
        const zn::DemoPaletteEntry e = zn::demo_palette_entry(i, demo.blend);
        const RGB rgb{0, static_cast<unsigned char>(e.green >> 2),
                      static_cast<unsigned char>(e.blue >> 2), 0};
        set_color(i, &rgb);
    }
}

void demo_allegro4(benchmark::State& state, bool whole_frame) {
    zn::DemoState demo{};
    start_demo(demo);
    const std::vector<Circle> circles = frame_circles(demo);
    zn::screen_close_at_exit();

    static const bool installed = install_allegro(SYSTEM_NONE, &errno, std::atexit) == 0;
    if (!installed) {
        state.SkipWithError("Allegro did not start");
        return;
    }
    BITMAP* page = create_bitmap_ex(8, 640, 480);
    const zn::CircleSink sink{
        [](void* user, float x, float y, float radius, std::uint32_t colour, std::int32_t fill) {
            allegro_circle(static_cast<BITMAP*>(user), x, y, radius, colour, fill);
        },
        page};
    for (auto _ : state) {
        if (whole_frame) {
            allegro_palette(demo);
            clear_to_color(page, 0);
            zn::path_trace(demo.path, sink);
        } else {
            clear_to_color(page, 0);
            for (const Circle& c : circles)
                allegro_circle(page, c.x, c.y, c.radius, c.colour, c.fill);
        }
        benchmark::ClobberMemory();
    }
    state.counters["circles"] = static_cast<double>(circles.size());
    destroy_bitmap(page);
}

void demo_frame_allegro4(benchmark::State& state) {
    demo_allegro4(state, true);
}
void demo_drawing_allegro4(benchmark::State& state) {
    demo_allegro4(state, false);
}

}  // namespace

BENCHMARK(demo_frame_allegro4);
BENCHMARK(demo_drawing_allegro4);

#endif
