// The process-wide pixel routine table: the routine types, the table every drawing call
// reads, and its selection by bytes per pixel (pixel.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zn {

struct DrawContext;

using PutPixelFn = void (*)(DrawContext* ctx, std::int32_t x, std::int32_t y, std::uint32_t colour);
using GetPixelFn = std::uint32_t (*)(DrawContext* ctx, std::int32_t x, std::int32_t y);
using FillSpanFn = void* (*)(void* dest, std::uint32_t colour, std::int32_t count);
using FillBytesFn = void* (*)(void* dest, std::int32_t value, std::size_t count);
using CopyBytesFn = void* (*)(void* dest, const void* src, std::size_t count);
using CopySpanFn = void (*)(void* dest, const void* src, std::int32_t count);

// Rewritten by every selection.
struct PixelRoutines {
    FillBytesFn fill_bytes;
    CopyBytesFn copy_bytes;
    PutPixelFn put_pixel;
    GetPixelFn get_pixel;
    FillSpanFn fill_span;
    PutPixelFn blend_put_pixel;
    FillSpanFn blend_fill_span;
    CopySpanFn copy_span;
};
extern PixelRoutines pixel_routines;

void select_pixel_routines(std::int32_t bytes_per_pixel);

}  // namespace zn
