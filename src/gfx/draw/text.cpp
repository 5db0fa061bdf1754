// Text in graphics mode: layout on the text grid, glyphs from the built-in fonts, the text
// view's scrolling, the font and grid change, and the line editor with the line inputs.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/core/builtin.h"
#include "gfx/core/dirty.h"
#include "gfx/core/draw_context.h"
#include "gfx/core/graphics_hooks.h"
#include "gfx/core/lock.h"
#include "gfx/core/pixel_routines.h"
#include "gfx/core/text_cells.h"
#include "gfx/draw/text_internal.h"
#include "runtime/console.h"
#include "runtime/os.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

constexpr std::int32_t BATCH_SIZE = 256;
constexpr std::uint8_t BLOCK_GLYPH = 219;
constexpr std::int32_t KEY_BELL = 7;  // KEY_BACKSPACE and KEY_ENTER come from zngfx.h

void sink_scroll(TextSink* sink, std::int32_t lines) {
    sink->scroll(sink, sink->left, sink->top, sink->right, sink->bottom, lines);
}

void widen_dirty(TextSink* sink, std::int32_t first, std::int32_t end) {
    if (sink->dirty_first == sink->dirty_end) {
        sink->dirty_first = first;
        sink->dirty_end = end;
    } else {
        sink->dirty_first = std::min(sink->dirty_first, first);
        sink->dirty_end = std::max(sink->dirty_end, end);
    }
}

TextCell* work_grid(ScreenMode* mode, const DrawContext* ctx) {
    return text_grid(mode, ctx->work_page);
}

// The grid's rows top..bottom as seen by a print: the stored text view, kept on the grid
// so that a view stored for another grid size cannot send drawing off the page.
void text_view_rows(const ScreenMode* mode, std::int32_t* top, std::int32_t* bottom) {
    const std::int32_t last = mode->text_rows - 1;
    *bottom = std::clamp(text_view_bottom(), 0, last);
    *top = std::clamp(text_view_top(), 0, *bottom);
}

}  // namespace

// ---- layout ---------------------------------------------------------------------------

void layout_text(TextSink* sink, const std::uint8_t* bytes, std::int32_t count, bool lf_returns) {
    std::uint8_t batch[BATCH_SIZE];
    std::int32_t batched = 0;
    const std::int32_t width = sink->right - sink->left + 1;
    // Column the batch ends on, so that a tab knows where it starts.
    std::int32_t col = sink->col;
    bool moved_last = false;

    auto flush = [&] {
        if (batched > 0)
            write_run(sink, batch, batched);
        batched = 0;
        col = sink->col;
    };
    auto append = [&](std::uint8_t byte, std::int32_t times) {
        if (batched + times > BATCH_SIZE)
            flush();
        std::memset(batch + batched, byte, static_cast<std::size_t>(times));
        batched += times;
        if (width > 0)
            col = (col - sink->left + times) % width + sink->left;
        moved_last = false;
    };

    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t c = bytes[i];
        switch (c) {
            case 7:
                os::beep(1000, 250);
                break;
            case 8:
                flush();
                if (sink->col > sink->left)
                    --sink->col;
                col = sink->col;
                moved_last = true;
                break;
            case 9:
                append(' ', ((col - sink->left + 8) & ~7) + sink->left - col);
                break;
            case 10:
                flush();
                ++sink->row;
                if (lf_returns)
                    sink->col = sink->left;
                col = sink->col;
                moved_last = true;
                break;
            case 13:
                flush();
                sink->col = sink->left;
                col = sink->col;
                moved_last = true;
                break;
            default:
                append(c, 1);
                break;
        }
    }
    if (batched > 0) {
        flush();
    } else if (moved_last && sink->bottom != -1 && sink->row > sink->bottom) {
        sink_scroll(sink, sink->row - sink->bottom);
    }
}

void write_run(TextSink* sink, const std::uint8_t* bytes, std::int32_t count) {
    while (count > 0) {
        const std::int32_t n = std::min(sink->right - sink->col + 1, count);
        if (n <= 0) {
            // A cursor right of the area has nowhere to draw: start the next row.
            sink->col = sink->left;
            ++sink->row;
            continue;
        }
        if (sink->bottom != -1 && sink->row > sink->bottom) {
            sink_scroll(sink, sink->row - sink->bottom);
        }
        if (sink->draw(sink, bytes, n) != 1)
            return;
        bytes += n;
        count -= n;
        sink->col += n;
        if (sink->col == sink->right + 1) {
            sink->col = sink->left;
            ++sink->row;
        }
    }
}

// ---- the graphics sink ----------------------------------------------------------------

