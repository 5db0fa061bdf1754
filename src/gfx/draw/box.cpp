// Boxes in pixel coordinates: filled one span per row, or outlined edge by edge with the
// style pattern kept in the phase of the whole, unclipped outline.
#include <algorithm>

#include "gfx/core/dirty.h"
#include "gfx/core/draw_context.h"
#include "gfx/core/lock.h"
#include "gfx/core/pixel_forms.h"
#include "gfx/draw/box.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

// Plots `count` pixels from (x, y) stepping by (dx, dy) through the style pattern.
std::uint32_t plot_patterned(DrawContext* ctx, std::int32_t x, std::int32_t y, std::int32_t dx,
                             std::int32_t dy, std::int64_t count, std::uint32_t colour,
                             std::uint32_t style, std::uint32_t mask) {
    // Every pixel of the run advances the pattern by one bit, drawn or not, and the returned mask
    // lets the next edge carry on in phase.
    for (std::int64_t i = 0; i < count; ++i, x += dx, y += dy) {
        if (style & mask)
            ctx->put_pixel(ctx, x, y, colour);
        mask = rotate_style_mask(mask, 1);
    }
    return mask;
}

}  // namespace

// Returns at once without a screen, with an empty view, or when the box lies wholly outside the
// view; otherwise it is drawn clipped to the view.
void draw_box(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              std::uint32_t colour, std::int32_t filled, std::uint32_t style) {
    if (screen_mode() == nullptr)
        return;
    DrawContext* ctx = get_draw_context();
    if (ctx->view_w <= 0 || ctx->view_h <= 0)
        return;
    // The view edges are 64-bit, so view_x + view_w - 1 cannot overflow.
    const std::int64_t left = ctx->view_x, top = ctx->view_y;
    const std::int64_t right = left + ctx->view_w - 1, bottom = top + ctx->view_h - 1;
    if (x2 < left || y2 < top || x1 > right || y1 > bottom)
        return;
    // Clipped corners. For x1=0, x2=99 in a view of columns 10 to 89: L=10, R=89, width 80.
    const auto L = static_cast<std::int32_t>(std::max<std::int64_t>(x1, left));
    const auto T = static_cast<std::int32_t>(std::max<std::int64_t>(y1, top));
    const auto R = static_cast<std::int32_t>(std::min<std::int64_t>(x2, right));
    const auto B = static_cast<std::int32_t>(std::min<std::int64_t>(y2, bottom));
    const std::int32_t width = R - L + 1;
    const std::int32_t bpp = ctx->target_bpp;

    auto_lock();
    if (filled) {
        // All rows in one call: the vector writers keep short rows inline.
        const FillSpanFn fill_span = ctx->fill_span;
        equal_rows_writer(fill_span)(ctx->lines[T] + static_cast<std::ptrdiff_t>(L) * bpp,
                                     ctx->target_pitch, B - T + 1, colour, width, fill_span);
    } else {
        // Only the low 16 bits are the pattern; all bits set draws each row edge with one span
        // write.
        style &= 0xFFFF;
        const bool solid = style == 0xFFFF;
        std::uint32_t mask = 0x8000;
        // The pattern starts at the unclipped corner x1, so the L - x1 pixels cut off on the left
        // are skipped first.
        if (!solid)
            mask = rotate_style_mask(mask, std::int64_t{L} - x1);
        const std::int64_t height = B - T + 1;
        auto row_edge = [&](std::int32_t y, bool visible) {
            if (visible && solid) {
                ctx->fill_span(ctx->lines[y] + static_cast<std::ptrdiff_t>(L) * bpp, colour, width);
            } else if (visible) {
                mask = plot_patterned(ctx, L, y, 1, 0, width, colour, style, mask);
            } else {
                // A row outside the view still uses up its clipped width of pattern bits.
                mask = rotate_style_mask(mask, width);
            }
        };
        auto column_edge = [&](std::int32_t x, bool visible) {
            if (visible) {
                mask = plot_patterned(ctx, x, T, 0, 1, height, colour, style, mask);
            } else {
                mask = rotate_style_mask(mask, height);
            }
        };
        row_edge(y2, y2 <= bottom);
        // Skips the right part of this row and the left part of the next. In the example 10 + 10 =
        // 20 bits, so the 80 drawn pixels plus these make the full 100.
        mask = rotate_style_mask(mask, (std::int64_t{x2} - R) + (std::int64_t{L} - x1));
        row_edge(y1, y1 >= top);
        mask = rotate_style_mask(mask, (std::int64_t{x2} - R) + (std::int64_t{T} - y1));
        column_edge(x2, x2 <= right);
        mask = rotate_style_mask(mask, (std::int64_t{y2} - B) + (std::int64_t{T} - y1));
        column_edge(x1, x1 >= left);
    }
    // Only rows T to B can have changed.
    mark_dirty_rows(ctx, T, B);
    auto_unlock();
}

}  // namespace zn
