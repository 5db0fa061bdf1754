// Text in graphics mode: glyph pixels and cells per depth, wrapping and the pending wrap,
// text-view scrolling, control characters, the font and grid change, and the line editor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/core/draw_context.h"
#include "gfx/core/mode_set.h"
#include "gfx/core/graphics_hooks.h"
#include "gfx/draw/text_internal.h"
#include "input/key_queue.h"
#include "runtime/console.h"
#include "test_support/crc32.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

// The 8×8 'L': asymmetric, so a mirrored bit order shows.
constexpr const char* GLYPH_L[8] = {
    "####....", ".##.....", ".##.....", ".##.....", ".##...#.", ".##..##.", "#######.", "........",
};

class TextTest : public ::testing::Test {
protected:
    // Keys left queued by an earlier test would otherwise feed this test's line editor.
    void SetUp() override { drain_keys(); }
    void TearDown() override {
        drain_keys();
        screen_close_at_exit();
    }

    void open(std::int32_t w, std::int32_t h, std::int32_t depth, std::int32_t pages = 1) {
        ASSERT_EQ(screen_open_sized(w, h, depth, pages, SCREEN_HEADLESS, 0), 0);
        // Opening marks rows, so these are cleared and dirty_rows() then reports only what the
        // test draws.
        clean_dirty();
    }
    static void drain_keys() {
        // key_fetch gives 0 once the queue is empty.
        while (key_fetch() != 0) {
        }
    }
    static ScreenMode* mode() { return screen_mode(); }
    static void print(const std::string& s) {
        print_text(s.data(), static_cast<std::int32_t>(s.size()), 0);
    }
    static void at(std::int32_t row, std::int32_t col) {  // 0-based
        // locate takes 1-based row and column. A success packs the row into the high byte (0x030A
        // for row 3, column 10), so the assertion treats a result of 1 as a rejected position.
        ASSERT_NE(locate(row + 1, col + 1, 0), 1);
    }
    static std::int32_t cell(std::int32_t col, std::int32_t row) {  // 0-based
        // read_screen_cell takes the column first, both 1-based. Its last argument is 0 for the
        // character, 1 for the colour and 2 for the background, as the tests use it.
        return read_screen_cell(col + 1, row + 1, 0);
    }
    static std::string row_text(std::int32_t row, std::int32_t from, std::int32_t count) {
        std::string s;
        for (std::int32_t c = from; c < from + count; ++c) {
            s.push_back(static_cast<char>(cell(c, row)));
        }
        return s;
    }
    static std::uint32_t pixel(std::int32_t x, std::int32_t y) {
        // The offset is y*pitch + x*bytes_per_pixel. At 640×480 depth 8, pixel (8,0) is byte 8.
        const std::uint8_t* p = mode()->pages[0] + static_cast<std::size_t>(y) * mode()->pitch +
                                static_cast<std::size_t>(x) * mode()->bytes_per_pixel;
        std::uint32_t v = 0;
        // Only bytes_per_pixel bytes are copied, and the rest of v stays zero.
        std::memcpy(&v, p, static_cast<std::size_t>(mode()->bytes_per_pixel));
        return v;
    }
    static void clean_dirty() {
        // The dirty table holds one byte per pixel row.
        std::memset(mode()->dirty, 0, static_cast<std::size_t>(mode()->height));
    }
    static std::vector<int> dirty_rows() {
        std::vector<int> rows;
        for (int y = 0; y < mode()->height; ++y) {
            if (mode()->dirty[y])
                rows.push_back(y);
        }
        return rows;
    }
    static std::vector<int> range(int first, int last) {
        std::vector<int> v;
        for (int y = first; y <= last; ++y)
            v.push_back(y);
        return v;
    }
    static std::vector<std::uint8_t> page_copy() {
        const std::uint8_t* p = mode()->pages[0];
        return {p, p + static_cast<std::size_t>(mode()->pitch) * mode()->height};
    }
    static std::uint32_t page_crc() {
        const std::size_t size = static_cast<std::size_t>(mode()->pitch) * mode()->height;
        return test::crc32(mode()->pages[0], size);
    }
    // Expects the glyph picture at cell (col, row) of an 8-wide font in fg ('#') / bg ('.').
    static void expect_glyph(std::int32_t col, std::int32_t row, const char* const* picture,
                             std::int32_t rows, std::uint32_t fg, std::uint32_t bg) {
        // Row offsets follow the mode's font height (8 or 16), while cell columns are always 8
        // pixels wide here.
        const std::int32_t gh = mode()->font->glyph_height;
        for (std::int32_t j = 0; j < rows; ++j) {
            for (std::int32_t k = 0; k < 8; ++k) {
                const std::uint32_t want = picture[j][k] == '#' ? fg : bg;
                ASSERT_EQ(pixel(col * 8 + k, row * gh + j), want)
                    << "glyph row " << j << " pixel " << k;
            }
        }
    }
    static void post_keys(const std::vector<std::int32_t>& keys) {
        for (std::int32_t k : keys)
            key_post(k);
    }
    static std::string read_line_from(const std::vector<std::int32_t>& keys, std::int32_t capacity,
                                      bool* got = nullptr) {
        post_keys(keys);
        // One extra byte is allowed for the terminator. The 0x7f fill makes untouched bytes
        // distinguishable from written ones.
        std::vector<char> buffer(static_cast<std::size_t>(capacity) + 1, '\x7f');
        char* line = runtime_context().hooks.read_line(buffer.data(), capacity);
        if (got != nullptr)
            *got = line != nullptr;
        // A null result gives an empty string. `got` tells that case apart from a genuinely empty
        // line.
        return line != nullptr ? std::string(line) : std::string();
    }
    static std::int32_t count_cells(std::int32_t character) {
        std::int32_t n = 0;
        for (std::int32_t r = 0; r < mode()->text_rows; ++r) {
            for (std::int32_t c = 0; c < mode()->text_cols; ++c)
                n += cell(c, r) == character;
        }
        return n;
    }
};

