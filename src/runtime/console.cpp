// The console text runtime's small core and the public console operations, which
// dispatch through ConsoleHooks while a graphics mode is open.
#include <cstdio>
#include <string>

#include "runtime/console.h"
#include "runtime/os.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

// Tracked console state: cursor (0-based), the stored text view (-1: none set) and the
// console size used when the process has no terminal to ask.
struct ConsoleState {
    // row and column are 0-based; console_get_column and console_get_position add 1 when handing
    // them out, and advance keeps row within 0..rows-1.
    std::int32_t row = 0;
    std::int32_t column = 0;
    // Both -1 means no view has been set; text_view_defaults fills them in on the first read.
    std::int32_t view_top = -1;
    std::int32_t view_bottom = -1;
    // The last size the terminal reported, kept so that a failed query still returns a size.
    std::int32_t columns = 80;
    std::int32_t rows = 25;
};
ConsoleState g_console;

// A null slot here means no graphics mode has taken that operation, so the console version runs.
ConsoleHooks& hooks() {
    return runtime_context().hooks;
}

// The OS is asked first, and a success refreshes the cached size. On failure the last known size
// (at first 80 × 25) is returned, so both outputs are always written.
void console_size_now(std::int32_t* columns, std::int32_t* rows) {
    std::int32_t c = 0, r = 0;
    if (os::console_size(&c, &r)) {
        g_console.columns = c;
        g_console.rows = r;
    }
    *columns = g_console.columns;
    *rows = g_console.rows;
}

// Goes through text_size, so while a graphics mode supplies get_size, its row count is used rather
// than the console's.
std::int32_t rows_through_hooks() {
    std::int32_t columns = 0, rows = 0;
    text_size(&columns, &rows);
    return rows;
}

// Moves the tracked cursor as the terminal moves its own for one written byte, so the position is
// known without asking the terminal.
void advance(char c) {
    switch (c) {
        case '\n':
            g_console.column = 0;
            ++g_console.row;
            break;
        case '\r':
            g_console.column = 0;
            break;
        case '\b':
            if (g_console.column > 0)
                --g_console.column;
            break;
        case '\t':
            // Jumps to the next multiple of 8: column 5 gives (0 + 1) × 8 = 8, and column 8 gives
            // 16.
            g_console.column = (g_console.column / 8 + 1) * 8;
            break;
        default:
            ++g_console.column;
            break;
    }
    // Passing the last column wraps to the start of the next row.
    if (g_console.column >= g_console.columns) {
        g_console.column = 0;
        ++g_console.row;
    }
    // At the bottom the row is held on the last line instead of growing past the screen.
    if (g_console.row >= g_console.rows)
        g_console.row = g_console.rows - 1;
}

}  // namespace

// ---- console versions -----------------------------------------------------------------

void console_clear(std::int32_t /*kind*/) {
    // Clears only the text view's lines, clipped to the current screen (view 0..24 on a 20-row
    // screen clears 0..19), then homes the cursor to the view's top; kind is ignored.
    std::int32_t columns = 0, rows = 0;
    console_size_now(&columns, &rows);
    std::int32_t top = text_view_top();
    std::int32_t bottom = text_view_bottom();
    if (bottom >= rows)
        bottom = rows - 1;
    os::console_clear_rows(top, bottom, columns);
    os::console_move(top, 0);
    g_console.row = top;
    g_console.column = 0;
}

// Takes 1-based row and column, where zero or a negative value keeps the current one. Returns the
// new 1-based position as row × 256 + column, each byte masked to 8 bits: 0-based row 2, column 9
// gives 0x0209 + 0x0101 = 0x030A.
std::int32_t console_move_cursor(std::int32_t row, std::int32_t column, std::int32_t) {
    if (row > 0)
        g_console.row = row - 1;
    if (column > 0)
        g_console.column = column - 1;
    os::console_move(g_console.row, g_console.column);
    return ((g_console.row & 0xFF) << 8 | (g_console.column & 0xFF)) + 0x101;
}

// Returns the size before the change, rows × 65536 + columns (80 × 25 gives 0x00190050). A zero or
// negative argument changes nothing, so (0, 0) only asks.
std::int32_t console_set_text_size(std::int32_t columns, std::int32_t rows) {
    std::int32_t old_columns = 0, old_rows = 0;
    console_size_now(&old_columns, &old_rows);
    if (columns > 0 && rows > 0) {
        os::console_resize(columns, rows);
        g_console.columns = columns;
        g_console.rows = rows;
    }
    return (old_rows << 16) | (old_columns & 0xFFFF);
}

std::int32_t console_get_column() {
    return g_console.column + 1;
}

void console_get_position(std::int32_t* column, std::int32_t* row) {
    if (column != nullptr)
        *column = g_console.column + 1;
    if (row != nullptr)
        *row = g_console.row + 1;
}

// The query refreshes the cached size even when both outputs are null.
void console_get_size(std::int32_t* columns, std::int32_t* rows) {
    std::int32_t c = 0, r = 0;
    console_size_now(&c, &r);
    if (columns != nullptr)
        *columns = c;
    if (rows != nullptr)
        *rows = r;
}

// The bytes are written first, then the tracked cursor advances once per byte. mode is ignored,
// and 0 is returned whatever happens.
std::int32_t console_print_text(const char* text, std::int32_t length, std::int32_t) {
    if (text == nullptr || length <= 0)
        return 0;
    os::console_write(text, static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i)
        advance(text[i]);
    return 0;
}

