// Span routine speed over a 640×480 page: plain and vector fills, copies and blending fills,
// side by side with memset/memcpy and with pixman's solid OVER fill in the same run.
// zngfx-bench-libs: pixman
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gfx/core/pixel_forms.h"
#include "gfx/simd/cpu_features.h"
#include "gfx/core/pixel_routines.h"
#include "zn/zngfx.h"

#if ZNGFX_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Page size shared by every span benchmark; WIDTH is also the pixel count passed to each span
// call.
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

// A page as the mode set allocates it: one malloc block, lines packed at width × bpp.
struct Page {
    // Zeroed by calloc and released with free through the unique_ptr; lines are packed with no
    // padding, so pitch is exactly WIDTH × bytes per pixel.
    explicit Page(int bytes_per_pixel)
        : pitch(WIDTH * bytes_per_pixel),
          bytes(
              static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(pitch) * HEIGHT, 1)),
              std::free) {}
    // Start of line y; the offset is computed as ptrdiff_t so it cannot overflow int.
    std::uint8_t* line(int y) { return bytes.get() + static_cast<std::ptrdiff_t>(y) * pitch; }
    std::size_t size() const { return static_cast<std::size_t>(pitch) * HEIGHT; }

    int pitch;
    std::unique_ptr<std::uint8_t, decltype(&std::free)> bytes;
};

// Only the SSE2 forms need the check; when it fails, the error is set before the loop, and the
// caller returns without timing anything.
bool vector_form_usable(benchmark::State& state, bool vector) {
    if (vector && !zn::cpu_detected().sse2) {
        state.SkipWithError("no SSE2 on this CPU");
        return false;
    }
    return true;
}

