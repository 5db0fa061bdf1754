// The drawing context and the coordinate pipeline every primitive runs through: target
// switch, writer choice, window mapping and relative steps (draw_context.cpp).
#pragma once

#include <cstdint>

#include "gfx/core/pixel_routines.h"

namespace zn {

// DrawContext.flags
inline constexpr std::uint32_t DC_FRESH = 0x01;
// Set while an image is the target; on the first switch to an image, set_draw_target saves the
// screen view into saved_view_*, and it restores that view when drawing returns to the screen.
inline constexpr std::uint32_t DC_ON_IMAGE = 0x02;
// map_point then scales x and y through window_x/window_y and window_xd/window_yd, and flips Y
// unless DC_WINDOW_NO_FLIP is also set.
inline constexpr std::uint32_t DC_WINDOW = 0x04;
inline constexpr std::uint32_t DC_WINDOW_NO_FLIP = 0x08;
inline constexpr std::uint32_t DC_VIEW = 0x10;
// map_point then skips adding view_x and view_y.
inline constexpr std::uint32_t DC_VIEW_ABSOLUTE = 0x20;

struct DrawContext {
    std::uint32_t id;
    std::int32_t work_page;
    // One pointer per target line, grown with realloc to line_capacity; lines[0] is compared with
    // the visible buffer to decide whether to mark DirtyLines.
    std::uint8_t** lines;
    std::int32_t line_capacity;
    std::int32_t target_bpp;
    std::int32_t target_pitch;
    const void* target;
    // The pen position: apply_step adds it for relative steps and stores the new end point after
    // each step.
    float last_x;
    float last_y;
    std::int32_t view_x;
    std::int32_t view_y;
    std::int32_t view_w;
    std::int32_t view_h;
    std::int32_t saved_view_x;
    std::int32_t saved_view_y;
    std::int32_t saved_view_w;
    std::int32_t saved_view_h;
    float window_x;
    float window_y;
    float window_xd;
    float window_yd;
    std::uint32_t fg;
    std::uint32_t bg;
    PutPixelFn put_pixel;
    GetPixelFn get_pixel;
    FillSpanFn fill_span;
    std::uint32_t flags;
};

DrawContext* get_draw_context();
void set_draw_target(DrawContext* ctx, const void* image);
void select_writers(DrawContext* ctx, std::uint32_t colour);
void map_point(const DrawContext* ctx, float x, float y, std::int32_t* out_x, std::int32_t* out_y);
void apply_step(DrawContext* ctx, std::uint32_t kind, float* x1, float* y1, float* x2, float* y2);
void order_corners(std::int32_t* x1, std::int32_t* y1, std::int32_t* x2, std::int32_t* y2);

}  // namespace zn
