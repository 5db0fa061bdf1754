// The drawing context and the coordinate pipeline: target switch between screen and
// image, writer choice, window mapping with rounding, relative steps and the graphics view.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx/core/draw_context.h"
#include "gfx/core/palette.h"
#include "gfx/core/pixel_routines.h"
#include "gfx/draw/box.h"
#include "runtime/runtime.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

constexpr std::uint32_t IMAGE_HEADER_TYPE = 7;
constexpr std::int32_t NO_RECT = -32768;

// Room for `count` line pointers; false (lines unchanged) if memory runs out.
bool ensure_lines(DrawContext* ctx, std::int32_t count) {
    if (count <= ctx->line_capacity && ctx->lines != nullptr)
        return true;
    auto* grown = static_cast<std::uint8_t**>(std::realloc(
        ctx->lines, static_cast<std::size_t>(count > 0 ? count : 1) * sizeof(std::uint8_t*)));
    if (grown == nullptr)
        return false;
    ctx->lines = grown;
    ctx->line_capacity = count;
    return true;
}

std::uint32_t read_u32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint16_t read_u16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// An image no larger than a screen can be (16-bit sides), whose lines all lie within one
// addressable block. Anything beyond that is taken as a corrupt header, not an image.
constexpr std::uint32_t MAX_IMAGE_SIDE = 65535;

struct ImageShape {
    std::int32_t bpp, width, height, pitch;
    std::uint8_t* pixels;
};

// The image's shape from its header as it is now; false for a header no image can have.
bool read_image_shape(const void* image, std::int32_t screen_bpp, ImageShape* shape) {
    const auto* header = static_cast<const std::uint8_t*>(image);
    std::uint32_t bpp, width, height, pitch;
    if (read_u32(header) == IMAGE_HEADER_TYPE) {
        bpp = read_u32(header + 4);
        width = read_u32(header + 8);
        height = read_u32(header + 12);
        pitch = read_u32(header + 16);
        // Only depths the pixel routines know, and lines wide enough for their pixels.
        if ((bpp != 1 && bpp != 2 && bpp != 4) || width > MAX_IMAGE_SIDE ||
            height > MAX_IMAGE_SIDE || pitch > 0x7FFFFFFFu || std::uint64_t{width} * bpp > pitch) {
            return false;
        }
        shape->pixels = const_cast<std::uint8_t*>(header + 32);
    } else {
        bpp = static_cast<std::uint32_t>(screen_bpp);
        width = read_u16(header) >> 3u;
        height = read_u16(header + 2);
        pitch = width * bpp;
        shape->pixels = const_cast<std::uint8_t*>(header + 4);
    }
    if (std::uint64_t{height} * pitch > static_cast<std::uint64_t>(PTRDIFF_MAX))
        return false;
    shape->bpp = static_cast<std::int32_t>(bpp);
    shape->width = static_cast<std::int32_t>(width);
    shape->height = static_cast<std::int32_t>(height);
    shape->pitch = static_cast<std::int32_t>(pitch);
    return true;
}

// Rounds half away from zero; values outside the i32 range (and NaN) saturate so no
// conversion is undefined.
template <typename Real>
std::int32_t round_away(Real v) {
    if (!(v == v))
        return 0;
    v = v > 0 ? v + Real(0.5) : v - Real(0.5);
    if (v >= Real(2147483647.0))
        return 2147483647;
    if (v <= Real(-2147483648.0))
        return static_cast<std::int32_t>(0x80000000u);
    return static_cast<std::int32_t>(v);
}

// round_away of a float through double, with the usual magnitudes (below 2^30, so the
// result needs no saturation and NaN fails the test) on a short path.
inline std::int64_t round_plain(float v) {
    const double d = v;
    if (std::fabs(d) < 1073741824.0) {
        return static_cast<std::int64_t>(d + std::copysign(0.5, d));
    }
    return round_away(d);
}

// A point that far out is clipped anyway; saturating keeps it far out without overflow.
std::int32_t saturate(std::int64_t v) {
    if (v > 2147483647)
        return 2147483647;
    if (v < -2147483647 - 1)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

}  // namespace

DrawContext* get_draw_context() {
    // The context block lives as long as the process, so once had it is kept here instead of
    // being asked of the runtime by every primitive.
    static std::atomic<DrawContext*> known{nullptr};
    DrawContext* ctx = known.load(std::memory_order_relaxed);
    if (ctx == nullptr) {
        ctx = static_cast<DrawContext*>(context_slot(CONTEXT_SLOT_DRAW, sizeof(DrawContext)));
        known.store(ctx, std::memory_order_relaxed);
    }
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || ctx->id == mode->id)
        return ctx;

    std::free(ctx->lines);
    std::memset(static_cast<void*>(ctx), 0, sizeof *ctx);
    ctx->id = mode->id;
    ctx->saved_view_w = mode->width;
    ctx->saved_view_h = mode->height;
    ensure_lines(ctx, mode->height);
    ctx->fg = mode->depth == 8 ? 15 : mode->colour_mask;
    ctx->bg = mode->colour_mask & 0xFF000000u;
    ctx->flags = DC_FRESH;
    set_draw_target(ctx, nullptr);
    select_writers(ctx, 0xFF000000u);
    return ctx;
}