std::int32_t draw_glyph_run(TextSink* sink, const std::uint8_t* bytes, std::int32_t count) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return 0;
    DrawContext* ctx = sink->ctx;
    if (sink->row < 0 || sink->row >= mode->text_rows || sink->col < 0 ||
        count > mode->text_cols - sink->col) {
        return 0;
    }
    const FontDesc* font = mode->font;
    const std::int32_t gw = font->glyph_width, gh = font->glyph_height;
    const std::int32_t row_bytes = (gw + 7) / 8;
    const std::int32_t y = sink->row * gh;
    // Cells are meant to lie on the page; a mode whose grid overhangs it is cut at its edge.
    const std::int32_t rows = std::min(gh, mode->height - y);
    const auto glyph_bytes = static_cast<std::size_t>(gh * row_bytes);
    std::int32_t x = sink->col * gw;
    for (std::int32_t i = 0; i < count; ++i, x += gw) {
        const std::uint8_t* glyph = font->glyphs + bytes[i] * glyph_bytes;
        const std::int32_t pixels = std::min(gw, mode->width - x);
        for (std::int32_t j = 0; j < rows; ++j, glyph += row_bytes) {
            for (std::int32_t k = 0; k < pixels; ++k) {
                const bool set = (glyph[k >> 3] >> (k & 7)) & 1;
                ctx->put_pixel(ctx, x + k, y + j, set ? ctx->fg : ctx->bg);
            }
        }
    }
    widen_dirty(sink, y, y + gh);

    if (TextCell* grid = work_grid(mode, ctx)) {
        TextCell* cell = grid + sink->row * mode->text_cols + sink->col;
        for (std::int32_t i = 0; i < count; ++i)
            cell[i] = TextCell{bytes[i], ctx->fg, ctx->bg};
    }
    return 1;
}

void scroll_text_area(TextSink* sink, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom, std::int32_t lines) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return;
    DrawContext* ctx = sink->ctx;
    const std::int32_t gw = mode->font->glyph_width, gh = mode->font->glyph_height;
    const std::int32_t T = top * gh;
    const std::int32_t E = std::min((bottom + 1) * gh, mode->height);
    const std::int64_t S = std::int64_t{lines} * gh;
    const std::int32_t x0 = left * gw;
    const std::int32_t w = std::min((right - left + 1) * gw, mode->width - x0);
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(x0) * ctx->target_bpp;

    if (S != 0 && T < E && w > 0) {
        std::int32_t clear_from = T;
        if (S > 0 && S < E - T) {
            const auto s = static_cast<std::int32_t>(S);
            for (std::int32_t y = T; y < E - s; ++y) {
                pixel_routines.copy_span(ctx->lines[y] + offset, ctx->lines[y + s] + offset, w);
            }
            clear_from = E - s;
        }
        for (std::int32_t y = clear_from; y < E; ++y) {
            ctx->fill_span(ctx->lines[y] + offset, ctx->bg, w);
        }
        widen_dirty(sink, T, E);
    }

    TextCell* grid = work_grid(mode, ctx);
    const std::int32_t height = bottom - top + 1;
    if (grid != nullptr && lines != 0) {
        // A negative count clears the whole area, as it does for the pixels.
        if (lines > 0 && lines < height) {
            const std::size_t run = static_cast<std::size_t>(right - left + 1) * sizeof(TextCell);
            for (std::int32_t r = top; r <= bottom - lines; ++r) {
                std::memmove(grid + r * mode->text_cols + left,
                             grid + (r + lines) * mode->text_cols + left, run);
            }
            fill_cells(left, bottom - lines + 1, right + 1, bottom + 1, ctx->work_page, ' ',
                       ctx->fg, ctx->bg);
        } else {
            fill_cells(left, top, right + 1, bottom + 1, ctx->work_page, ' ', ctx->fg, ctx->bg);
        }
    }
    sink->row = bottom;
}

// ---- cursor ---------------------------------------------------------------------------

void cursor_back() {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return;
    // After a print that filled the bottom-right cell the cursor already sits on that
    // cell; stepping back means only dropping the pending wrap.
    if (mode->flags & SM_WRAP_PENDING) {
        mode->flags &= ~SM_WRAP_PENDING;
        return;
    }
    if (--mode->cursor_col < 0) {
        --mode->cursor_row;
        mode->cursor_col = mode->text_cols - 1;
    }
}

// ---- printing -------------------------------------------------------------------------

