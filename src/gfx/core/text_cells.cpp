// The per-page grids of remembered text cells and the graphics text cursor: what the
// mode set, the clear and the cursor and size queries need of the text layer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/core/draw_context.h"
#include "gfx/core/graphics_hooks.h"
#include "gfx/core/text_cells.h"
#include "runtime/console.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

// A page's grid whose cells all hold one value not yet written: a clear of the whole page
// records it here and the first reader of the grid writes it. Most clears are followed by
// no text at all, and the grid grows with the screen.
struct PendingFill {
    bool pending;
    TextCell cell;
};
std::vector<PendingFill> pending_fills;  // by page, for the current mode's grids

void fill_cell_run(TextCell* run, const TextCell& cell, std::size_t count);

}  // namespace

TextCell* text_grid(ScreenMode* mode, std::int32_t page) {
    if (mode == nullptr || mode->text_cells == nullptr || page < 0 || page >= mode->page_count) {
        return nullptr;
    }
    TextCell* grid = mode->text_cells[page];
    if (grid != nullptr && static_cast<std::size_t>(page) < pending_fills.size() &&
        pending_fills[page].pending) {
        pending_fills[page].pending = false;
        fill_cell_run(
            grid, pending_fills[page].cell,
            static_cast<std::size_t>(mode->text_cols) * static_cast<std::size_t>(mode->text_rows));
    }
    return grid;
}

void release_text_cells(ScreenMode* mode) {
    pending_fills.clear();
    if (mode == nullptr || mode->text_cells == nullptr)
        return;
    for (std::int32_t i = 0; i < mode->page_count; ++i)
        std::free(mode->text_cells[i]);
    std::free(mode->text_cells);
    mode->text_cells = nullptr;
}

void alloc_text_cells(DrawContext* ctx, std::int32_t create) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return;
    release_text_cells(mode);
    if (!create)
        return;
    const std::size_t cells =
        static_cast<std::size_t>(mode->text_cols) * static_cast<std::size_t>(mode->text_rows);
    mode->text_cells = static_cast<TextCell**>(
        std::calloc(static_cast<std::size_t>(mode->page_count), sizeof(TextCell*)));
    if (mode->text_cells == nullptr)
        return;
    pending_fills.assign(static_cast<std::size_t>(mode->page_count), PendingFill{});
    for (std::int32_t i = 0; i < mode->page_count; ++i) {
        // A grid that cannot be had stays null; every reader checks.
        mode->text_cells[i] =
            static_cast<TextCell*>(std::calloc(cells ? cells : 1, sizeof(TextCell)));
    }
    fill_cells(0, 0, mode->text_cols, mode->text_rows, ctx->work_page, ' ', ctx->fg, ctx->bg);
}

namespace {

// A few cells stored one by one, then copies of what is already written, doubling: the
// bulk of a grid goes at block-copy speed instead of a 12-byte store per cell.
void fill_cell_run(TextCell* run, const TextCell& cell, std::size_t count) {
    std::size_t done = std::min<std::size_t>(count, 16);
    for (std::size_t i = 0; i < done; ++i)
        run[i] = cell;
    while (done < count) {
        const std::size_t more = std::min(done, count - done);
        std::memcpy(run + done, run, more * sizeof(TextCell));
        done += more;
    }
}

}  // namespace

void fill_cells(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                std::int32_t page, std::int32_t character, std::uint32_t foreground,
                std::uint32_t background) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || mode->text_cells == nullptr || page < 0 || page >= mode->page_count ||
        mode->text_cells[page] == nullptr) {
        return;
    }
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, mode->text_cols);
    y2 = std::min(y2, mode->text_rows);
    if (x1 >= x2 || y1 >= y2)
        return;
    const TextCell cell{static_cast<std::uint16_t>(character), foreground, background};
    if (x1 == 0 && y1 == 0 && x2 == mode->text_cols && y2 == mode->text_rows &&
        static_cast<std::size_t>(page) < pending_fills.size()) {
        pending_fills[page] = PendingFill{.pending = true, .cell = cell};
        return;
    }
    TextCell* grid = text_grid(mode, page);
    TextCell* first = grid + y1 * mode->text_cols + x1;
    if (x1 == 0 && x2 == mode->text_cols) {
        // Whole rows lie end to end: one run (every clear of the page comes here).
        fill_cell_run(first, cell,
                      static_cast<std::size_t>(x2) * static_cast<std::size_t>(y2 - y1));
        return;
    }
    fill_cell_run(first, cell, static_cast<std::size_t>(x2 - x1));
    // The other rows are copies of the first: a block copy beats storing cell by cell.
    const std::size_t bytes = static_cast<std::size_t>(x2 - x1) * sizeof(TextCell);
    for (std::int32_t row = y1 + 1; row < y2; ++row) {
        std::memcpy(grid + row * mode->text_cols + x1, first, bytes);
    }
}

std::int32_t set_cursor(std::int32_t row, std::int32_t col) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return 0;
    if (col >= 0)
        mode->cursor_col = col;
    if (row >= 0)
        mode->cursor_row = row;
    return ((mode->cursor_row & 0xFF) << 8) | (mode->cursor_col & 0xFF);
}

std::int32_t gfx_move_cursor(std::int32_t row, std::int32_t column, std::int32_t) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return 0;
    mode->flags &= ~SM_WRAP_PENDING;
    // 0 or less leaves a coordinate alone; tested before the step to 0-based so the
    // smallest value cannot wrap.
    const std::int32_t r = set_cursor(row > 0 ? row - 1 : -1, column > 0 ? column - 1 : -1);
    print_column_set(mode->cursor_col);
    return r + 0x101;
}

}  // namespace zn
