// Straight lines with a 16-bit on/off style: outcode clipping against the view, then a
// Bresenham walk from the end left as the first point; boxes are handed to draw_box.
#include <algorithm>
#include <cstring>
#include <utility>

#include "gfx/core/dirty.h"
#include "gfx/core/draw_context.h"
#include "gfx/core/lock.h"
#include "gfx/core/palette.h"
#include "gfx/core/pixel_forms.h"
#include "gfx/draw/box.h"
#include "gfx/draw/draw_internal.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

constexpr std::uint32_t NO_COLOUR_GIVEN = 0x80000000u;

// Every move puts point 1 on the edge its code names, so a handful of moves settles any
// line; truncation can cost an extra move at a corner. A line still unsettled after this
// many moves only grazes a corner of the view (or came from absurd coordinates): it is
// treated as outside rather than looping on.
constexpr int MAX_CLIP_MOVES = 32;

struct Segment {
    std::int32_t x1, y1, x2, y2;
};

// The outcode loop. False when nothing of the segment lies in the view.
bool clip_segment(const DrawContext* ctx, Segment& s) {
    if (ctx->view_w <= 0 || ctx->view_h <= 0) {
        return false;
    }
    const std::int64_t left = ctx->view_x, top = ctx->view_y;
    const std::int64_t right = left + ctx->view_w - 1, bottom = top + ctx->view_h - 1;
    for (int moves = 0;; ++moves) {
        std::uint32_t c1 = clip_outcode(ctx, s.x1, s.y1);
        std::uint32_t c2 = clip_outcode(ctx, s.x2, s.y2);
        if ((c1 | c2) == 0) {
            return true;
        }
        if ((c1 & c2) != 0 || moves == MAX_CLIP_MOVES) {
            return false;
        }
        if (c1 == 0) {
            std::swap(s.x1, s.x2);
            std::swap(s.y1, s.y2);
            std::swap(c1, c2);
        }
        // Extended precision as the slope is defined; the coordinates are whole numbers, so
        // every intermediate is finite.
        const long double x1 = s.x1, y1 = s.y1;
        const long double m = s.x1 == s.x2
                                  ? 1.0L
                                  : static_cast<long double>(std::int64_t{s.y2} - s.y1) /
                                        static_cast<long double>(std::int64_t{s.x2} - s.x1);
        if (c1 & OUT_LEFT) {
            s.y1 = clamp_to_i32(trunc_to_i64(y1 + m * (left - x1)));
            s.x1 = static_cast<std::int32_t>(left);
        } else if (c1 & OUT_RIGHT) {
            s.y1 = clamp_to_i32(trunc_to_i64(y1 + m * (right - x1)));
            s.x1 = static_cast<std::int32_t>(right);
        } else if (c1 & OUT_ABOVE) {
            if (s.x1 != s.x2) {
                s.x1 = clamp_to_i32(trunc_to_i64(x1 + (top - y1) / m));
            }
            s.y1 = static_cast<std::int32_t>(top);
        } else {
            if (s.x1 != s.x2) {
                s.x1 = clamp_to_i32(trunc_to_i64(x1 + (bottom - y1) / m));
            }
            s.y1 = static_cast<std::int32_t>(bottom);
        }
    }
}

// A vertical or horizontal run from `low` to `high` along one axis. When the first given end
// was the high one the pattern is reversed and started so that it still begins there.
void draw_straight(DrawContext* ctx, bool vertical, std::int32_t fixed, std::int32_t from,
                   std::int32_t to, std::uint32_t colour, std::uint32_t style) {
    std::uint32_t mask = 0x8000;
    if (from > to) {
        std::swap(from, to);
        style = reverse_style(style);
        mask = 1u << ((to - from) % 16);
    }
    if (!vertical && style == 0xFFFF) {
        ctx->fill_span(ctx->lines[fixed] + static_cast<std::ptrdiff_t>(from) * ctx->target_bpp,
                       colour, to - from + 1);
        return;
    }
    for (std::int32_t i = from;; ++i) {
        if (style & mask) {
            if (vertical) {
                ctx->put_pixel(ctx, fixed, i, colour);
            } else {
                ctx->put_pixel(ctx, i, fixed, colour);
            }
        }
        mask = rotate_style_mask(mask, 1);
        if (i == to) {
            break;
        }
    }
}

