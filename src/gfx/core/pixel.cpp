// Pixel and span routines: the plain forms, the process-wide routine table and its
// selection by bytes per pixel and CPU features.
#include <cstring>

#include "gfx/core/draw_context.h"
#include "gfx/core/pixel_forms.h"
#include "gfx/core/pixel_routines.h"
#include "gfx/simd/cpu_features.h"
#include "zn/zngfx.h"

namespace zn {

// Until the first selection only the byte routines are defined by the system; the pixel
// slots hold the 1-byte forms so that an early call writes bytes instead of crashing.
constinit PixelRoutines pixel_routines = {
    .fill_bytes = fill_bytes_plain,
    .copy_bytes = copy_bytes_plain,
    .put_pixel = put_pixel8,
    .get_pixel = get_pixel8,
    .fill_span = fill_span8_plain,
    .blend_put_pixel = put_pixel8,
    .blend_fill_span = fill_span8_plain,
    .copy_span = copy_span8_plain,
};

namespace {

// Row start from the context's line table plus x times the pixel size. x is widened to ptrdiff_t
// before the multiply, so the byte offset is computed at pointer width. The line table is indexed
// directly, so x and y must lie inside the target.
std::uint8_t* pixel_address(const DrawContext* ctx, std::int32_t x, std::int32_t y,
                            std::int32_t bytes_per_pixel) {
    return ctx->lines[y] + static_cast<std::ptrdiff_t>(x) * bytes_per_pixel;
}

// Red and blue share one word, green goes alone; the 32-bit wrap-around of the difference
// and the logical shift give exactly floor((d × (256 − a) + c × a) / 256) per byte.
std::uint32_t blend_keep_alpha(std::uint32_t dest, std::uint32_t colour) {
    const std::uint32_t alpha = colour >> 24;
    const std::uint32_t d_rb = dest & 0xFF00FFu;
    const std::uint32_t d_g = dest & 0xFF00u;
    // Example: alpha 0x80 with destination red 0x00 and colour red 0xFF gives (0xFF0000 × 0x80) >>
    // 8 = 0x7F8000, masked to red 0x7F. The mask after the add drops the bits a wrapped negative
    // difference spreads into the byte between red and blue.
    const std::uint32_t rb = (d_rb + ((((colour & 0xFF00FFu) - d_rb) * alpha) >> 8)) & 0xFF00FFu;
    const std::uint32_t g = (d_g + ((((colour & 0xFF00u) - d_g) * alpha) >> 8)) & 0xFF00u;
    return (colour & 0xFF000000u) | rb | g;
}

// memcpy lets a 4-byte pixel be read or written at any address, since rows need not be 4-byte
// aligned.
std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void store32(std::uint8_t* p, std::uint32_t value) {
    std::memcpy(p, &value, sizeof value);
}

}  // namespace

// Gives the same answer as the test that select_pixel_routines uses. Callers can therefore predict
// which forms the table will hold.
bool pixel_vector_forms() {
    return cpu_features().sse2;
}

void select_pixel_routines(std::int32_t bytes_per_pixel) {
    ScreenMode* mode = screen_mode();
    const CpuFeatures cpu = cpu_features();
    // With no screen mode yet, the flags are left alone and blending stays off. The MMX bit is
    // only ever added here, never cleared.
    if (mode != nullptr && cpu.mmx) {
        mode->flags |= SM_MMX;
    }
    const bool vector = cpu.sse2;
    const bool blend = mode != nullptr && (mode->flags & SM_BLEND) != 0;

    // Working copy. Every slot is reassigned below before any slot of the shared table is written.
    PixelRoutines r = pixel_routines;
    r.fill_bytes = vector ? fill_bytes_sse2 : fill_bytes_plain;
    r.copy_bytes = vector ? copy_bytes_sse2 : copy_bytes_plain;
    switch (bytes_per_pixel) {
        case 1:
            r.put_pixel = put_pixel8;
            r.get_pixel = get_pixel8;
            r.fill_span = vector ? fill_span8_sse2 : fill_span8_plain;
            r.copy_span = vector ? copy_span8_sse2 : copy_span8_plain;
            break;
        case 2:
            r.put_pixel = put_pixel16;
            r.get_pixel = get_pixel16;
            r.fill_span = vector ? fill_span16_sse2 : fill_span16_plain;
            r.copy_span = vector ? copy_span16_sse2 : copy_span16_plain;
            break;
        // Any depth other than 1 or 2, including 3 or 0, takes the 4-byte routines.
        default:
            r.put_pixel = put_pixel32;
            r.get_pixel = get_pixel32;
            r.fill_span = vector ? fill_span32_sse2 : fill_span32_plain;
            r.copy_span = vector ? copy_span32_sse2 : copy_span32_plain;
            break;
    }
    // Without blending, the blend slots hold the ordinary writes, so drawing code can call them
    // whatever the mode.
    r.blend_put_pixel = r.put_pixel;
    r.blend_fill_span = r.fill_span;
    // Blending is set up only for depths other than 1 and 2. At 8 and 16 bits the blend slots stay
    // the ordinary writes even when SM_BLEND is set.
    if (blend && bytes_per_pixel != 1 && bytes_per_pixel != 2) {
        r.blend_put_pixel = vector ? blend_put_pixel_sse2 : blend_put_pixel_plain;
        r.blend_fill_span = vector ? blend_fill_span_sse2 : blend_fill_span_plain;
    }
    // Only slots that change are stored: a driver thread's converter reads copy_bytes from
    // this table while the program's thread may be reselecting it for another target.
    auto store = [](auto& slot, auto routine) {
        // A reselection for the same depth and CPU writes none of the slots.
        if (slot != routine)
            slot = routine;
    };
    store(pixel_routines.fill_bytes, r.fill_bytes);
    store(pixel_routines.copy_bytes, r.copy_bytes);
    store(pixel_routines.put_pixel, r.put_pixel);
    store(pixel_routines.get_pixel, r.get_pixel);
    store(pixel_routines.fill_span, r.fill_span);
    store(pixel_routines.blend_put_pixel, r.blend_put_pixel);
    store(pixel_routines.blend_fill_span, r.blend_fill_span);
    store(pixel_routines.copy_span, r.copy_span);
}

// A zero count may come with a null pointer; the C library must not see that.
void* fill_bytes_plain(void* dest, std::int32_t value, std::size_t count) {
    if (count != 0) {
        std::memset(dest, value & 0xFF, count);
    }
    return dest;
}

// memmove rather than memcpy, so overlapping source and destination runs (scrolling within one
// surface) copy whole.
void* copy_bytes_plain(void* dest, const void* src, std::size_t count) {
    if (count != 0) {
        std::memmove(dest, src, count);
    }
    return dest;
}

// Only the low byte of the colour is stored. The 16-bit form keeps the low 16 bits, and the
// getters return the pixel zero-extended.
void put_pixel8(DrawContext* ctx, std::int32_t x, std::int32_t y, std::uint32_t colour) {
    *pixel_address(ctx, x, y, 1) = static_cast<std::uint8_t>(colour);
}

// Pixel rows are not assumed aligned, so 2-byte values go through memcpy.
void put_pixel16(DrawContext* ctx, std::int32_t x, std::int32_t y, std::uint32_t colour) {
    const auto value = static_cast<std::uint16_t>(colour);
    std::memcpy(pixel_address(ctx, x, y, 2), &value, sizeof value);
}

void put_pixel32(DrawContext* ctx, std::int32_t x, std::int32_t y, std::uint32_t colour) {
    store32(pixel_address(ctx, x, y, 4), colour);
}

std::uint32_t get_pixel8(DrawContext* ctx, std::int32_t x, std::int32_t y) {
    return *pixel_address(ctx, x, y, 1);
}

std::uint32_t get_pixel16(DrawContext* ctx, std::int32_t x, std::int32_t y) {
    std::uint16_t value;
    std::memcpy(&value, pixel_address(ctx, x, y, 2), sizeof value);
    return value;
}

std::uint32_t get_pixel32(DrawContext* ctx, std::int32_t x, std::int32_t y) {
    return load32(pixel_address(ctx, x, y, 4));
}

void* fill_span8_plain(void* dest, std::uint32_t colour, std::int32_t count) {
    // The sign test comes before the cast to size_t, so a negative count writes nothing instead of
    // becoming a huge byte count.
    if (count > 0) {
        fill_bytes_plain(dest, static_cast<std::int32_t>(colour & 0xFF),
                         static_cast<std::size_t>(count));
    }
    return dest;
}

void* fill_span16_plain(void* dest, std::uint32_t colour, std::int32_t count) {
    auto* p = static_cast<std::uint8_t*>(dest);
    const auto value = static_cast<std::uint16_t>(colour);
    // A count at or below 0 never enters the loop, matching the guarded forms.
    for (std::int32_t i = 0; i < count; ++i, p += 2) {
        std::memcpy(p, &value, sizeof value);
    }
    return dest;
}

void* fill_span32_plain(void* dest, std::uint32_t colour, std::int32_t count) {
    auto* p = static_cast<std::uint8_t*>(dest);
    for (std::int32_t i = 0; i < count; ++i, p += 4) {
        store32(p, colour);
    }
    return dest;
}

void copy_span8_plain(void* dest, const void* src, std::int32_t count) {
    if (count > 0) {
        copy_bytes_plain(dest, src, static_cast<std::size_t>(count));
    }
}

// The byte count is formed in size_t only after the positivity check, so count × 2 cannot go
// negative.
void copy_span16_plain(void* dest, const void* src, std::int32_t count) {
    if (count > 0) {
        copy_bytes_plain(dest, src, static_cast<std::size_t>(count) * 2);
    }
}

void copy_span32_plain(void* dest, const void* src, std::int32_t count) {
    if (count > 0) {
        copy_bytes_plain(dest, src, static_cast<std::size_t>(count) * 4);
    }
}

// Fixed at 4 bytes per pixel. The table installs it only at depths other than 1 and 2.
void blend_put_pixel_plain(DrawContext* ctx, std::int32_t x, std::int32_t y, std::uint32_t colour) {
    std::uint8_t* p = pixel_address(ctx, x, y, 4);
    store32(p, blend_keep_alpha(load32(p), colour));
}

void* blend_fill_span_plain(void* dest, std::uint32_t colour, std::int32_t count) {
    auto* p = static_cast<std::uint8_t*>(dest);
    for (std::int32_t i = 0; i < count; ++i, p += 4) {
        store32(p, blend_keep_alpha(load32(p), colour));
    }
    return dest;
}

// Example: left 10, insets[k] 3, width 20, bpp 4 gives a byte offset of 13 × 4 = 52 and 20 − 6 =
// 14 pixels in both rows of pair k. The arithmetic is done in 64 bits so the offset and the
// doubled inset cannot overflow 32 bits. Each pair costs two calls to rows.fill.
void fill_mirrored_rows_plain(const MirroredRows& rows) {
    const std::int64_t bpp = rows.bpp;
    for (std::int32_t k = 0; k < rows.count; ++k) {
        const std::int64_t offset = (rows.left + rows.insets[k]) * bpp;
        const auto pixels =
            static_cast<std::int32_t>(rows.width - 2 * std::int64_t{rows.insets[k]});
        rows.fill(rows.below[k] + offset, rows.colour, pixels);
        rows.fill(*(rows.above - k) + offset, rows.colour, pixels);
    }
}

// The row pointer moves by pitch after each call. A count at or below 0 writes nothing; a pixel
// count at or below 0 is left to fill.
void fill_equal_rows_plain(std::uint8_t* row, std::ptrdiff_t pitch, std::int32_t count,
                           std::uint32_t colour, std::int32_t pixels, FillSpanFn fill) {
    for (std::int32_t y = 0; y < count; ++y, row += pitch) {
        fill(row, colour, pixels);
    }
}

// The vector forms stand in only for the very span routines they repeat inline.
MirroredRowsFn mirrored_rows_writer(FillSpanFn fill) {
    // Matching is by function pointer. The 16-bit vector fill, the blending fills and every plain
    // fill get the writer that calls fill once per row.
    if (fill == fill_span8_sse2)
        return fill_mirrored_rows8_sse2;
    if (fill == fill_span32_sse2)
        return fill_mirrored_rows32_sse2;
    return fill_mirrored_rows_plain;
}

// Chosen the same way as the mirrored writer: only the vector 8- and 32-bit span fills get their
// inline row writers.
EqualRowsFn equal_rows_writer(FillSpanFn fill) {
    if (fill == fill_span8_sse2)
        return fill_equal_rows8_sse2;
    if (fill == fill_span32_sse2)
        return fill_equal_rows32_sse2;
    return fill_equal_rows_plain;
}

}  // namespace zn
