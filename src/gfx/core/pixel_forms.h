// Both forms of every pixel and span routine by name: the plain ones (pixel.cpp) and the
// SSE2 ones (pixel_sse2.cpp), so tests and benchmarks can call each form directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/core/pixel_routines.h"

namespace zn {

// Whether select_pixel_routines takes the vector forms: cpu_features().sse2, so the
// ZNGFX_NO_SIMD switch and a test override count.
bool pixel_vector_forms();

// Plain forms. Counts of pixels at or below 0 write nothing. copy_bytes copies as memmove
// does, so overlapping runs come out whole in both forms.
void* fill_bytes_plain(void* dest, std::int32_t value, std::size_t count);
void* copy_bytes_plain(void* dest, const void* src, std::size_t count);

void put_pixel8(DrawContext* ctx, std::int32_t x, std::int32_t y, std::uint32_t colour);
void put_pixel16(DrawContext* ctx, std::int32_t x, std::int32_t y, std::uint32_t colour);
void put_pixel32(DrawContext* ctx, std::int32_t x, std::int32_t y, std::uint32_t colour);
std::uint32_t get_pixel8(DrawContext* ctx, std::int32_t x, std::int32_t y);
std::uint32_t get_pixel16(DrawContext* ctx, std::int32_t x, std::int32_t y);
std::uint32_t get_pixel32(DrawContext* ctx, std::int32_t x, std::int32_t y);

void* fill_span8_plain(void* dest, std::uint32_t colour, std::int32_t count);
void* fill_span16_plain(void* dest, std::uint32_t colour, std::int32_t count);
void* fill_span32_plain(void* dest, std::uint32_t colour, std::int32_t count);
void copy_span8_plain(void* dest, const void* src, std::int32_t count);
void copy_span16_plain(void* dest, const void* src, std::int32_t count);
void copy_span32_plain(void* dest, const void* src, std::int32_t count);

// Plain blending keeps the colour's alpha byte in the pixel.
void blend_put_pixel_plain(DrawContext* ctx, std::int32_t x, std::int32_t y, std::uint32_t colour);
void* blend_fill_span_plain(void* dest, std::uint32_t colour, std::int32_t count);

// Vector forms; call them only when cpu_detected().sse2. Same memory results as the plain
// forms, except that vector blending stores the blend of the two alpha bytes.
void* fill_bytes_sse2(void* dest, std::int32_t value, std::size_t count);
void* copy_bytes_sse2(void* dest, const void* src, std::size_t count);
void* fill_span8_sse2(void* dest, std::uint32_t colour, std::int32_t count);
void* fill_span16_sse2(void* dest, std::uint32_t colour, std::int32_t count);
void* fill_span32_sse2(void* dest, std::uint32_t colour, std::int32_t count);
void copy_span8_sse2(void* dest, const void* src, std::int32_t count);
void copy_span16_sse2(void* dest, const void* src, std::int32_t count);
void copy_span32_sse2(void* dest, const void* src, std::int32_t count);
void blend_put_pixel_sse2(DrawContext* ctx, std::int32_t x, std::int32_t y, std::uint32_t colour);
void* blend_fill_span_sse2(void* dest, std::uint32_t colour, std::int32_t count);

// Many rows of one colour for the filled shapes, written by one call instead of one per
// row. Chosen once per shape from the span routine in use: the vector byte and 32-bit forms
// keep short rows inline; any other routine is called row by row, as before.
//
// Mirrored rows: pairs about a centre row, row k of the pair at below[k] and *(above - k),
// both from byte (left + insets[k]) × bpp for width − 2 × insets[k] pixels (at least one).
struct MirroredRows {
    std::uint8_t* const* below;
    std::uint8_t* const* above;
    const std::int32_t* insets;
    std::int32_t count;
    std::int64_t left;
    std::int64_t width;
    std::int64_t bpp;
    std::uint32_t colour;
    FillSpanFn fill;
};
using MirroredRowsFn = void (*)(const MirroredRows& rows);
// `count` rows of `pixels` each (nothing when either is below 1), `pitch` bytes apart.
using EqualRowsFn = void (*)(std::uint8_t* row, std::ptrdiff_t pitch, std::int32_t count,
                             std::uint32_t colour, std::int32_t pixels, FillSpanFn fill);

MirroredRowsFn mirrored_rows_writer(FillSpanFn fill);
EqualRowsFn equal_rows_writer(FillSpanFn fill);

void fill_mirrored_rows_plain(const MirroredRows& rows);
void fill_equal_rows_plain(std::uint8_t* row, std::ptrdiff_t pitch, std::int32_t count,
                           std::uint32_t colour, std::int32_t pixels, FillSpanFn fill);
void fill_mirrored_rows8_sse2(const MirroredRows& rows);
void fill_mirrored_rows32_sse2(const MirroredRows& rows);
void fill_equal_rows8_sse2(std::uint8_t* row, std::ptrdiff_t pitch, std::int32_t count,
                           std::uint32_t colour, std::int32_t pixels, FillSpanFn fill);
void fill_equal_rows32_sse2(std::uint8_t* row, std::ptrdiff_t pitch, std::int32_t count,
                            std::uint32_t colour, std::int32_t pixels, FillSpanFn fill);

}  // namespace zn