// One byte per UTF-16 unit: units below 256 keep their value and the rest become '?', so a
// surrogate pair prints as two.
std::int32_t console_print_wide_text(const std::uint16_t* text, std::int32_t length,
                                     std::int32_t mode) {
    if (text == nullptr || length <= 0)
        return 0;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i) {
        bytes.push_back(text[i] < 256 ? static_cast<char>(text[i]) : '?');
    }
    return console_print_text(bytes.data(), static_cast<std::int32_t>(bytes.size()), mode);
}

// The console needs no work when the view changes.
void console_view_changed() {}

// Resizes before clearing, so the clear sees the new size when the terminal accepts it.
void console_reset_80x25() {
    console_set_text_size(80, 25);
    console_clear(0);
}

// ---- console runtime state shared with the graphics layer -----------------------------

void print_column_set(std::int32_t column) {
    g_console.column = column < 0 ? 0 : column;
}

// Stores without checks; storing -1, -1 brings back the whole-screen default on the next read.
void text_view_store(std::int32_t top, std::int32_t bottom) {
    g_console.view_top = top;
    g_console.view_bottom = bottom;
}

namespace {
// Acts only when both ends are unset, filling in the whole screen: 30 rows give 0..29, and no
// answer gives 0..24.
void text_view_defaults() {
    if (g_console.view_top != -1 || g_console.view_bottom != -1)
        return;
    std::int32_t rows = rows_through_hooks();
    g_console.view_top = 0;
    g_console.view_bottom = (rows > 0 ? rows : 25) - 1;
}
}  // namespace

std::int32_t text_view_top() {
    text_view_defaults();
    return g_console.view_top;
}

std::int32_t text_view_bottom() {
    text_view_defaults();
    return g_console.view_bottom;
}

std::int32_t set_text_view(std::int32_t top, std::int32_t bottom, std::int32_t home) {
    std::int32_t rows = rows_through_hooks();
    if (rows == 0)
        rows = 25;
    const bool keep_both = top < 0 && bottom < 0;
    if (top == 0)
        top = 1;
    if (bottom == 0)
        bottom = rows;
    if (top < 0)
        top = text_view_top() + 1;
    if (bottom < 0)
        bottom = text_view_bottom() + 1;
    // Rejects an inverted view or one reaching past the screen.
    if (top > bottom || top < 1 || top > rows || bottom > rows)
        return 0;
    if (!keep_both) {
        text_view_store(top - 1, bottom - 1);
        if (hooks().view_changed != nullptr) {
            hooks().view_changed();
        } else {
            console_view_changed();
        }
        // home puts the cursor in column 1 of the view's first line.
        if (home) {
            if (hooks().move_cursor != nullptr) {
                hooks().move_cursor(top, 1, -1);
            } else {
                console_move_cursor(top, 1, -1);
            }
        }
    }
    return top + bottom * 65536;
}

// ---- public operations ----------------------------------------------------------------

void clear_screen(std::int32_t kind) {
    std::fflush(stdout);  // console preparation: nothing buffered may land after the clear
    if (hooks().clear != nullptr) {
        hooks().clear(kind);
    } else {
        console_clear(kind);
    }
    // Runs after either branch, so the print column restarts at 0 for graphics modes and the
    // console alike.
    print_column_set(0);
}

std::int32_t locate(std::int32_t row, std::int32_t column, std::int32_t cursor) {
    std::int32_t columns = 0, rows = 0;
    text_size(&columns, &rows);
    // Zero keeps that coordinate. Otherwise the row must lie inside the text view (view 0..24
    // accepts 1..25) and the column within the width; a failure records error 1 and returns it.
    const bool row_ok = row == 0 || (row >= text_view_top() + 1 && row <= text_view_bottom() + 1);
    const bool column_ok = column == 0 || (column >= 1 && column <= columns);
    if (!row_ok || !column_ok)
        return error_set(1);
    if (hooks().move_cursor != nullptr)
        return hooks().move_cursor(row, column, cursor);
    return console_move_cursor(row, column, cursor);
}

// This and each operation below call the graphics mode's slot when it is set, else the console
// version, never both.
std::int32_t set_text_size(std::int32_t columns, std::int32_t rows) {
    if (hooks().set_text_size != nullptr)
        return hooks().set_text_size(columns, rows);
    return console_set_text_size(columns, rows);
}

std::int32_t text_column() {
    if (hooks().get_column != nullptr)
        return hooks().get_column();
    return console_get_column();
}

void text_position(std::int32_t* column, std::int32_t* row) {
    if (hooks().get_position != nullptr) {
        hooks().get_position(column, row);
    } else {
        console_get_position(column, row);
    }
}

void text_size(std::int32_t* columns, std::int32_t* rows) {
    if (hooks().get_size != nullptr) {
        hooks().get_size(columns, rows);
    } else {
        console_get_size(columns, rows);
    }
}

std::int32_t print_text(const char* text, std::int32_t length, std::int32_t mode) {
    if (hooks().print_text != nullptr)
        return hooks().print_text(text, length, mode);
    return console_print_text(text, length, mode);
}

std::int32_t print_wide_text(const std::uint16_t* text, std::int32_t length, std::int32_t mode) {
    if (hooks().print_wide_text != nullptr)
        return hooks().print_wide_text(text, length, mode);
    return console_print_wide_text(text, length, mode);
}

}  // namespace zn
