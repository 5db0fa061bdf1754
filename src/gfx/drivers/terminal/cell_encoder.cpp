// Cells from the scaled picture, and the diff encoder that writes the changed ones.
#include "gfx/drivers/terminal/cell_encoder.h"

#include <charconv>

namespace zn {

namespace {

constexpr char UPPER_HALF_BLOCK[] = "\xE2\x96\x80";  // U+2580

// Writes plain decimal digits with no sign or padding. Ten characters hold any 32-bit value.
void append_number(std::string& out, std::uint32_t v) {
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
}

// Writes the SGR parameters for one colour, without the escape or the final 'm'. 38 sets the
// foreground and 48 the background. Direct colour gives ;2;r;g;b; the palette gives ;5;n and uses
// only the low byte of c.
void append_colour(std::string& out, bool background, std::uint32_t c, CellColours colours) {
    out += background ? "48" : "38";
    if (colours == CellColours::direct) {
        out += ";2;";
        append_number(out, (c >> 16) & 0xFF);
        out += ';';
        append_number(out, (c >> 8) & 0xFF);
        out += ';';
        append_number(out, c & 0xFF);
    } else {
        out += ";5;";
        append_number(out, c & 0xFF);
    }
}

// The shortest move from column `from` (or nowhere, -1) to (col, row), 0-based.
void move_cursor(std::string& out, std::int32_t from_col, std::int32_t from_row, std::int32_t col,
                 std::int32_t row) {
    // On the same row and left of the target, a relative cursor-forward is sent, with its count
    // left out when it is 1, the default. Everything else becomes an absolute position: an unknown
    // cursor (-1), a move leftward or a move to another row.
    if (from_row == row && from_col >= 0 && from_col < col) {
        const std::int32_t skip = col - from_col;
        out += "\x1b[";
        if (skip > 1)
            append_number(out, static_cast<std::uint32_t>(skip));
        out += 'C';
        return;
    }
    out += "\x1b[";
    // Positions are 1-based. Column 1 is the default and is omitted, so (0, 4) sends only row 5.
    append_number(out, static_cast<std::uint32_t>(row + 1));
    if (col > 0) {
        out += ';';
        append_number(out, static_cast<std::uint32_t>(col + 1));
    }
    out += 'H';
}

}  // namespace

void cells_from_picture(const CellFit& fit, const std::uint32_t* picture, CellColours colours,
                        std::vector<Cell>& cells) {
    // In palette mode, black is the entry nearest 0. This also makes the cache below start out
    // consistent, since last_rgb 0 already maps to last_entry.
    const std::uint32_t black = colours == CellColours::direct ? 0 : nearest_palette256(0);
    cells.assign(static_cast<std::size_t>(fit.cols) * static_cast<std::size_t>(fit.rows),
                 Cell{black, black});
    // Neighbours often share a colour (black above all): the last search is kept.
    std::uint32_t last_rgb = 0, last_entry = black;
    auto colour = [&](std::int32_t x, std::int32_t y) -> std::uint32_t {
        // Lines past the picture come out black, as in the lower half of the last cell row when
        // the height is odd.
        if (y >= fit.height)
            return black;
        const std::uint32_t c = picture[static_cast<std::size_t>(y) * fit.width + x] & 0xFFFFFF;
        if (colours == CellColours::direct)
            return c;
        if (c != last_rgb) {
            last_rgb = c;
            last_entry = nearest_palette256(c);
        }
        return last_entry;
    };
    for (std::int32_t r = 0; 2 * r < fit.height; ++r) {
        Cell* line = cells.data() + static_cast<std::size_t>(fit.top + r) * fit.cols + fit.left;
        for (std::int32_t x = 0; x < fit.width; ++x) {
            line[x] = Cell{colour(x, 2 * r), colour(x, 2 * r + 1)};
        }
    }
}

void cell_encode(CellScreen& screen, const std::vector<Cell>& next, std::int32_t cols,
                 std::int32_t rows, CellColours colours, std::string& out) {
    const std::size_t count = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    if (cols <= 0 || rows <= 0 || next.size() < count)
        return;
    // A change of size or colour mode changes what stored cells mean, so the frame is written in
    // full. The stored cells become next and the pen is forgotten.
    const bool full =
        !screen.known || screen.cols != cols || screen.rows != rows || screen.colours != colours;
    if (full) {
        screen.cols = cols;
        screen.rows = rows;
        screen.colours = colours;
        screen.cells.assign(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(count));
        screen.pen_known = false;
        screen.known = true;
    }
    // Where the cursor is: unknown at the start of a frame and after the last column, where
    // a terminal without auto-wrap leaves it in place (and some still hold a pending wrap).
    std::int32_t cursor_col = -1, cursor_row = -1;
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t col = 0; col < cols; ++col) {
            const std::size_t i = static_cast<std::size_t>(row) * cols + col;
            const Cell cell = next[i];
            // A skipped cell leaves the cursor where it was, so the next changed cell sends a
            // move.
            if (!full && screen.cells[i] == cell)
                continue;
            screen.cells[i] = cell;
            if (cursor_col != col || cursor_row != row) {
                move_cursor(out, cursor_col, cursor_row, col, row);
            }
            // Only a colour that differs from the pen is sent; a ';' joins the two when both are
            // sent.
            const bool set_upper = !screen.pen_known || screen.pen_upper != cell.upper;
            const bool set_lower = !screen.pen_known || screen.pen_lower != cell.lower;
            if (set_upper || set_lower) {
                out += "\x1b[";
                if (set_upper)
                    append_colour(out, false, cell.upper, colours);
                if (set_upper && set_lower)
                    out += ';';
                if (set_lower)
                    append_colour(out, true, cell.lower, colours);
                out += 'm';
                screen.pen_upper = cell.upper;
                screen.pen_lower = cell.lower;
                screen.pen_known = true;
            }
            out += UPPER_HALF_BLOCK;
            cursor_row = row;
            // Writing the glyph advances the cursor one column. In the last column, the cursor
            // position is recorded as unknown instead.
            cursor_col = col + 1 < cols ? col + 1 : -1;
        }
    }
}

}  // namespace zn