void set_draw_target(DrawContext* ctx, const void* image) {
    // Back to the screen while it already is the target (every primitive asks): nothing to do.
    if (image == nullptr && ctx->target == nullptr && !(ctx->flags & (DC_FRESH | DC_ON_IMAGE))) {
        return;
    }
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return;
    if (image != nullptr) {
        // The header is read on every call, even for the target already in use: a program
        // may have rewritten it (or reused the block for another image) since.
        ImageShape shape;
        if (!read_image_shape(image, mode->bytes_per_pixel, &shape) ||
            !ensure_lines(ctx, shape.height)) {
            // A header that cannot be trusted gets an empty view: nothing draws into it, and
            // nothing meant for it lands on the screen or on the image before.
            shape = ImageShape{mode->bytes_per_pixel, 0, 0, 0, nullptr};
        }
        const bool same = image == ctx->target && (ctx->flags & DC_ON_IMAGE) &&
                          ctx->target_bpp == shape.bpp && ctx->target_pitch == shape.pitch &&
                          ctx->view_w == shape.width && ctx->view_h == shape.height &&
                          ctx->lines != nullptr && ctx->lines[0] == shape.pixels;
        if (!(ctx->flags & DC_ON_IMAGE)) {
            ctx->saved_view_x = ctx->view_x;
            ctx->saved_view_y = ctx->view_y;
            ctx->saved_view_w = ctx->view_w;
            ctx->saved_view_h = ctx->view_h;
        }
        ctx->view_x = 0;
        ctx->view_y = 0;
        ctx->view_w = shape.width;
        ctx->view_h = shape.height;
        ctx->target_bpp = shape.bpp;
        ctx->target_pitch = shape.pitch;
        // The routine table is shared by every target: always the image's own depth.
        select_pixel_routines(shape.bpp);
        ctx->put_pixel = pixel_routines.put_pixel;
        ctx->get_pixel = pixel_routines.get_pixel;
        ctx->fill_span = pixel_routines.fill_span;
        if (!same && ctx->lines != nullptr) {
            ctx->lines[0] = shape.pixels;
            for (std::int32_t i = 1; i < shape.height; ++i) {
                ctx->lines[i] = shape.pixels + static_cast<std::ptrdiff_t>(i) * shape.pitch;
            }
        }
        ctx->flags |= DC_ON_IMAGE;
        ctx->target = image;
        return;
    }
    if (ctx->flags & (DC_FRESH | DC_ON_IMAGE)) {
        ctx->view_x = ctx->saved_view_x;
        ctx->view_y = ctx->saved_view_y;
        ctx->view_w = ctx->saved_view_w;
        ctx->view_h = ctx->saved_view_h;
        ctx->target_bpp = mode->bytes_per_pixel;
        ctx->target_pitch = mode->pitch;
        std::int32_t page = ctx->work_page;
        if (page < 0 || page >= mode->page_count)
            page = 0;
        std::uint8_t* base = mode->pages[page];
        for (std::int32_t i = 0; i < mode->height; ++i) {
            ctx->lines[i] = base + static_cast<std::ptrdiff_t>(i) * mode->pitch;
        }
        select_pixel_routines(mode->bytes_per_pixel);
        ctx->put_pixel = pixel_routines.put_pixel;
        ctx->get_pixel = pixel_routines.get_pixel;
        ctx->fill_span = pixel_routines.fill_span;
        ctx->flags &= ~(DC_FRESH | DC_ON_IMAGE);
    }
    ctx->target = nullptr;
}

void select_writers(DrawContext* ctx, std::uint32_t colour) {
    // The mode is asked only when the colour and depth could blend at all.
    bool blend = false;
    if (ctx->target_bpp == 4 && (colour >> 24) != 0xFF) {
        const ScreenMode* mode = screen_mode();
        blend = mode != nullptr && (mode->flags & SM_BLEND);
    }
    if (blend) {
        ctx->put_pixel = pixel_routines.blend_put_pixel;
        ctx->fill_span = pixel_routines.blend_fill_span;
    } else {
        ctx->put_pixel = pixel_routines.put_pixel;
        ctx->fill_span = pixel_routines.fill_span;
    }
    ctx->get_pixel = pixel_routines.get_pixel;
}

