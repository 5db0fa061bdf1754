// Console versions of the overridable console operations (the text console's own side),
// and the console state the graphics layer shares. The public operations in zngfx.h call
// these when no graphics mode has taken a slot.
#pragma once

#include <cstdint>

namespace zn {

void console_clear(std::int32_t kind);
std::int32_t console_move_cursor(std::int32_t row, std::int32_t column, std::int32_t cursor);
std::int32_t console_set_text_size(std::int32_t columns, std::int32_t rows);
std::int32_t console_get_column();
void console_get_position(std::int32_t* column, std::int32_t* row);
void console_get_size(std::int32_t* columns, std::int32_t* rows);
std::int32_t console_print_text(const char* text, std::int32_t length, std::int32_t mode);
std::int32_t console_print_wide_text(const std::uint16_t* text, std::int32_t length,
                                     std::int32_t mode);
void console_view_changed();

// The console after a graphics mode closes: 80 × 25 and cleared.
void console_reset_80x25();

// The console text runtime's own state that the graphics layer relies on: the stored text
// view (0-based lines; -1, -1: none set, so the whole screen) and the print column.
void text_view_store(std::int32_t top, std::int32_t bottom);
std::int32_t text_view_top();
std::int32_t text_view_bottom();
void print_column_set(std::int32_t column);  // 0-based; negative counts as 0

}  // namespace zn