// Bresenham from point 1 to point 2, the pattern advancing one bit per pixel.
void draw_sloped(DrawContext* ctx, const Segment& s, std::uint32_t colour, std::uint32_t style) {
    const std::int32_t sx = s.x2 > s.x1 ? 1 : -1;
    const std::int32_t sy = s.y2 > s.y1 ? 1 : -1;
    const std::int64_t dx = sx > 0 ? std::int64_t{s.x2} - s.x1 : std::int64_t{s.x1} - s.x2;
    const std::int64_t dy = sy > 0 ? std::int64_t{s.y2} - s.y1 : std::int64_t{s.y1} - s.y2;
    std::int32_t x = s.x1, y = s.y1;
    std::uint32_t mask = 0x8000;
    if (dx >= dy) {
        std::int64_t e = 2 * dy - dx;
        for (std::int64_t i = 0; i <= dx; ++i) {
            if (style & mask) {
                ctx->put_pixel(ctx, x, y, colour);
            }
            mask = rotate_style_mask(mask, 1);
            if (e >= 0) {
                y += sy;
                e -= 2 * dx;
            }
            x += sx;
            e += 2 * dy;
        }
    } else {
        std::int64_t e = 2 * dx - dy;
        for (std::int64_t i = 0; i <= dy; ++i) {
            if (style & mask) {
                ctx->put_pixel(ctx, x, y, colour);
            }
            mask = rotate_style_mask(mask, 1);
            if (e >= 0) {
                x += sx;
                e -= 2 * dy;
            }
            e += 2 * dx;
            y += sy;
        }
    }
}

// The same walk for a solid line drawn with the plain writer of its depth: a pointer that
// moves one pixel along the major axis per step and one pitch or one pixel across it,
// instead of a writer call and a row lookup per pixel. The line is cut into three
// stretches walked side by side without branches: one walk's steps depend on each other,
// three fill the processor's width (four would not fit its registers), and a random slope
// makes Bresenham's branch a coin toss. Pixel i of the walk lies
// floor((2·across·i + along) / (2·along)) steps across, which gives each stretch its start.
struct Walk {
    std::uint8_t* at;
    std::int64_t e;
};

// One step, without a branch: `turn` is all ones when the error says to step across.
template <typename Pixel>
inline void walk_step(Pixel value, Walk& w, std::ptrdiff_t major, std::ptrdiff_t minor,
                      std::int64_t straight, std::int64_t back) {
    std::memcpy(w.at, &value, sizeof value);
    const std::int64_t turn = ~(w.e >> 63);
    w.at += major + (minor & static_cast<std::ptrdiff_t>(turn));
    w.e += straight - (back & turn);
}

// floor(n / d) for 0 <= n < 2^62, 0 < d: through a double (a division there costs a few
// cycles where a 64-bit integer one costs dozens), corrected by one where it rounded.
inline std::int64_t floor_div(std::int64_t n, std::int64_t d) {
    auto q = static_cast<std::int64_t>(static_cast<double>(n) / static_cast<double>(d));
    while (q > 0 && q * d > n)
        --q;
    while ((q + 1) * d <= n)
        ++q;
    return q;
}

// Not inlined: the three walks need every register the caller would otherwise hold.
template <typename Pixel>
__attribute__((noinline)) void walk_solid(std::uint8_t* base, std::ptrdiff_t major,
                                          std::ptrdiff_t minor, std::int64_t along,
                                          std::int64_t across, std::uint32_t colour) {
    const auto value = static_cast<Pixel>(colour);
    const std::int64_t pixels = along + 1;
    const std::int64_t stretch = along < (std::int64_t{1} << 30) ? pixels / 3 : 0;
    const std::int64_t straight = 2 * across, back = 2 * along;
    auto walk_from = [&](std::int64_t first) {
        const std::int64_t steps = floor_div(2 * across * first + along, 2 * along);
        return Walk{
            .at = base + static_cast<std::ptrdiff_t>(first) * major +
                  static_cast<std::ptrdiff_t>(steps) * minor,
            .e = 2 * across * (first + 1) - along - 2 * along * steps,
        };
    };
    Walk a{.at = base, .e = 2 * across - along};
    Walk b = walk_from(stretch), c = walk_from(2 * stretch);
    for (std::int64_t i = stretch; i > 0; --i) {
        walk_step(value, a, major, minor, straight, back);
        walk_step(value, b, major, minor, straight, back);
        walk_step(value, c, major, minor, straight, back);
    }
    // The last walk goes on to the end.
    for (std::int64_t i = 3 * stretch; i < pixels; ++i) {
        walk_step(value, c, major, minor, straight, back);
    }
}