// ---- glyphs, cells and colours ----------------------------------------------------------

TEST_F(TextTest, LetterAtHomeDrawsItsCellAndMarksExactlyItsRows) {
    open(640, 480, 8);
    print("L");
    // At depth 8 the default foreground is 15 and the background 0.
    expect_glyph(0, 0, GLYPH_L, 8, 15, 0);
    EXPECT_EQ(pixel(8, 0), 0u);  // the next cell is untouched background
    EXPECT_EQ(cell(0, 0), 'L');
    // At depth 8 the cell colour packs foreground + 256 × background.
    EXPECT_EQ(read_screen_cell(1, 1, 1), 15);  // foreground 15 + 256 × background 0
    // An 8-high glyph on text row 0 marks exactly pixel rows 0..7.
    EXPECT_EQ(dirty_rows(), range(0, 7));
    // text_column is 1-based, so the cursor at 0-based column 1 reads as 2.
    EXPECT_EQ(text_column(), 2);
    EXPECT_EQ(mode()->cursor_row, 0);
}

// Each depth case names the default pixel values, the colours given to colour_set, the pixels they
// turn into and the cell colour read back.
struct DepthCase {
    std::int32_t depth;
    std::uint32_t fg, bg;          // default pixel values
    std::uint32_t set_fg, set_bg;  // colours given to colour_set
    std::uint32_t new_fg, new_bg;  // pixel values they become
    std::int32_t cell_colour;      // read_screen_cell(…, 1) after the change
};

class TextDepthTest : public TextTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(TextDepthTest, GlyphsUseTheContextColoursAtAKnownCell) {
    const DepthCase& c = GetParam();
    open(640, 480, c.depth);
    at(2, 4);
    print(
        "\xDB"
        "L");
    const char* block[8] = {"########", "########", "########", "########",
                            "########", "########", "########", "########"};
    expect_glyph(4, 2, block, 8, c.fg, c.bg);
    expect_glyph(5, 2, GLYPH_L, 8, c.fg, c.bg);
    // Text row 2 of an 8-high font covers pixel rows 16..23.
    EXPECT_EQ(dirty_rows(), range(16, 23));
    // The byte 0xDB is stored as character 219.
    EXPECT_EQ(cell(4, 2), 219);

    colour_set(c.set_fg, c.set_bg, 0);
    at(2, 6);
    print("L");
    expect_glyph(6, 2, GLYPH_L, 8, c.new_fg, c.new_bg);
    EXPECT_EQ(read_screen_cell(7, 3, 1), c.cell_colour);
    // Above depth 8 the colour read holds only the foreground pixel, and selector 2 returns the
    // background.
    if (c.depth > 8) {
        EXPECT_EQ(read_screen_cell(7, 3, 2), static_cast<std::int32_t>(c.new_bg));
    }
}

// At 16 bits, 0xFF8040 becomes 0xFC08: red 0xFF→31 gives 0xF800, green 0x80→32 gives 0x0400, blue
// 0x40→8 gives 0x0008. Blue 0xFF→31 gives 0x001F. At 32 bits the values stay as given.
INSTANTIATE_TEST_SUITE_P(
    Depths, TextDepthTest,
    ::testing::Values(DepthCase{8, 15, 0, 4, 1, 4, 1, 4 + 256 * 1},
                      DepthCase{16, 0xFFFF, 0, 0xFF8040, 0x0000FF, 0xFC08, 0x001F, 0xFC08},
                      DepthCase{32, 0xFFFFFFFF, 0xFF000000, 0x80123456, 0xFF00FF00, 0x80123456,
                                0xFF00FF00, static_cast<std::int32_t>(0x80123456)}),
    [](const auto& info) { return "Depth" + std::to_string(info.param.depth); });

TEST_F(TextTest, FourBitModeUsesTheTallFontAndPacksCellColoursByNibble) {
    // Numbered mode 12 is the 4-bit mode named by the test, with a 16-high font.
    ASSERT_EQ(screen_open_numbered(12, 0, 1, SCREEN_HEADLESS, 0), 0);
    clean_dirty();
    colour_set(9, 2, 0);
    print("\xDB");
    // Column 3 of the solid block is foreground 9 on all 16 rows, and row 16 below it is still
    // background.
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(pixel(3, y), 9u);
    EXPECT_EQ(pixel(3, 16), 0u);
    EXPECT_EQ(dirty_rows(), range(0, 15));
    // At 4 bits the colour packs by nibble: 9 + 16 × 2 = 41.
    EXPECT_EQ(read_screen_cell(1, 1, 1), 9 + 16 * 2);
}

