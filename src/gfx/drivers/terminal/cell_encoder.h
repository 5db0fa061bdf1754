// The terminal's picture as cells and the diff encoder: the escape sequences that turn what
// the terminal shows into the next frame, sending only the cells that changed. No I/O.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/drivers/terminal/cell_colour.h"
#include "gfx/drivers/terminal/cell_picture.h"

namespace zn {

// One cell: the upper half block in `upper`, the rest in `lower`. Colours are 0x00RRGGBB
// for direct colour, palette entries otherwise.
struct Cell {
    std::uint32_t upper, lower;
    bool operator==(const Cell&) const = default;
};

// The cells of a terminal of fit.cols × fit.rows showing picture (fit.width × fit.height,
// 0x00RRGGBB), black around it and below an odd last line.
void cells_from_picture(const CellFit& fit, const std::uint32_t* picture, CellColours colours,
                        std::vector<Cell>& cells);

// What the terminal shows as far as the encoder knows. A fresh one (or one whose size or
// colours differ from the next frame's) is unknown: the next frame writes every cell.
struct CellScreen {
    std::int32_t cols = 0, rows = 0;
    CellColours colours = CellColours::direct;
    bool known = false;
    std::vector<Cell> cells;
    // The colours last set; meaningful only while known.
    std::uint32_t pen_upper = 0, pen_lower = 0;
    bool pen_known = false;
};

// Appends to out what turns the screen into `next` (cols × rows cells) and records `next`
// as shown. Cells are written as the upper half block, with auto-wrap off: the cursor is
// placed before each run of changed cells, never assumed to wrap.
void cell_encode(CellScreen& screen, const std::vector<Cell>& next, std::int32_t cols,
                 std::int32_t rows, CellColours colours, std::string& out);

}  // namespace zn