std::int32_t gfx_print_text(const char* text, std::int32_t length, std::int32_t mode_flags) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return 0;
    DrawContext* ctx = get_draw_context();
    if (text == nullptr || length < 0)
        length = 0;
    if (length == 0 && !(mode_flags & PRINT_EVEN_IF_EMPTY))
        return 0;
    // A grid of no cells (a mode narrower or lower than one glyph) has nowhere to print.
    if (mode->text_cols < 1 || mode->text_rows < 1)
        return 0;
    set_draw_target(ctx, nullptr);
    select_writers(ctx, 0xFF000000u);
    auto_lock();

    std::int32_t columns = 0, rows = 0;
    text_size(&columns, &rows);
    TextSink sink{};
    sink.ctx = ctx;
    sink.scroll = scroll_text_area;
    sink.draw = draw_glyph_run;
    sink.left = 0;
    sink.right = std::clamp(columns, 1, mode->text_cols) - 1;
    text_view_rows(mode, &sink.top, &sink.bottom);
    sink.col = std::clamp(mode->cursor_col, sink.left, sink.right);
    sink.row = std::clamp(mode->cursor_row, 0, mode->text_rows - 1);

    if (mode->flags & SM_WRAP_PENDING) {
        mode->flags &= ~SM_WRAP_PENDING;
        ++sink.row;
        sink.col = sink.left;
        if (sink.row > sink.bottom)
            sink_scroll(&sink, sink.row - sink.bottom);
    }

    layout_text(&sink, reinterpret_cast<const std::uint8_t*>(text), length, true);

    if (sink.col == sink.left && sink.row == sink.bottom + 1) {
        // Ended exactly on the bottom row's last cell: no scroll until more text comes.
        mode->flags |= SM_WRAP_PENDING;
        sink.col = sink.right;
        sink.row = sink.bottom;
    } else if (sink.row > sink.bottom) {
        sink_scroll(&sink, sink.row - sink.bottom);
    }
    set_cursor(sink.row, sink.col);

    if (sink.dirty_first != sink.dirty_end) {
        mark_dirty_rows(ctx, sink.dirty_first, std::int64_t{sink.dirty_end} - 1);
    }
    auto_unlock();
    return 0;
}

std::int32_t print_cstring(const char* text, std::int32_t flags) {
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    return gfx_print_text(text, static_cast<std::int32_t>(std::min<std::size_t>(length, INT32_MAX)),
                          flags);
}

std::int32_t narrow_text(const std::uint16_t* units, std::int32_t length, char* out) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        const std::uint16_t u = units[i];
        if (u <= 0xFF) {
            out[n++] = static_cast<char>(u);
            continue;
        }
        out[n++] = '?';
        // A pair is one character; a high surrogate without its low half swallows nothing.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            ++i;
        }
    }
    return n;
}

std::int32_t gfx_print_wide_text(const std::uint16_t* text, std::int32_t length,
                                 std::int32_t mode_flags) {
    if (text == nullptr || length < 0)
        length = 0;
    char local[512] = {};  // zeroed only to quiet a false maybe-uninitialized warning
    char* bytes = local;
    if (length > static_cast<std::int32_t>(sizeof local)) {
        bytes = static_cast<char*>(std::malloc(static_cast<std::size_t>(length)));
        if (bytes == nullptr)
            return 0;  // nothing sensible to print without the room
    }
    const std::int32_t count = narrow_text(text, length, bytes);
    const std::int32_t result = gfx_print_text(bytes, count, mode_flags);
    if (bytes != local)
        std::free(bytes);
    return result;
}

// ---- font and grid --------------------------------------------------------------------

std::int32_t gfx_set_text_size(std::int32_t columns, std::int32_t rows) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return 0;
    const std::int32_t previous = (mode->text_rows << 16) | mode->text_cols;
    if (columns <= 0 && rows <= 0)
        return previous;
    const std::int32_t cell_w = columns > 0 ? mode->width / columns : mode->font->glyph_width;
    const std::int32_t cell_h = rows > 0 ? mode->height / rows : mode->font->glyph_height;
    const FontDesc* font = cell_w == 8 ? builtin_font(cell_h) : nullptr;
    if (font == nullptr)
        return previous;

    // A count not given keeps the current one: its cell size is unchanged, so it still fits.
    if (columns > 0)
        mode->text_cols = columns;
    if (rows > 0)
        mode->text_rows = rows;
    mode->font = font;
    DrawContext* ctx = get_draw_context();
    alloc_text_cells(ctx, 1);
    set_view(-32768, -32768, -32768, -32768, 0, 0, 0xC0000000u);
    set_text_view(0, 0, 1);
    clear_screen(0);
    return previous;
}

// ---- line editor ----------------------------------------------------------------------