// False when the context's writer is not a plain store of the target's depth.
bool draw_solid_sloped(DrawContext* ctx, const Segment& s, std::uint32_t colour) {
    const PutPixelFn put = ctx->put_pixel;
    const std::int32_t bpp = ctx->target_bpp;
    const bool plain = (bpp == 1 && put == put_pixel8) || (bpp == 2 && put == put_pixel16) ||
                       (bpp == 4 && put == put_pixel32);
    if (!plain) {
        return false;
    }
    const std::ptrdiff_t step_x = s.x2 > s.x1 ? bpp : -bpp;
    const std::ptrdiff_t step_y =
        s.y2 > s.y1 ? ctx->target_pitch : -std::ptrdiff_t{ctx->target_pitch};
    const std::int64_t dx = s.x2 > s.x1 ? std::int64_t{s.x2} - s.x1 : std::int64_t{s.x1} - s.x2;
    const std::int64_t dy = s.y2 > s.y1 ? std::int64_t{s.y2} - s.y1 : std::int64_t{s.y1} - s.y2;
    std::uint8_t* start = ctx->lines[s.y1] + static_cast<std::ptrdiff_t>(s.x1) * bpp;
    const bool x_major = dx >= dy;
    const std::ptrdiff_t major = x_major ? step_x : step_y, minor = x_major ? step_y : step_x;
    const std::int64_t along = x_major ? dx : dy, across = x_major ? dy : dx;
    switch (bpp) {
        case 1:
            walk_solid<std::uint8_t>(start, major, minor, along, across, colour);
            break;
        case 2:
            walk_solid<std::uint16_t>(start, major, minor, along, across, colour);
            break;
        default:
            walk_solid<std::uint32_t>(start, major, minor, along, across, colour);
            break;
    }
    return true;
}

}  // namespace

std::uint32_t clip_outcode(const DrawContext* ctx, std::int32_t x, std::int32_t y) {
    std::uint32_t code = 0;
    if (x < ctx->view_x) {
        code |= OUT_LEFT;
    } else if (x >= std::int64_t{ctx->view_x} + ctx->view_w) {
        code |= OUT_RIGHT;
    }
    if (y < ctx->view_y) {
        code |= OUT_ABOVE;
    } else if (y >= std::int64_t{ctx->view_y} + ctx->view_h) {
        code |= OUT_BELOW;
    }
    return code;
}

std::uint32_t reverse_style(std::uint32_t style) {
    std::uint32_t s = style & 0xFFFF;
    s = ((s >> 1) & 0x5555) | ((s & 0x5555) << 1);
    s = ((s >> 2) & 0x3333) | ((s & 0x3333) << 2);
    s = ((s >> 4) & 0x0F0F) | ((s & 0x0F0F) << 4);
    s = ((s >> 8) & 0x00FF) | ((s & 0x00FF) << 8);
    return s;
}

void draw_line(const void* target, float x1, float y1, float x2, float y2, std::uint32_t colour,
               std::int32_t shape, std::uint32_t style, std::int32_t flags) {
    DrawContext* ctx = get_draw_context();
    if (screen_mode() == nullptr) {
        return;
    }
    set_draw_target(ctx, target);
    const std::uint32_t pixel = (static_cast<std::uint32_t>(flags) & NO_COLOUR_GIVEN)
                                    ? ctx->fg
                                    : pixel_from_colour(ctx->target_bpp, colour);
    select_writers(ctx, pixel);
    style &= 0xFFFF;

    apply_step(ctx, static_cast<std::uint32_t>(flags), &x1, &y1, &x2, &y2);
    Segment s;
    map_point(ctx, x1, y1, &s.x1, &s.y1);
    map_point(ctx, x2, y2, &s.x2, &s.y2);

    if (shape != 0) {
        order_corners(&s.x1, &s.y1, &s.x2, &s.y2);
        draw_box(s.x1, s.y1, s.x2, s.y2, pixel, shape == 2, style);
        return;
    }
    if (!clip_segment(ctx, s)) {
        return;
    }

    auto_lock();
    if (s.x1 == s.x2) {
        draw_straight(ctx, true, s.x1, s.y1, s.y2, pixel, style);
    } else if (s.y1 == s.y2) {
        draw_straight(ctx, false, s.y1, s.x1, s.x2, pixel, style);
    } else if (style != 0xFFFF || !draw_solid_sloped(ctx, s, pixel)) {
        draw_sloped(ctx, s, pixel, style);
    }
    mark_dirty_rows(ctx, std::min(s.y1, s.y2), std::max(s.y1, s.y2));
    auto_unlock();
}

}  // namespace zn
