// The text layer's inner pieces: the sink a print writes through, the layout engine and
// the graphics callbacks, shared by the print, the line editor and their tests.
#pragma once

#include <cstdint>

#include "gfx/core/draw_context.h"
#include "zn/zngfx.h"

namespace zn {

struct TextSink;

// Scrolls the area (left, top)-(right, bottom) up by `lines` text rows.
using TextScrollFn = void (*)(TextSink* sink, std::int32_t left, std::int32_t top,
                              std::int32_t right, std::int32_t bottom, std::int32_t lines);
// Draws `count` characters at the sink's cursor; 1 on success.
using TextDrawFn = std::int32_t (*)(TextSink* sink, const std::uint8_t* bytes, std::int32_t count);

// One lives on the stack for each print. The area is in text cells, 0-based and
// inclusive; bottom = -1 turns scrolling off.
struct TextSink {
    DrawContext* ctx;
    std::int32_t dirty_first;  // changed pixel rows, half-open; empty while first == end
    std::int32_t dirty_end;
    TextScrollFn scroll;
    TextDrawFn draw;
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    std::int32_t col;
    std::int32_t row;
};

inline constexpr std::int32_t PRINT_EVEN_IF_EMPTY = 0x8;

// Walks the bytes once: control characters move the cursor, the rest is batched and
// written run by run. lf_returns: a line feed also returns to column left.
void layout_text(TextSink* sink, const std::uint8_t* bytes, std::int32_t count, bool lf_returns);

// Draws the bytes at the cursor, wrapping at right and scrolling just before anything
// would be drawn below bottom.
void write_run(TextSink* sink, const std::uint8_t* bytes, std::int32_t count);

// The graphics sink's callbacks.
std::int32_t draw_glyph_run(TextSink* sink, const std::uint8_t* bytes, std::int32_t count);
void scroll_text_area(TextSink* sink, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom, std::int32_t lines);

// One cell back, onto the previous row's last column from column 0.
void cursor_back();

// UTF-16 to one byte per character: units up to 0xFF as themselves, others as '?', a
// surrogate pair as one '?'. `out` has room for `length` bytes; returns the count.
std::int32_t narrow_text(const std::uint16_t* units, std::int32_t length, char* out);

// print_text with the length taken from the terminating zero.
std::int32_t print_cstring(const char* text, std::int32_t flags);

}  // namespace zn