TEST_F(TextTest, HighCharactersAreTheirCodePageGlyphsAndReadBackUnchanged) {
    open(640, 480, 8);
    print("\xE9");
    const char* theta[8] = {"..###...", ".##.##..", "##...##.", "#######.",
                            "##...##.", ".##.##..", "..###...", "........"};
    expect_glyph(0, 0, theta, 8, 15, 0);
    EXPECT_EQ(cell(0, 0), 0xE9);
}

TEST_F(TextTest, PagesKeepTheirOwnCellsAndOnlyTheVisiblePageMarksRows) {
    open(320, 200, 8, 2);
    // Page 1 shown, page 0 still the work page: drawn and remembered, nothing marked.
    mode()->visible_page = 1;
    // The page index and its buffer are switched together so they agree on which page is shown.
    mode()->visible_buffer = mode()->pages[1];
    // The literal is split because 'b' is a hex digit and would otherwise join the \xDB escape.
    print(
        "\xDB"
        "b");
    // Page 0 is drawn but not shown, so no row is marked.
    EXPECT_TRUE(dirty_rows().empty());
    EXPECT_EQ(pixel(0, 0), 15u);
    EXPECT_EQ(mode()->pages[1][0], 0);
    // text_cells is indexed by page first. Cell 1 of page 0 holds 'b'.
    EXPECT_EQ(mode()->text_cells[0][1].character, 'b');
    EXPECT_EQ(mode()->text_cells[1][1].character, 0);  // the other grid stays as created

    mode()->visible_page = 0;
    mode()->visible_buffer = mode()->pages[0];
    at(3, 0);
    print("c");
    // Text row 3 is pixel rows 24..31, marked now that page 0 is shown again.
    EXPECT_EQ(dirty_rows(), range(24, 31));
}

// ---- wrapping and scrolling -------------------------------------------------------------

TEST_F(TextTest, TextWrapsAtTheRightEdgeOntoTheNextRow) {
    open(640, 480, 8);
    at(5, 0);
    // 80 characters fill row 5 exactly. Row 5 is not the bottom row, so the cursor moves straight
    // to row 6 with no pending wrap.
    print(std::string(80, 'x'));
    EXPECT_EQ(mode()->cursor_row, 6);
    EXPECT_EQ(mode()->cursor_col, 0);
    EXPECT_EQ(mode()->flags & SM_WRAP_PENDING, 0u);

    // Column 77 plus 3 reaches 80, so "def" continues on row 8.
    at(7, 77);
    print("abcdef");
    EXPECT_EQ(row_text(7, 77, 3), "abc");
    EXPECT_EQ(row_text(8, 0, 3), "def");
    EXPECT_EQ(mode()->cursor_row, 8);
    EXPECT_EQ(mode()->cursor_col, 3);
}

TEST_F(TextTest, FillingTheBottomRowLeavesAPendingWrapAndTheNextPrintScrollsOnce) {
    open(640, 480, 8);
    // The 'M' marks row 58 so the scroll can be traced.
    at(58, 0);
    print("M");
    at(59, 0);
    // Filling the bottom row leaves the cursor on column 79 with SM_WRAP_PENDING set, and nothing
    // has scrolled yet.
    print(std::string(80, 'x'));
    EXPECT_EQ(mode()->cursor_row, 59);
    EXPECT_EQ(mode()->cursor_col, 79);
    EXPECT_NE(mode()->flags & SM_WRAP_PENDING, 0u);
    EXPECT_EQ(cell(0, 58), 'M');  // nothing scrolled yet
    const std::vector<std::uint8_t> before = page_copy();

    clean_dirty();
    // The next character settles the pending wrap: one scroll, then 'y' at row 59 column 0.
    print("y");
    EXPECT_EQ(mode()->flags & SM_WRAP_PENDING, 0u);
    EXPECT_EQ(cell(0, 57), 'M');
    EXPECT_EQ(row_text(58, 0, 80), std::string(80, 'x'));
    EXPECT_EQ(cell(0, 59), 'y');
    EXPECT_EQ(cell(1, 59), ' ');
    EXPECT_EQ(mode()->cursor_row, 59);
    EXPECT_EQ(mode()->cursor_col, 1);
    const std::vector<std::uint8_t> after = page_copy();
    // Pixel rows moved up by one glyph height.
    EXPECT_EQ(std::memcmp(after.data(), before.data() + 8 * 640, 472 * 640), 0);
    EXPECT_EQ(dirty_rows(), range(0, 479));
}