// Line by line, as the clear does it.
void fill_page(benchmark::State& state, int bytes_per_pixel, zn::FillSpanFn fill, bool vector) {
    if (!vector_form_usable(state, vector))
        return;
    Page page(bytes_per_pixel);
    // Changed on every pass, so successive passes never store the same value and the fills cannot
    // be folded into one.
    std::uint32_t colour = 0x12345678u;
    for (auto _ : state) {
        for (int y = 0; y < HEIGHT; ++y) {
            // The count is in pixels, not bytes; the routine scales it by the pixel size.
            fill(page.line(y), colour, WIDTH);
        }
        benchmark::ClobberMemory();
        ++colour;
    }
    // Bytes written per pass are the whole page, whatever the depth.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}

// Through a pointer the compiler cannot see into: the C library's memset, not an inlined
// store loop of the compiler's making.
void* (*volatile library_memset)(void*, int, std::size_t) = std::memset;

void memset_page(benchmark::State& state, int bytes_per_pixel) {
    Page page(bytes_per_pixel);
    // memset uses only the low byte, so the value cycles through 256 patterns starting at 0x5A.
    int value = 0x5A;
    // The volatile pointer is read once, outside the loop, so the timing does not include a reload
    // for each line.
    auto* const fill = library_memset;
    for (auto _ : state) {
        for (int y = 0; y < HEIGHT; ++y) {
            // The length is in bytes, one full packed line.
            fill(page.line(y), value, static_cast<std::size_t>(page.pitch));
        }
        benchmark::ClobberMemory();
        ++value;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}

// Page to page, line by line, as the converters and scrolling move lines.
void copy_page(benchmark::State& state, zn::CopyBytesFn copy, bool vector) {
    if (!vector_form_usable(state, vector))
        return;
    // Copies are measured only at 4 bytes per pixel, 1228800 bytes per page.
    Page from(4);
    Page to(4);
    // The source is filled once; its contents do not change what a copy costs.
    std::memset(from.bytes.get(), 0x3C, from.size());
    for (auto _ : state) {
        for (int y = 0; y < HEIGHT; ++y) {
            copy(to.line(y), from.line(y), static_cast<std::size_t>(to.pitch));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(to.size()));
}

// Wraps memcpy so it has the CopyBytesFn signature copy_page takes.
void* memcpy_bytes(void* dest, const void* src, std::size_t count) {
    return std::memcpy(dest, src, count);
}

// Alpha 0x80 (about half) over red 0x33, green 0x66 and blue 0x99 in 0xAARRGGBB order.
constexpr std::uint32_t HALF_ALPHA_COLOUR = 0x80336699u;

void blend_page(benchmark::State& state, zn::FillSpanFn fill, bool vector) {
    if (!vector_form_usable(state, vector))
        return;
    Page page(4);
    // The page is not reset between passes, so each pass blends onto the previous pass's result.
    std::memset(page.bytes.get(), 0xC8, page.size());
    for (auto _ : state) {
        for (int y = 0; y < HEIGHT; ++y) {
            fill(page.line(y), HALF_ALPHA_COLOUR, WIDTH);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}

#if ZNGFX_HAVE_PIXMAN
void pixman_over_page(benchmark::State& state) {
    Page page(4);
    std::memset(page.bytes.get(), 0xC8, page.size());
    // Wraps the same kind of page in place as a8r8g8b8, starting from the same 0xC8 bytes as
    // blend_page.
    pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, WIDTH, HEIGHT,
                                 reinterpret_cast<std::uint32_t*>(page.bytes.get()), page.pitch);
    // The same colour as HALF_ALPHA_COLOUR, in pixman's 16-bit channels.
    const pixman_color_t colour = {.red = 0x3333, .green = 0x6666, .blue = 0x9999, .alpha = 0x8080};
    const pixman_rectangle16_t whole = {.x = 0, .y = 0, .width = WIDTH, .height = HEIGHT};
    for (auto _ : state) {
        // One OVER fill of the whole page per iteration, against blend_page's 480 calls of one
        // line each.
        pixman_image_fill_rectangles(PIXMAN_OP_OVER, image, &colour, 1, &whole);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(image);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}
#endif

}  // namespace

// Name replaces the generated capture names so that each operation and depth groups its memset,
// plain and vector rows together.
BENCHMARK_CAPTURE(memset_page, 8bpp, 1)->Name("fill_span/8bpp/memset");
BENCHMARK_CAPTURE(fill_page, 8bpp_plain, 1, zn::fill_span8_plain, false)
    ->Name("fill_span/8bpp/plain");
BENCHMARK_CAPTURE(fill_page, 8bpp_vector, 1, zn::fill_span8_sse2, true)
    ->Name("fill_span/8bpp/vector");
BENCHMARK_CAPTURE(memset_page, 16bpp, 2)->Name("fill_span/16bpp/memset");
BENCHMARK_CAPTURE(fill_page, 16bpp_plain, 2, zn::fill_span16_plain, false)
    ->Name("fill_span/16bpp/plain");
BENCHMARK_CAPTURE(fill_page, 16bpp_vector, 2, zn::fill_span16_sse2, true)
    ->Name("fill_span/16bpp/vector");
BENCHMARK_CAPTURE(memset_page, 32bpp, 4)->Name("fill_span/32bpp/memset");
BENCHMARK_CAPTURE(fill_page, 32bpp_plain, 4, zn::fill_span32_plain, false)
    ->Name("fill_span/32bpp/plain");
BENCHMARK_CAPTURE(fill_page, 32bpp_vector, 4, zn::fill_span32_sse2, true)
    ->Name("fill_span/32bpp/vector");
BENCHMARK_CAPTURE(copy_page, memcpy, memcpy_bytes, false)->Name("copy_bytes/32bpp/memcpy");
BENCHMARK_CAPTURE(copy_page, plain, zn::copy_bytes_plain, false)->Name("copy_bytes/32bpp/plain");
BENCHMARK_CAPTURE(copy_page, vector, zn::copy_bytes_sse2, true)->Name("copy_bytes/32bpp/vector");
BENCHMARK_CAPTURE(blend_page, plain, zn::blend_fill_span_plain, false)
    ->Name("blend_fill/32bpp/plain");
BENCHMARK_CAPTURE(blend_page, vector, zn::blend_fill_span_sse2, true)
    ->Name("blend_fill/32bpp/vector");
#if ZNGFX_HAVE_PIXMAN
BENCHMARK(pixman_over_page)->Name("blend_fill/32bpp/pixman_over");
#endif
