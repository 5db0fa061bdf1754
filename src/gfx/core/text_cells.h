// The per-page grids of remembered text cells and the graphics text cursor, as the mode
// set, the clear and the text layer use them (text_cells.cpp).
#pragma once

#include <cstdint>

#include "gfx/core/draw_context.h"
#include "zn/zngfx.h"

namespace zn {

// Frees the grids of the open mode and, when `create` is set, makes new ones (the work
// page's filled with blanks in the context's colours). A grid that cannot be had stays null.
void alloc_text_cells(DrawContext* ctx, std::int32_t create);

// Frees the text-cell grids of a mode (one per page) and empties its pointer.
void release_text_cells(ScreenMode* mode);

// Fills cells [x1, x2) × [y1, y2) of one page's grid, clipped to the grid.
void fill_cells(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                std::int32_t page, std::int32_t character, std::uint32_t foreground,
                std::uint32_t background);

// 0-based; a negative coordinate is left alone. Returns (row & 0xFF) << 8 | (column & 0xFF)
// after the move.
std::int32_t set_cursor(std::int32_t row, std::int32_t col);

}  // namespace zn