TEST_F(TextTest, LineFeedOnTheViewsBottomRowScrollsOnlyTheBand) {
    open(640, 480, 8);
    // Each row gets its own letter, cycling A..Z, so any moved row shows.
    for (std::int32_t r = 0; r < 60; ++r) {
        at(r, 0);
        print(std::string(80, static_cast<char>('A' + r % 26)));
    }
    // 1-based rows 10..20 are 0-based rows 9..19. A nonzero result means the view was accepted.
    ASSERT_NE(set_text_view(10, 20, 0), 0);  // 1-based: rows 9..19 0-based
    at(19, 5);
    const std::vector<std::uint8_t> before = page_copy();
    clean_dirty();
    print("\n");

    EXPECT_EQ(mode()->cursor_row, 19);
    EXPECT_EQ(mode()->cursor_col, 0);
    // Rows 9..18 take the letter of the row below, row 19 is blank, and every other row is
    // unchanged.
    for (std::int32_t r = 0; r < 60; ++r) {
        std::string want;
        if (r >= 9 && r < 19) {
            want = std::string(80, static_cast<char>('A' + (r + 1) % 26));
        } else if (r == 19) {
            want = std::string(80, ' ');
        } else {
            want = std::string(80, static_cast<char>('A' + r % 26));
        }
        EXPECT_EQ(row_text(r, 0, 80), want) << "row " << r;
    }
    // The freed row's colour is 15, which is foreground 15 + 256 × background 0.
    EXPECT_EQ(read_screen_cell(1, 20, 1), 15);  // the freed row's cells in fg/bg
    const std::vector<std::uint8_t> after = page_copy();
    const std::size_t line = 640;
    // Pixel rows 0..71 above the band are unchanged, 72..151 come from 80..159, 152..159 are
    // cleared, and rows from 160 on are unchanged.
    EXPECT_EQ(std::memcmp(after.data(), before.data(), 72 * line), 0);
    EXPECT_EQ(std::memcmp(after.data() + 72 * line, before.data() + 80 * line, 80 * line), 0);
    for (std::size_t i = 152 * line; i < 160 * line; ++i)
        ASSERT_EQ(after[i], 0) << i;
    EXPECT_EQ(std::memcmp(after.data() + 160 * line, before.data() + 160 * line, 320 * line), 0);
    EXPECT_EQ(dirty_rows(), range(72, 159));
}

TEST_F(TextTest, ScrollingByMoreThanTheBandClearsIt) {
    open(640, 480, 8);
    for (std::int32_t r = 0; r < 6; ++r) {
        at(r, 0);
        print("row");
    }
    // 1-based rows 3..4 give a band of 0-based rows 2..3.
    ASSERT_NE(set_text_view(3, 4, 0), 0);
    at(3, 0);
    // Each line feed on the band's bottom row scrolls the band once. Three scrolls of a two-row
    // band leave both rows blank, while rows 1 and 4 outside it keep "row".
    print("\n\n\n");
    EXPECT_EQ(row_text(1, 0, 3), "row");
    EXPECT_EQ(row_text(2, 0, 3), "   ");
    EXPECT_EQ(row_text(3, 0, 3), "   ");
    EXPECT_EQ(row_text(4, 0, 3), "row");
    // Pixel rows 16..31 and x 0..23 are the three "row" cells of text rows 2..3.
    for (int y = 16; y < 32; ++y) {
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(pixel(x, y), 0u);
    }
    EXPECT_EQ(mode()->cursor_row, 3);
}

// ---- control characters -----------------------------------------------------------------

struct ControlCase {
    const char* name;
    std::int32_t start_col;
    std::string text;
    std::int32_t col, row_step;  // cursor afterwards
    std::string cells;           // row contents from column 0, over a row of '#'
    bool draws;
};

class TextControlTest : public TextTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(TextControlTest, MovesTheCursorAndDrawsAsDefined) {
    const ControlCase& c = GetParam();
    open(640, 480, 8);
    at(4, 0);
    // Twenty '#' cells show which cells a control code erases and which it skips.
    print(std::string(20, '#'));
    at(4, c.start_col);
    clean_dirty();
    print(c.text);
    EXPECT_EQ(mode()->cursor_col, c.col);
    EXPECT_EQ(mode()->cursor_row, 4 + c.row_step);
    EXPECT_EQ(row_text(4, 0, static_cast<std::int32_t>(c.cells.size())), c.cells);
    // A row is marked exactly when the control code drew something.
    EXPECT_EQ(dirty_rows().empty(), !c.draws);
}

