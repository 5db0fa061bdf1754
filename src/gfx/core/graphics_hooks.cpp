// The graphics versions of the 25 console operations, installed by the mode set, and the
// small ones (cursor and size queries) that need nothing more than ScreenMode.
#include "gfx/core/graphics_hooks.h"

#include "input/key_queue.h"
#include "input/key_sleep.h"

namespace zn {

namespace {

// Returns the 1-based column from the 0-based cursor_col, and 0 when no mode is set; gfx_get_row
// works the same way for rows.
std::int32_t gfx_get_column() {
    const ScreenMode* mode = screen_mode();
    return mode != nullptr ? mode->cursor_col + 1 : 0;
}

std::int32_t gfx_get_row() {
    const ScreenMode* mode = screen_mode();
    return mode != nullptr ? mode->cursor_row + 1 : 0;
}

// Either pointer may be null, and that coordinate is then skipped.
void gfx_get_position(std::int32_t* column, std::int32_t* row) {
    if (column != nullptr)
        *column = gfx_get_column();
    if (row != nullptr)
        *row = gfx_get_row();
}

// Reports the mode's text grid size, or 0 by 0 when no mode is set.
void gfx_get_size(std::int32_t* columns, std::int32_t* rows) {
    const ScreenMode* mode = screen_mode();
    if (columns != nullptr)
        *columns = mode != nullptr ? mode->text_cols : 0;
    if (rows != nullptr)
        *rows = mode != nullptr ? mode->text_rows : 0;
}

// Does nothing, and gfx_spare_query always returns 0.
void gfx_view_changed() {}

std::uint32_t gfx_spare_query() {
    return 0;
}

}  // namespace

// Overwrites the whole table in one aggregate assignment, so any slot left unnamed would be
// zeroed; the designated initialisers must follow the declaration order of ConsoleHooks.
void install_graphics_hooks(ConsoleHooks& hooks) {
    hooks = ConsoleHooks{
        .key_string = gfx_key_string,
        .key_wait = gfx_key_wait,
        .key_pending = gfx_key_pending,
        .clear = screen_clear,
        .set_colours = colour_set,
        .move_cursor = gfx_move_cursor,
        .set_text_size = gfx_set_text_size,
        .get_column = gfx_get_column,
        .get_row = gfx_get_row,
        .get_position = gfx_get_position,
        .get_size = gfx_get_size,
        .print_text = gfx_print_text,
        .print_wide_text = gfx_print_wide_text,
        .read_line = gfx_read_line,
        .key_is_down = gfx_key_is_down,
        .get_mouse = gfx_get_mouse,
        .set_mouse = gfx_set_mouse,
        .port_in = port_read,
        .port_out = port_write,
        .view_changed = gfx_view_changed,
        .line_input = gfx_line_input,
        .line_input_wide = gfx_line_input_wide,
        .read_cell = read_screen_cell,
        .sleep = gfx_sleep,
        .spare_query = gfx_spare_query,
    };
}

}  // namespace zn