namespace {

// Shows the block cursor (or the block and a space) and steps back onto the block.
void show_cursor(bool with_space) {
    const char shown[2] = {static_cast<char>(BLOCK_GLYPH), ' '};
    const std::int32_t n = with_space ? 2 : 1;
    gfx_print_text(shown, n, 0);
    for (std::int32_t i = 0; i < n; ++i)
        cursor_back();
}

void erase_cursor() {
    print_cstring(" ", 0);
    cursor_back();
}

// The editor behind read_line and the line inputs: keys through key_wait, at most `room`
// characters. keep_enter (read_line): an accepted Enter is stored and echoed; otherwise it
// ends the line with the block erased and nothing stored. False when no line was obtained
// (no mode, or the window is being closed).
bool edit_line(std::string& line, std::size_t room, bool keep_enter) {
    if (screen_mode() == nullptr)
        return false;
    line.clear();
    for (;;) {
        show_cursor(false);
        for (;;) {
            const std::int32_t k = key_wait();
            if (k <= 0 || k == KEY_CLOSE_WINDOW) {
                erase_cursor();
                return false;
            }
            if (k > 255 || k == KEY_BELL)
                break;
            if (k == KEY_BACKSPACE) {
                if (line.empty())
                    break;
                cursor_back();
                ScreenMode* mode = screen_mode();
                if (mode->cursor_row < 0) {
                    set_cursor(0, 0);
                    show_cursor(false);
                } else {
                    show_cursor(true);
                }
                line.pop_back();
                continue;
            }
            if (line.size() >= room) {
                if (k != KEY_ENTER)
                    break;
                if (!keep_enter)
                    erase_cursor();
                return true;
            }
            if (k == KEY_ENTER) {
                erase_cursor();
                if (!keep_enter)
                    return true;
            }
            const char c = static_cast<char>(k);
            line.push_back(c);
            gfx_print_text(&c, 1, 0);
            if (k == KEY_ENTER)
                return true;
            break;
        }
    }
}

// Empty-print to honour a pending wrap, the prompt and its "? ", the line, the line end.
bool prompt_and_read(String* prompt, std::int32_t question, std::int32_t newline, std::size_t room,
                     std::string& line) {
    gfx_print_text("", 0, PRINT_EVEN_IF_EMPTY);
    if (prompt != nullptr) {
        if (prompt->length > 0)
            gfx_print_text(prompt->data, prompt->length, 0);
        if (question)
            print_cstring("? ", 0);
        string_release(prompt);
    }
    const bool got = edit_line(line, room, false);
    if (newline)
        print_cstring("\n", 0);
    return got;
}

std::size_t room_for(std::int32_t size) {
    return size > 0 ? static_cast<std::size_t>(size) - 1 : static_cast<std::size_t>(INT32_MAX) - 1;
}

// Assignment into the runtime's string. size > 0: `data` is a buffer of size bytes that
// gets at most size - 1 bytes and a zero; `fill` zeroes the rest of it. size <= 0: a
// variable-length string owning its data as a heap block (or none), resized to fit.
std::int32_t assign_string(String* dest, std::int32_t size, const std::string& line,
                           std::int32_t fill) {
    if (dest == nullptr)
        return error_set(1);
    if (size > 0) {
        if (dest->data == nullptr)
            return error_set(1);
        const std::size_t n = std::min(line.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(dest->data, line.data(), n);
        dest->data[n] = 0;
        if (fill)
            std::memset(dest->data + n + 1, 0, static_cast<std::size_t>(size) - n - 1);
        dest->length = static_cast<std::int32_t>(n);
        return error_set(0);
    }
    // The shared empty string and temporaries do not own a separate data block.
    if (dest == &runtime_context().empty_string || dest->temporary)
        return error_set(1);
    char* data = static_cast<char*>(std::realloc(dest->data, line.size() + 1));
    if (data == nullptr)
        return error_set(1);
    std::memcpy(data, line.data(), line.size());
    data[line.size()] = 0;
    dest->data = data;
    dest->length = static_cast<std::int32_t>(line.size());
    return error_set(0);
}

}  // namespace

char* gfx_read_line(char* buffer, std::int32_t length) {
    if (buffer == nullptr || length < 1)
        return nullptr;  // no room even for the zero
    std::string line;
    if (!edit_line(line, static_cast<std::size_t>(length) - 1, true))
        return nullptr;
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = 0;
    return buffer;
}

std::int32_t gfx_line_input(String* prompt, String* destination, std::int32_t size,
                            std::int32_t assign, std::int32_t question, std::int32_t newline) {
    std::string line;
    if (!prompt_and_read(prompt, question, newline, room_for(size), line))
        return error_set(4);
    return assign_string(destination, size, line, assign);
}

std::int32_t gfx_line_input_wide(String* prompt, std::uint16_t* destination, std::int32_t size,
                                 std::int32_t question, std::int32_t newline) {
    std::string line;
    if (!prompt_and_read(prompt, question, newline, room_for(size), line))
        return error_set(4);
    // A wide destination comes with its size in units; without one there is no safe room.
    if (destination == nullptr || size <= 0)
        return error_set(1);
    const std::size_t n = std::min(line.size(), static_cast<std::size_t>(size) - 1);
    // Bytes widen to the code units narrow_text would turn back into them.
    for (std::size_t i = 0; i < n; ++i)
        destination[i] = static_cast<std::uint8_t>(line[i]);
    destination[n] = 0;
    return error_set(0);
}

}  // namespace zn
