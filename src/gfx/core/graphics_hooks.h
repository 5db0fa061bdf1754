// The graphics versions of the console operations that the mode set installs.
#pragma once

#include <cstdint>

#include "zn/zngfx.h"

namespace zn {

// Fills all 25 slots with the graphics versions.
void install_graphics_hooks(ConsoleHooks& hooks);

// The graphics cursor move: 1-based row and column, 0 leaves a coordinate alone.
std::int32_t gfx_move_cursor(std::int32_t row, std::int32_t column, std::int32_t ignored);
inline void move_text_cursor(std::int32_t row, std::int32_t column) {
    gfx_move_cursor(row, column, 0);
}

// Graphics text (the text layer in gfx/draw/text.cpp).
std::int32_t gfx_set_text_size(std::int32_t columns, std::int32_t rows);
std::int32_t gfx_print_text(const char* text, std::int32_t length, std::int32_t mode);
std::int32_t gfx_print_wide_text(const std::uint16_t* text, std::int32_t length, std::int32_t mode);
char* gfx_read_line(char* buffer, std::int32_t length);
std::int32_t gfx_line_input(String* prompt, String* destination, std::int32_t size,
                            std::int32_t assign, std::int32_t question, std::int32_t newline);
std::int32_t gfx_line_input_wide(String* prompt, std::uint16_t* destination, std::int32_t size,
                                 std::int32_t question, std::int32_t newline);

}  // namespace zn
