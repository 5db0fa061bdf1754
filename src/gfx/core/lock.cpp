// The screen lock shared with the driver's thread, DirtyLines marking, the graphics
// clear, text-cell read-back, the screen pointer and the mouse pass-through.
#include <algorithm>

#include "gfx/core/dirty.h"
#include "gfx/core/draw_context.h"
#include "gfx/core/graphics_hooks.h"
#include "gfx/core/lock.h"
#include "gfx/core/pixel_routines.h"
#include "gfx/core/text_cells.h"
#include "runtime/console.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

// The kind value that lets screen_clear pick its own kind: 1 when a graphics view is set, 0 when
// the text view spans every text row, otherwise 2.
constexpr std::int32_t CLEAR_BY_STATE = static_cast<std::int32_t>(0xFFFF0000u);

void mark_lines(ScreenMode* mode, std::int64_t first, std::int64_t last) {
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, mode->height - 1);
    if (first > last)
        return;
    pixel_routines.fill_bytes(mode->dirty + first, 1, static_cast<std::size_t>(last - first + 1));
}

// Puts the pen at the view's centre, rounding down: view_x 10 and view_w 101 give last_x 60.
void recentre(DrawContext* ctx) {
    ctx->last_x = static_cast<float>(ctx->view_x + ctx->view_w / 2);
    ctx->last_y = static_cast<float>(ctx->view_y + ctx->view_h / 2);
}

}  // namespace

void mark_dirty_rows(const DrawContext* ctx, std::int64_t first, std::int64_t last) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || ctx->lines == nullptr || ctx->lines[0] != mode->visible_buffer)
        return;
    mark_lines(mode, first, last);
}

// Sets SM_LOCKED without SM_AUTO_LOCKED, so auto_lock and auto_unlock leave this lock in place
// until screen_unlock; a second call while locked does nothing.
void screen_lock() {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || (mode->flags & SM_LOCKED))
        return;
    if (mode->driver->lock != nullptr)
        mode->driver->lock();
    mode->flags |= SM_LOCKED;
}

// A negative first line means 0 and a negative last line means the bottom line; lines are marked
// only when the work page is the visible page, and a held lock of either kind is released.
void screen_unlock(std::int32_t first_line, std::int32_t last_line) {
    DrawContext* ctx = get_draw_context();
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return;
    if (first_line < 0)
        first_line = 0;
    if (last_line < 0)
        last_line = mode->height - 1;
    if (ctx->work_page == mode->visible_page && first_line <= last_line &&
        last_line < mode->height) {
        mark_lines(mode, first_line, last_line);
    }
    if (mode->flags & SM_LOCKED) {
        if (mode->driver->unlock != nullptr)
            mode->driver->unlock();
        mode->flags &= ~(SM_LOCKED | SM_AUTO_LOCKED);
    }
}

void screen_clear(std::int32_t kind) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return;
    DrawContext* ctx = get_draw_context();
    set_draw_target(ctx, nullptr);
    // The writers are chosen for the background colour, so on a 4-byte blending mode a background
    // with alpha below 0xFF is blended, not copied.
    select_writers(ctx, ctx->bg);
    auto_lock();

    if (kind == CLEAR_BY_STATE) {
        if (ctx->flags & DC_VIEW) {
            kind = 1;
        } else {
            const bool whole = text_view_top() == 0 && text_view_bottom() == mode->text_rows - 1;
            kind = whole ? 0 : 2;
        }
    }
    const bool visible = ctx->lines[0] == mode->visible_buffer;
    if (kind == 0) {
        ctx->fill_span(ctx->lines[0], ctx->bg, mode->width * mode->height);
        if (visible)
            mark_lines(mode, 0, mode->height - 1);
        fill_cells(0, 0, mode->text_cols, mode->text_rows, ctx->work_page, ' ', ctx->fg, ctx->bg);
        move_text_cursor(text_view_top() + 1, 1);
        recentre(ctx);
    } else if (kind == 2) {
        const std::int32_t t = text_view_top(), b = text_view_bottom();
        // With a 16-line font and text rows 2..4, the pixel lines filled are 32..79, or fewer if
        // the page ends first.
        const std::int32_t h = mode->font->glyph_height;
        // Rows past the page (a text view taller than the font allows) are not filled.
        const std::int64_t first = std::int64_t{h} * t;
        const std::int64_t end = std::min<std::int64_t>(std::int64_t{h} * (b + 1), mode->height);
        if (first < end) {
            ctx->fill_span(ctx->lines[first], ctx->bg,
                           static_cast<std::int32_t>(mode->width * (end - first)));
            if (visible)
                mark_lines(mode, first, end - 1);
        }
        fill_cells(0, t, mode->text_cols, b + 1, ctx->work_page, ' ', ctx->fg, ctx->bg);
        move_text_cursor(t + 1, 1);
    } else if (ctx->view_w > 0 && ctx->view_h > 0) {
        std::uint8_t* row =
            ctx->lines[ctx->view_y] + static_cast<std::ptrdiff_t>(ctx->view_x) * ctx->target_bpp;
        for (std::int32_t y = 0; y < ctx->view_h; ++y, row += ctx->target_pitch) {
            ctx->fill_span(row, ctx->bg, ctx->view_w);
        }
        if (visible)
            mark_lines(mode, ctx->view_y, std::int64_t{ctx->view_y} + ctx->view_h - 1);
        recentre(ctx);
    } else {
        recentre(ctx);
    }
    auto_unlock();
}

