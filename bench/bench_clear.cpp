// Clearing a whole 640×480 page at 8 and 32 bits per pixel through screen_clear, beside
// memset of the same bytes: the cost of the graphics clear over the raw fill.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gfx/core/mode_set.h"
#include "zn/zngfx.h"

namespace {

void* (*volatile raw_memset)(void*, int, std::size_t) = std::memset;

void clear_page(benchmark::State& state, std::int32_t depth) {
    zn::screen_open_sized(640, 480, depth, 1, zn::SCREEN_HEADLESS, 0);
    const std::int64_t bytes = std::int64_t{640} * 480 * zn::screen_mode()->bytes_per_pixel;
    for (auto _ : state) {
        zn::screen_clear(0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    zn::screen_close_at_exit();
}

void memset_page(benchmark::State& state, std::int32_t bytes_per_pixel) {
    const std::size_t bytes = std::size_t{640} * 480 * static_cast<std::size_t>(bytes_per_pixel);
    auto* page = static_cast<unsigned char*>(std::malloc(bytes));
    for (auto _ : state) {
        raw_memset(page, 0, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    std::free(page);
}

}  // namespace

BENCHMARK_CAPTURE(memset_page, 8bpp, 1);
BENCHMARK_CAPTURE(clear_page, 8bpp, 8);
BENCHMARK_CAPTURE(memset_page, 32bpp, 4);
BENCHMARK_CAPTURE(clear_page, 32bpp, 32);