void map_point(const DrawContext* ctx, float x, float y, std::int32_t* out_x, std::int32_t* out_y) {
    std::int64_t X, Y;
    if (ctx->flags & DC_WINDOW) {
        const long double fx = static_cast<long double>(ctx->view_w) *
                               (static_cast<long double>(x) - ctx->window_x) /
                               (static_cast<long double>(ctx->window_xd) - 1);
        const long double fy = static_cast<long double>(ctx->view_h) *
                               (static_cast<long double>(y) - ctx->window_y) /
                               (static_cast<long double>(ctx->window_yd) - 1);
        X = round_away(fx);
        Y = round_away(fy);
    } else {
        // A float plus one half is exact in double, so this rounds as extended precision
        // would, without the cost of x87 conversions on the hot path.
        X = round_plain(x);
        Y = round_plain(y);
    }
    if ((ctx->flags & DC_WINDOW) && !(ctx->flags & DC_WINDOW_NO_FLIP))
        Y = ctx->view_h - 1 - Y;
    if (!(ctx->flags & DC_VIEW_ABSOLUTE)) {
        X += ctx->view_x;
        Y += ctx->view_y;
    }
    *out_x = saturate(X);
    *out_y = saturate(Y);
}

void apply_step(DrawContext* ctx, std::uint32_t kind, float* x1, float* y1, float* x2, float* y2) {
    switch (kind & 7) {
        case 1:
            if (x2 != nullptr && y2 != nullptr) {
                *x2 += *x1;
                *y2 += *y1;
            }
            break;
        case 2:
        case 5:
            *x1 += ctx->last_x;
            *y1 += ctx->last_y;
            break;
        case 3:
            *x1 += ctx->last_x;
            *y1 += ctx->last_y;
            if (x2 != nullptr && y2 != nullptr) {
                *x2 += *x1;
                *y2 += *y1;
            }
            break;
        default:
            break;
    }
    if (x2 != nullptr && y2 != nullptr) {
        ctx->last_x = *x2;
        ctx->last_y = *y2;
    } else {
        ctx->last_x = *x1;
        ctx->last_y = *y1;
    }
}

void order_corners(std::int32_t* x1, std::int32_t* y1, std::int32_t* x2, std::int32_t* y2) {
    if (*x1 > *x2)
        std::swap(*x1, *x2);
    if (*y1 > *y2)
        std::swap(*y1, *y2);
}

void set_view(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              std::uint32_t fill, std::uint32_t border, std::uint32_t view_flags) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return;
    DrawContext* ctx = get_draw_context();
    set_draw_target(ctx, nullptr);
    select_writers(ctx, border);
    order_corners(&x1, &y1, &x2, &y2);
    // Each corner on its own: OR-ing them would take (-32768, 0, 0, 0) for "no view" too.
    if (x1 == NO_RECT && y1 == NO_RECT && x2 == NO_RECT && y2 == NO_RECT) {
        ctx->flags &= ~DC_VIEW;
        ctx->view_x = 0;
        ctx->view_y = 0;
        ctx->view_w = mode->width;
        ctx->view_h = mode->height;
        return;
    }
    ctx->flags |= DC_VIEW;
    if (view_flags & 0x1) {
        ctx->flags |= DC_VIEW_ABSOLUTE;
    } else {
        ctx->flags &= ~DC_VIEW_ABSOLUTE;
    }
    if (!(view_flags & 0x40000000u)) {
        const std::uint32_t colour = pixel_from_colour(ctx->target_bpp, border) & mode->colour_mask;
        ctx->view_x = 0;
        ctx->view_y = 0;
        ctx->view_w = mode->width;
        ctx->view_h = mode->height;
        // The border lies one pixel outside the rectangle; 64-bit so -1 and +1 cannot wrap.
        draw_box(saturate(std::int64_t{x1} - 1), saturate(std::int64_t{y1} - 1),
                 saturate(std::int64_t{x2} + 1), saturate(std::int64_t{y2} + 1), colour, 0, 0xFFFF);
    }
    auto clamp = [](std::int32_t v, std::int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    ctx->view_x = clamp(x1, mode->width);
    ctx->view_y = clamp(y1, mode->height);
    // x2 + 1 in 64 bits: the far corner may be the largest i32.
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x2} + 1, mode->width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y2} + 1, mode->height);
    ctx->view_w = static_cast<std::int32_t>(std::max<std::int64_t>(right - ctx->view_x, 0));
    ctx->view_h = static_cast<std::int32_t>(std::max<std::int64_t>(bottom - ctx->view_y, 0));
    if (!(view_flags & 0x80000000u)) {
        const std::uint32_t previous = ctx->bg;
        ctx->bg = pixel_from_colour(ctx->target_bpp, fill);
        screen_clear(1);
        ctx->bg = previous;
    }
}

}  // namespace zn