// Reads a 1-based cell of the work page's grid, and gives 0 when out of range. what 0 gives the
// character; up to depth 4 it gives fg + 16*bg (fg 14, bg 1 gives 30), up to depth 8 fg + 256*bg,
// and deeper modes give bg for what 2, else fg.
std::int32_t read_screen_cell(std::int32_t column, std::int32_t row, std::int32_t what) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || column < 1 || column > mode->text_cols || row < 1 ||
        row > mode->text_rows || mode->text_cells == nullptr) {
        return 0;
    }
    const DrawContext* ctx = get_draw_context();
    const TextCell* grid = text_grid(mode, ctx->work_page);
    if (grid == nullptr)
        return 0;
    const TextCell& cell = grid[(row - 1) * mode->text_cols + (column - 1)];
    if (what == 0)
        return cell.character;
    if (mode->depth <= 4)
        return static_cast<std::int32_t>(cell.foreground + 16 * cell.background);
    if (mode->depth <= 8)
        return static_cast<std::int32_t>(cell.foreground + 256 * cell.background);
    return static_cast<std::int32_t>(what == 2 ? cell.background : cell.foreground);
}

std::uint8_t* screen_pointer() {
    if (screen_mode() == nullptr)
        return nullptr;
    DrawContext* ctx = get_draw_context();
    set_draw_target(ctx, nullptr);
    ctx->put_pixel = pixel_routines.put_pixel;
    ctx->get_pixel = pixel_routines.get_pixel;
    ctx->fill_span = pixel_routines.fill_span;
    return ctx->lines[0];
}

// Null outputs point at scratch variables, so the driver always gets five writable pointers; with
// no mode, no driver routine or a non-zero driver result, every output becomes -1 and the value of
// error_set(1) is returned.
std::int32_t gfx_get_mouse(std::int32_t* x, std::int32_t* y, std::int32_t* wheel,
                           std::int32_t* buttons, std::int32_t* clip) {
    std::int32_t scratch_wheel, scratch_buttons, scratch_clip;
    if (wheel == nullptr)
        wheel = &scratch_wheel;
    if (buttons == nullptr)
        buttons = &scratch_buttons;
    if (clip == nullptr)
        clip = &scratch_clip;
    std::int32_t scratch_x, scratch_y;
    if (x == nullptr)
        x = &scratch_x;
    if (y == nullptr)
        y = &scratch_y;
    auto fail = [&] {
        *x = *y = *wheel = *buttons = *clip = -1;
        return error_set(1);
    };
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || mode->driver->get_mouse == nullptr)
        return fail();
    auto_lock();
    const std::int32_t result = mode->driver->get_mouse(x, y, wheel, buttons, clip);
    auto_unlock();
    if (result != 0)
        return fail();
    return 0;
}

// The driver's result is not checked: once the call is made, 0 is returned.
std::int32_t gfx_set_mouse(std::int32_t x, std::int32_t y, std::int32_t cursor, std::int32_t clip) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || mode->driver->set_mouse == nullptr)
        return error_set(1);
    auto_lock();
    mode->driver->set_mouse(x, y, cursor, clip);
    auto_unlock();
    return 0;
}

}  // namespace zn
