// The diff encoder: a first frame writes every cell, an unchanged one nothing, a change only
// its cells with the shortest cursor moves; and the cells made from a scaled picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/drivers/terminal/cell_encoder.h"

namespace zn {
namespace {

constexpr char BLOCK[] = "\xE2\x96\x80";

std::size_t count_blocks(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t at = s.find(BLOCK); at != std::string::npos; at = s.find(BLOCK, at + 3))
        ++n;
    return n;
}

struct Encoder {
    Encoder(std::int32_t c, std::int32_t r, CellColours k = CellColours::direct)
        : cols(c), rows(r), colours(k), cells(static_cast<std::size_t>(c) * r, Cell{0, 0}) {}
    std::int32_t cols, rows;
    CellColours colours;
    CellScreen screen;
    std::vector<Cell> cells;

    Cell& at(std::int32_t col, std::int32_t row) {
        return cells[static_cast<std::size_t>(row) * cols + col];
    }
    std::string frame() {
        std::string out;
        cell_encode(screen, cells, cols, rows, colours, out);
        return out;
    }
};

TEST(CellEncoder, FirstFrameWritesEveryCellAndAnUnchangedOneNothing) {
    Encoder e{80, 24};
    const std::string first = e.frame();
    EXPECT_EQ(count_blocks(first), 80u * 24u);
    // All black: one cursor placement per row (no wrap), colours set once.
    EXPECT_EQ(first.rfind("\x1b[1H\x1b[38;2;0;0;0;48;2;0;0;0m", 0), 0u);
    EXPECT_EQ(first.find("m", first.find("m") + 1), std::string::npos);
    EXPECT_EQ(e.frame(), "");
}

TEST(CellEncoder, OnePixelChangeWritesOneCellAndOneCursorMove) {
    Encoder e{80, 24};
    e.frame();
    e.at(5, 3).upper = 0xFF0000;
    EXPECT_EQ(e.frame(), std::string("\x1b[4;6H\x1b[38;2;255;0;0m") + BLOCK);
    EXPECT_EQ(e.frame(), "");
    // Back to black: the lower colour is still the pen's, only the upper one is set.
    e.at(5, 3).upper = 0;
    EXPECT_EQ(e.frame(), std::string("\x1b[4;6H\x1b[38;2;0;0;0m") + BLOCK);
}

TEST(CellEncoder, MovesAreTheShortestAndNeverRelyOnWrapping) {
    Encoder e{10, 3};
    e.frame();
    e.at(2, 0) = e.at(3, 0) = Cell{0x102030, 0};  // a run: one move
    e.at(7, 0).lower = 0x102030;                  // on the same row: a forward move
    e.at(9, 1).upper = 0x102030;                  // last column ...
    e.at(0, 2).upper = 0x102030;                  // ... then the next row's first
    const std::string expected = std::string("\x1b[1;3H\x1b[38;2;16;32;48m") + BLOCK + BLOCK +
                                 "\x1b[3C\x1b[38;2;0;0;0;48;2;16;32;48m" + BLOCK +
                                 "\x1b[2;10H\x1b[38;2;16;32;48;48;2;0;0;0m" + BLOCK + "\x1b[3H" +
                                 BLOCK;
    EXPECT_EQ(e.frame(), expected);
}

TEST(CellEncoder, PaletteColoursAndANewSizeRedrawEverything) {
    Encoder e{4, 2, CellColours::palette256};
    e.at(1, 1) = Cell{196, 16};
    const std::string first = e.frame();
    EXPECT_NE(first.find("\x1b[38;5;196;48;5;16m"), std::string::npos);
    Encoder bigger{5, 2, CellColours::palette256};
    bigger.screen = e.screen;
    EXPECT_EQ(count_blocks(bigger.frame()), 10u);
    // Colours changing their kind redraw too.
    e.colours = CellColours::direct;
    EXPECT_EQ(count_blocks(e.frame()), 8u);
}

TEST(CellsFromPicture, PlacesThePictureAndBlackensTheRest) {
    // A 2 × 3 picture centred in 4 × 3 cells: two rows, the second half used.
    const CellFit fit{4, 3, 2, 3, 1, 0};
    const std::uint32_t picture[] = {0x010101, 0x020202, 0x030303, 0x040404, 0xFF0000, 0x0000FF};
    std::vector<Cell> cells;
    cells_from_picture(fit, picture, CellColours::direct, cells);
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(cells[1], (Cell{0x010101, 0x030303}));
    EXPECT_EQ(cells[2], (Cell{0x020202, 0x040404}));
    EXPECT_EQ(cells[5], (Cell{0xFF0000, 0}));
    EXPECT_EQ(cells[6], (Cell{0x0000FF, 0}));
    for (std::size_t i : {0u, 3u, 4u, 7u, 8u, 9u, 10u, 11u})
        EXPECT_EQ(cells[i], (Cell{0, 0})) << i;
    cells_from_picture(fit, picture, CellColours::palette256, cells);
    EXPECT_EQ(cells[0], (Cell{16, 16}));
    EXPECT_EQ(cells[5], (Cell{196, 16}));
}

}  // namespace
}  // namespace zn
