// The mode set's internal side: the full mode set behind the two public opens, the numbered
// mode table, the conversion block, the close-at-exit handler, and controls for tests that
// forget the title or fail an allocation on purpose, so every failure path can be exercised.
#pragma once

#include <cstdint>

#include "zn/zngfx.h"

namespace zn {

struct ModeSpec {
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t depth;
    std::uint8_t line_repeat;
    const PaletteDesc* palette_desc;
    const FontDesc* font;
    std::uint8_t text_cols;
    std::uint8_t text_rows;
};

inline constexpr int MODE_TABLE_SIZE = 22;  // entries 0-21; 0 and 3-6 are empty
const ModeSpec& mode_table(std::int32_t mode_number);

// Replaces the open mode with the described one; mode number 0 or a null or zero-width
// description only closes (SCREEN_SHUTDOWN: without handing the console back).
std::int32_t screen_set_mode(const ModeSpec* info, std::int32_t mode_number, std::int32_t depth,
                             std::int32_t pages, std::int32_t refresh, std::int32_t flags);

// Closes an open mode; registered as an exit handler by the first open.
void screen_close_at_exit();

// 2048 bytes while a mode is open, else null: the converters' expansion tables.
std::uint8_t* conversion_block();

// Back to "no title set": the next open takes the executable's name.
void screen_forget_title();

// The nth allocation of the next opens fails (1 = the first); 0 turns it off.
void mode_set_fail_allocation(std::int32_t nth);

}  // namespace zn
