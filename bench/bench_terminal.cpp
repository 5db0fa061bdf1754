// The terminal driver's work per demo frame: the page (as 0x00RRGGBB) scaled to the terminal
// in linear light, made into cells and encoded, with the bytes written per frame; a full
// frame (every cell) against the diff (cells changed since the frame before), at 80×24 and
// 200×60, in 24-bit and 256 colours. Beside it: the page's conversion to 0x00RRGGBB, which
// runs on every pass with dirty lines, and a memcpy of the page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "gfx/drivers/converters.h"
#include "gfx/drivers/terminal/cell_encoder.h"
#include "zn/zngfx.h"

namespace {

constexpr int FRAME_COUNT = 30;       // one second of frames at the driver's cap
constexpr double FIRST_FRAME = 10.0;  // on the Bézier curve
constexpr double FRAME_STEP = 1.0 / 30.0;

double g_now = 0.0;
double bench_clock() {
    return g_now;
}

struct DemoFrames {
    std::vector<std::vector<std::uint32_t>> images;
    std::vector<std::uint8_t> page;  // the last frame's 8-bit page
};

// The demo on the null driver, FRAME_COUNT frames 1/30 s apart, each converted to 0x00RRGGBB.
const DemoFrames& demo_frames() {
    static DemoFrames frames = [] {
        DemoFrames f;
        zn::runtime_start(0, nullptr);
        zn::screen_set_driver_name("null");
        zn::DemoState demo{};
        g_now = 0.0;
        zn::demo_start(demo, bench_clock);
        zn::screen_set_driver_name(nullptr);
        g_now = 9.0;
        zn::demo_render(demo);
        zn::ScreenMode* mode = zn::screen_mode();
        if (mode == nullptr)
            return f;
        const zn::Converter convert = zn::select_converter(32, 0);
        for (int i = 0; i < FRAME_COUNT; ++i) {
            g_now = FIRST_FRAME + i * FRAME_STEP;
            zn::demo_render(demo);
            std::memset(mode->dirty, 1, static_cast<std::size_t>(mode->height));
            std::vector<std::uint32_t> image(640 * 480);
            convert(reinterpret_cast<std::uint8_t*>(image.data()), 640 * 4);
            f.images.push_back(std::move(image));
        }
        f.page.assign(mode->visible_buffer, mode->visible_buffer + 640 * 480);
        return f;
    }();
    return frames;
}

// Args: columns, rows, diff (1) or full (0), 24-bit (1) or 256 colours (0).
void terminal_frame(benchmark::State& state) {
    const DemoFrames& frames = demo_frames();
    if (frames.images.empty()) {
        state.SkipWithError("no screen");
        return;
    }
    const auto cols = static_cast<std::int32_t>(state.range(0));
    const auto rows = static_cast<std::int32_t>(state.range(1));
    const bool diff = state.range(2) != 0;
    const zn::CellColours colours =
        state.range(3) != 0 ? zn::CellColours::direct : zn::CellColours::palette256;
    const zn::CellFit fit = zn::cell_fit(640, 480, cols, rows);
    zn::AreaFilter filter;
    zn::area_filter_build(filter, 640, 480, fit.width, fit.height);
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(fit.width) * fit.height);
    std::vector<zn::Cell> cells;
    zn::CellScreen screen;
    std::string out;
    std::size_t bytes = 0, frame = 0;
    for (auto _ : state) {
        const auto& image = frames.images[frame++ % frames.images.size()];
        zn::area_filter_run(filter, image.data(), 640, picture.data());
        zn::cells_from_picture(fit, picture.data(), colours, cells);
        if (!diff)
            screen.known = false;
        out.clear();
        zn::cell_encode(screen, cells, cols, rows, colours, out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
    state.counters["bytes_per_s_at_30fps"] = benchmark::Counter(
        30.0 * static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

// The driver's conversion of a whole dirty page to 0x00RRGGBB.
void convert_page(benchmark::State& state) {
    demo_frames();
    zn::ScreenMode* mode = zn::screen_mode();
    if (mode == nullptr) {
        state.SkipWithError("no screen");
        return;
    }
    const zn::Converter convert = zn::select_converter(32, 0);
    std::vector<std::uint32_t> image(640 * 480);
    for (auto _ : state) {
        std::memset(mode->dirty, 1, static_cast<std::size_t>(mode->height));
        convert(reinterpret_cast<std::uint8_t*>(image.data()), 640 * 4);
        benchmark::DoNotOptimize(image.data());
    }
}

void* (*volatile raw_memcpy)(void*, const void*, std::size_t) = std::memcpy;

void memcpy_page(benchmark::State& state) {
    const std::vector<std::uint8_t> page(640 * 480, 7);
    std::vector<std::uint8_t> copy(page.size());
    for (auto _ : state) {
        raw_memcpy(copy.data(), page.data(), page.size());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(memcpy_page);
BENCHMARK(convert_page);
BENCHMARK(terminal_frame)
    ->ArgNames({"cols", "rows", "diff", "direct"})
    ->Args({80, 24, 0, 1})
    ->Args({80, 24, 1, 1})
    ->Args({80, 24, 0, 0})
    ->Args({80, 24, 1, 0})
    ->Args({200, 60, 0, 1})
    ->Args({200, 60, 1, 1})
    ->Args({200, 60, 0, 0})
    ->Args({200, 60, 1, 0})
    ->Unit(benchmark::kMicrosecond);