// A tab writes spaces up to the next multiple of 8 (3→8, 8→16). Backspace moves left without
// erasing, so "ab\bc" from column 2 leaves "ac" and the cursor at 4. Line feed also returns to
// column 0. NUL and other control bytes are drawn as glyphs.
INSTANTIATE_TEST_SUITE_P(
    Controls, TextControlTest,
    ::testing::Values(
        ControlCase{"TabToNextStop", 3, "\t", 8, 0, "###     ###", true},
        ControlCase{"TabOnAStopMovesAFullEight", 8, "\t", 16, 0, "########        ####", true},
        ControlCase{"BackspaceAtColumnZero", 0, "\b", 0, 0, "####", false},
        ControlCase{"BackspaceDoesNotErase", 5, "\b", 4, 0, "######", false},
        ControlCase{"BackspaceThenOverwrite", 2, "ab\bc", 4, 0, "##ac##", true},
        ControlCase{"CarriageReturn", 5, "\r", 0, 0, "######", false},
        ControlCase{"LineFeedReturnsToColumnZero", 5, "\n", 0, 1, "######", false},
        ControlCase{"BellDrawsNothing", 5, "\a", 5, 0, "######", false},
        ControlCase{"ZeroByteIsGlyphZero", 1, std::string("\0", 1), 2, 0, std::string("#\0##", 4),
                    true},
        ControlCase{"OtherControlCodesAreGlyphs", 1, "\x1b\x01", 3, 0, "#\x1b\x01#", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextTest, TextLongerThanABatchKeepsItsPlaceAndTabStops) {
    open(640, 480, 8);
    std::string text;
    for (int i = 0; i < 700; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    text += "\tend";
    print(text);
    // 700 characters: rows 0..7 full, 60 on row 8; the tab goes to column 64.
    EXPECT_EQ(row_text(3, 0, 2), text.substr(240, 2));
    EXPECT_EQ(row_text(8, 58, 2), text.substr(698, 2));
    // The tab fills columns 60..63 with spaces, "end" takes 64..66, and the cursor ends on 67.
    EXPECT_EQ(row_text(8, 60, 7), "    end");
    EXPECT_EQ(mode()->cursor_col, 67);
}

TEST_F(TextTest, EmptyPrintActsOnlyWithItsFlag) {
    open(640, 480, 8);
    at(59, 0);
    print(std::string(80, 'x'));
    ASSERT_NE(mode()->flags & SM_WRAP_PENDING, 0u);
    // An empty print without the flag leaves the pending wrap alone.
    print_text("", 0, 0);
    EXPECT_NE(mode()->flags & SM_WRAP_PENDING, 0u);
    // With PRINT_EVEN_IF_EMPTY the pending wrap is settled: the full row scrolls up to row 58 and
    // the cursor goes to row 59, column 0.
    print_text("", 0, PRINT_EVEN_IF_EMPTY);
    EXPECT_EQ(mode()->flags & SM_WRAP_PENDING, 0u);
    EXPECT_EQ(mode()->cursor_row, 59);
    EXPECT_EQ(mode()->cursor_col, 0);
    EXPECT_EQ(row_text(58, 0, 2), "xx");
}

TEST_F(TextTest, MoveCursorIsOneBasedAndClearsThePendingWrap) {
    open(640, 480, 8);
    at(59, 0);
    print(std::string(80, 'x'));
    // 0x030A packs row 3 and column 10, which become the 0-based cursor (2, 9).
    EXPECT_EQ(locate(3, 10, 0), 0x030A);
    EXPECT_EQ(mode()->cursor_row, 2);
    EXPECT_EQ(mode()->cursor_col, 9);
    EXPECT_EQ(mode()->flags & SM_WRAP_PENDING, 0u);
    // The graphics slot itself: 0 or less leaves a coordinate alone, down to the smallest.
    gfx_move_cursor(INT32_MIN, 0, 0);
    gfx_move_cursor(0, INT32_MIN, 0);
    EXPECT_EQ(mode()->cursor_row, 2);
    EXPECT_EQ(mode()->cursor_col, 9);
}

TEST_F(TextTest, PrintKeepsTheProgramsLockAndReleasesItsOwn) {
    open(640, 480, 8);
    // A print with no program lock takes its own lock and releases it before returning.
    print("a");
    EXPECT_EQ(mode()->flags & (SM_LOCKED | SM_AUTO_LOCKED), 0u);
    screen_lock();
    print("b");
    // The program's lock is left as it was, and no automatic lock is added on top.
    EXPECT_EQ(mode()->flags & (SM_LOCKED | SM_AUTO_LOCKED), SM_LOCKED);
    screen_unlock(-1, -1);
}

TEST_F(TextTest, PrintingGoesToTheScreenEvenWhenAnImageIsTheTarget) {
    open(64, 48, 8);
    // This is an 8×8 image at 1 byte per pixel, using the same header layout as elsewhere: type,
    // bytes per pixel, width, height, pitch.
    std::vector<std::uint8_t> image(32 + 8 * 8, 0);
    const std::uint32_t header[5] = {7, 1, 8, 8, 8};
    std::memcpy(image.data(), header, sizeof header);
    set_draw_target(get_draw_context(), image.data());
    print("\xDB");
    EXPECT_EQ(pixel(0, 0), 15u);
    for (std::size_t i = 32; i < image.size(); ++i)
        ASSERT_EQ(image[i], 0);
    // Printing sets the context's target back to the screen.
    EXPECT_EQ(get_draw_context()->target, nullptr);
}

struct GoldenCase {
    std::int32_t depth;
    std::uint32_t fg, bg;
    std::uint32_t crc;
};

class TextGoldenTest : public TextTest, public ::testing::WithParamInterface<GoldenCase> {};

// Tab, backspace, wrap, a scroll of the whole view and a high character, in one page.
TEST_P(TextGoldenTest, PageAfterAFixedText) {
    const GoldenCase& c = GetParam();
    open(320, 200, c.depth);
    colour_set(c.fg, c.bg, 0);
    // The text opens with a tab and CR LF. "line two" with two backspaces leaves the cursor on
    // column 6, so "TWO " overwrites "wo". Code page bytes 0x9C and 0xE9 follow.
    print("zngfx text\tcheck\r\nline two\b\bTWO \x9C\xE9\n");
    for (int i = 0; i < 22; ++i)
        print("scrolling line " + std::to_string(i) + "\n");
    print(std::string(45, '*'));
    EXPECT_EQ(row_text(0, 0, 12), "line tTWO \x9C\xE9");
    // 320/8 gives 40 columns and 25 rows. The 22 lines fill rows 2..23, and the stars fill row 24
    // then scroll once, leaving 5 stars. That scroll is also why row 0 now holds the old row 1.
    EXPECT_EQ(row_text(24, 0, 6), "***** ");
    EXPECT_EQ(page_crc(), c.crc);
}

INSTANTIATE_TEST_SUITE_P(Depths, TextGoldenTest,
                         ::testing::Values(GoldenCase{8, 14, 1, 1760142660u},
                                           GoldenCase{32, 0xFFFFFF55, 0xFF0000AA, 954838742u}),
                         [](const auto& info) {
                             return "Depth" + std::to_string(info.param.depth);
                         });

// ---- unsound states stay on the page ----------------------------------------------------

TEST_F(TextTest, AStoredViewLargerThanTheGridIsKeptOnIt) {
    open(64, 48, 8);  // 8 × 6 cells
    // A band of rows 2..100 is stored directly, although the grid has only 6 rows.
    text_view_store(2, 100);
    at(5, 0);
    print(std::string(40, 'z') + "\n\n");
    EXPECT_LE(mode()->cursor_row, 5);
    // Row 0 lies above the stored band, so scrolling leaves it untouched.
    EXPECT_EQ(cell(0, 0), ' ');  // above the view: untouched
}

TEST_F(TextTest, AModeWithoutWholeCellsPrintsNothing) {
    // At 4×4 no 8-pixel glyph fits, so the grid has zero columns.
    open(4, 4, 8);
    EXPECT_EQ(mode()->text_cols, 0);
    print("abc\n");
    EXPECT_TRUE(dirty_rows().empty());
}

// ---- font and grid ----------------------------------------------------------------------

struct SizeCase {
    std::int32_t columns, rows;
    bool changes;
    std::int32_t cols_after, rows_after, glyph_height;
};

class TextSizeTest : public TextTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TextSizeTest, ChangesFontAndGridOrNothing) {
    const SizeCase& c = GetParam();
    open(640, 480, 8);
    at(3, 3);
    print("keep");
    // A view is set so a real change can be seen resetting it.
    set_view(10, 10, 20, 20, 0, 0, 0xC0000000u);
    // The result is the grid from before the call, rows << 16 | columns, whether or not the size
    // changes.
    EXPECT_EQ(set_text_size(c.columns, c.rows), (60 << 16) | 80);
    EXPECT_EQ(mode()->text_cols, c.cols_after);
    EXPECT_EQ(mode()->text_rows, c.rows_after);
    EXPECT_EQ(mode()->font->glyph_height, c.glyph_height);
    if (!c.changes) {
        EXPECT_EQ(cell(3, 3), 'k');
        // A refused size leaves the cells and the view as they were.
        EXPECT_NE(get_draw_context()->flags & DC_VIEW, 0u);
        return;
    }
    // Screen cleared, both views reset, cursor home.
    EXPECT_EQ(count_cells(' '), c.cols_after * c.rows_after);
    EXPECT_EQ(get_draw_context()->view_w, 640);
    EXPECT_EQ(get_draw_context()->flags & DC_VIEW, 0u);
    EXPECT_EQ(text_view_bottom(), c.rows_after - 1);
    EXPECT_EQ(mode()->cursor_row, 0);
    EXPECT_EQ(mode()->cursor_col, 0);
    clean_dirty();
    print("\xDB");
    // A solid block marks exactly glyph_height pixel rows, with pixel column 7 set on the last of
    // them.
    EXPECT_EQ(dirty_rows(), range(0, c.glyph_height - 1));
    EXPECT_EQ(pixel(7, c.glyph_height - 1), 15u);
    EXPECT_EQ(pixel(7, c.glyph_height), 0u);
}

// On 640 × 480: 480 / 34 = 14; 640 / 100 = 6 is no font's width.
INSTANTIATE_TEST_SUITE_P(Sizes, TextSizeTest,
                         ::testing::Values(SizeCase{80, 60, true, 80, 60, 8},
                                           SizeCase{80, 34, true, 80, 34, 14},
                                           SizeCase{80, 30, true, 80, 30, 16},
                                           SizeCase{100, 30, false, 80, 60, 8},
                                           SizeCase{0, 0, false, 80, 60, 8},
                                           SizeCase{0, 30, true, 80, 30, 16},   // columns kept
                                           SizeCase{79, 0, true, 79, 60, 8}));  // rows kept

TEST_F(TextTest, TallFontScrollsByItsOwnHeight) {
    open(640, 480, 8);
    // 480 / 30 rows gives the 16-high font.
    set_text_size(80, 30);
    at(29, 0);
    print("bottom");
    const std::vector<std::uint8_t> before = page_copy();
    clean_dirty();
    print("\n");
    EXPECT_EQ(row_text(28, 0, 6), "bottom");
    const std::vector<std::uint8_t> after = page_copy();
    // The page moved up by one 16-row glyph, and the bottom 16 pixel rows were cleared.
    EXPECT_EQ(std::memcmp(after.data(), before.data() + 16 * 640, 464 * 640), 0);
    for (std::size_t i = 464 * 640; i < after.size(); ++i)
        ASSERT_EQ(after[i], 0) << i;
    EXPECT_EQ(dirty_rows(), range(0, 479));
}

// ---- wide text --------------------------------------------------------------------------

struct NarrowCase {
    std::vector<std::uint16_t> units;
    std::string bytes;
};

class NarrowTest : public ::testing::TestWithParam<NarrowCase> {};

// Each unit up to 0xFF becomes its own byte. Each other unit, a surrogate pair and a lone
// surrogate half all become one '?'. The function returns the number of bytes written.
TEST_P(NarrowTest, OneBytePerCharacter) {
    const NarrowCase& c = GetParam();
    // At most one byte per unit, plus one spare.
    std::vector<char> out(c.units.size() + 1);
    const std::int32_t n =
        narrow_text(c.units.data(), static_cast<std::int32_t>(c.units.size()), out.data());
    EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(n)), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Units, NarrowTest,
    ::testing::Values(NarrowCase{{0x41, 0xE9, 0x4E2D, 0xD83D, 0xDE00}, "A\xE9??"},
                      NarrowCase{{0xD83D, 0x42}, "?B"},  // a lone high half swallows nothing
                      NarrowCase{{0x41, 0xD83D}, "A?"}, NarrowCase{{0xDE00, 0x43}, "?C"},
                      NarrowCase{{0x00, 0xFF, 0x100}, std::string("\0\xFF?", 3)}));

TEST_F(TextTest, WideTextPrintsItsNarrowedBytes) {
    open(640, 480, 8);
    const std::uint16_t text[] = {0x48, 0xE9, 0xD83D, 0xDE00, 0x21};
    // The surrogate pair narrows to a single '?', so 5 units print 4 characters and leave the
    // cursor on column 4.
    print_wide_text(text, 5, 0);
    EXPECT_EQ(row_text(0, 0, 4), "H\xE9?!");
    EXPECT_EQ(mode()->cursor_col, 4);
}

// ---- line editor ------------------------------------------------------------------------

TEST_F(TextTest, ReadLineEditsWithBackspaceAndEndsWithEnter) {
    open(640, 480, 8);
    at(2, 0);
    // Key 8 is backspace and 13 is Enter. The returned line keeps "\r", and the block cursor shown
    // while editing is erased.
    EXPECT_EQ(read_line_from({'a', 'b', 8, 'c', 13}, 16), "ac\r");
    EXPECT_EQ(row_text(2, 0, 3), "ac ");  // the block is gone
    EXPECT_EQ(mode()->cursor_row, 2);
    EXPECT_EQ(mode()->cursor_col, 0);  // the echoed Enter returns to column 0
    EXPECT_EQ(count_cells(219), 0);
}

TEST_F(TextTest, ReadLineKeepsEscapeAndIgnoresExtendedKeysAndBell) {
    open(640, 480, 8);
    // A backspace on an empty line does nothing, and extended key 0x48FF and bell 7 are dropped.
    // Escape 27 is kept and echoed.
    EXPECT_EQ(read_line_from({8, 0x48FF, 'x', 7, 27, 13}, 16), "x\x1b\r");
    EXPECT_EQ(row_text(0, 0, 2), "x\x1b");
}

TEST_F(TextTest, ReadLineStopsAtCapacityAndEnterThenEndsWithoutEcho) {
    open(640, 480, 8);
    // With capacity 3 the line holds two characters. Once it is full, 'c' is not taken and Enter
    // ends the line without an echo, so the block stays after "ab".
    EXPECT_EQ(read_line_from({'a', 'b', 'c', 13}, 3), "ab");
    EXPECT_EQ(row_text(0, 0, 3), "ab\xDB");  // no echo: the block stays
}

TEST_F(TextTest, ReadLineBacksUpAcrossAWrappedRow) {
    open(640, 480, 8);
    at(0, 79);
    // 'a' fills column 79, 'b' wraps onto row 1, and the backspace removes 'b' there, so the
    // echoed Enter leaves the cursor on row 1.
    EXPECT_EQ(read_line_from({'a', 'b', 8, 13}, 16), "a\r");
    EXPECT_EQ(cell(79, 0), 'a');
    EXPECT_EQ(cell(0, 1), ' ');
    EXPECT_EQ(mode()->cursor_row, 1);
    EXPECT_EQ(count_cells(219), 0);
}

TEST_F(TextTest, ReadLineAtTheBottomRightCellKeepsTheCursorOnTheBlock) {
    open(640, 480, 8);
    at(59, 78);
    // 'a' and 'b' fill the last two cells of the bottom row, and 'c' scrolls the page, so "ab"
    // moves up to row 58.
    EXPECT_EQ(read_line_from({'a', 'b', 'c', 13}, 16), "abc\r");
    EXPECT_EQ(row_text(58, 78, 2), "ab");
    EXPECT_EQ(row_text(59, 0, 2), "c ");
    EXPECT_EQ(count_cells(219), 0);
    EXPECT_EQ(mode()->cursor_row, 59);
}

TEST_F(TextTest, ReadLineGivesNoneWhenTheWindowIsClosing) {
    open(640, 480, 8);
    bool got = true;
    // A close-window key ends editing with no line, and the block is still erased.
    read_line_from({'a', KEY_CLOSE_WINDOW}, 16, &got);
    EXPECT_FALSE(got);
    EXPECT_EQ(count_cells(219), 0);
    char buffer[1];
    // Capacity 0 also gives no line.
    EXPECT_EQ(runtime_context().hooks.read_line(buffer, 0), nullptr);
}

TEST_F(TextTest, LineInputPrintsPromptAndQuestionAndStoresTheLine) {
    open(640, 480, 8);
    at(1, 0);
    char data[8];
    std::memset(data, 'Z', sizeof data);
    String dest{data, 0, 0};
    post_keys({'h', 'i', 13});
    // The remaining 6 bytes of the 8-byte destination are zero-filled after "hi".
    EXPECT_EQ(runtime_context().hooks.line_input(string_temp("Name", 4), &dest, 8, 1, 1, 1), 0);
    EXPECT_EQ(std::string(dest.data, static_cast<std::size_t>(dest.length)), "hi");
    for (std::size_t i = 2; i < sizeof data; ++i)
        EXPECT_EQ(data[i], 0) << i;  // filled
    // The prompt is followed by "? ", the input, and the erased block left as a space.
    EXPECT_EQ(row_text(1, 0, 9), "Name? hi ");
    EXPECT_EQ(mode()->cursor_row, 2);
    EXPECT_EQ(mode()->cursor_col, 0);

    // Without the newline flag the cursor stays after the input; no "? " without the flag.
    post_keys({'o', 'k', 13});
    String prompt{const_cast<char*>(">"), 1, 0};
    EXPECT_EQ(runtime_context().hooks.line_input(&prompt, &dest, 8, 0, 0, 0), 0);
    EXPECT_EQ(row_text(2, 0, 3), ">ok");
    EXPECT_EQ(mode()->cursor_col, 3);
}

TEST_F(TextTest, LineInputStartsANewRowAfterAPendingWrap) {
    open(640, 480, 8);
    at(59, 0);
    print(std::string(80, 'x'));
    String dest{nullptr, 0, 0};
    post_keys({'h', 'e', 'l', 'l', 'o', 13});
    // With no buffer and size -1 the line is placed in new memory, which the test releases with
    // std::free.
    EXPECT_EQ(runtime_context().hooks.line_input(nullptr, &dest, -1, 0, 1, 0), 0);
    ASSERT_NE(dest.data, nullptr);
    EXPECT_EQ(std::string(dest.data), "hello");
    EXPECT_EQ(dest.length, 5);
    std::free(dest.data);
    // The pending wrap is settled first, so the full row scrolls to 58 and the input starts on row
    // 59.
    EXPECT_EQ(row_text(58, 0, 2), "xx");
    EXPECT_EQ(row_text(59, 0, 5), "hello");  // no "? " without a prompt
}

TEST_F(TextTest, LineInputStopsAtTheDestinationSize) {
    open(640, 480, 8);
    char data[3] = {};
    String dest{data, 0, 0};
    post_keys({'a', 'b', 'c', 'd', 13});
    // Size 3 holds two characters plus the terminator, so 'c' and 'd' are not taken or echoed.
    EXPECT_EQ(runtime_context().hooks.line_input(nullptr, &dest, 3, 0, 0, 0), 0);
    EXPECT_EQ(std::string(data), "ab");
    EXPECT_EQ(row_text(0, 0, 3), "ab ");
}

TEST_F(TextTest, LineInputWithoutALineGivesErrorFour) {
    open(640, 480, 8);
    char data[8] = {};
    String dest{data, 0, 0};
    key_post(KEY_CLOSE_WINDOW);
    // Getting no line returns 4, sets error 4, and leaves dest's length at 0.
    EXPECT_EQ(runtime_context().hooks.line_input(nullptr, &dest, 8, 0, 0, 0), 4);
    EXPECT_EQ(error_get(), 4);
    EXPECT_EQ(dest.length, 0);
}

TEST_F(TextTest, WideLineInputWidensEachByte) {
    open(640, 480, 8);
    std::uint16_t dest[4] = {1, 1, 1, 1};
    post_keys({'a', 0xE9, 13});
    // Each byte widens to one 16-bit unit, and a 0 ends the text at dest[2].
    EXPECT_EQ(runtime_context().hooks.line_input_wide(nullptr, dest, 4, 0, 0), 0);
    EXPECT_EQ(dest[0], 0x61);
    EXPECT_EQ(dest[1], 0xE9);
    EXPECT_EQ(dest[2], 0);
    post_keys({'a', 13});
    // Size 0 gives 1 instead of reading a line.
    EXPECT_EQ(runtime_context().hooks.line_input_wide(nullptr, dest, 0, 0, 0), 1);
}

}  // namespace
}  // namespace zn
