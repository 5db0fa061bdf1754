// Console versions of the overridable console operations (the text console's own side).
// The public operations in zngfx.h call these when no graphics mode has taken a slot.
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

}  // namespace zn
