// Built-in fonts and palettes: the unpacked 10742-byte block and the descriptors into it.
// The block is unpacked from builtin_packed once per process, on the first mode set.
#include "gfx/core/builtin.h"

#include <cstring>

namespace zn {

namespace {

// Zeroed until unpacked; the descriptors point into it from the start.
std::uint8_t block[BUILTIN_BLOCK_SIZE];

const FontDesc fonts[] = {
    {.glyph_width = 8, .glyph_height = 8, .glyphs = block + BUILTIN_FONT8X8_OFFSET},
    {.glyph_width = 8, .glyph_height = 14, .glyphs = block + BUILTIN_FONT8X14_OFFSET},
    {.glyph_width = 8, .glyph_height = 16, .glyphs = block + BUILTIN_FONT8X16_OFFSET},
};

const PaletteDesc palettes[] = {
    {.count = 2, .rgb = block + BUILTIN_PALETTE2_OFFSET},
    {.count = 16, .rgb = block + BUILTIN_PALETTE16_OFFSET},
    {.count = 64, .rgb = block + BUILTIN_PALETTE64_OFFSET},
    {.count = 256, .rgb = block + BUILTIN_PALETTE256_OFFSET},
};

bool unpack_block() {
    std::int32_t count = BUILTIN_BLOCK_SIZE;
    const bool ok = lzw_unpack(builtin_packed, builtin_packed_size, block, &count) == 0 &&
                    count == BUILTIN_BLOCK_SIZE;
    // Half a font is worse than none: a damaged block leaves everything zero.
    if (!ok) {
        std::memset(block, 0, sizeof block);
    }
    return ok;
}

}  // namespace

bool unpack_builtin_data() {
    // A function-local static runs its initialiser once, even with racing callers.
    static const bool unpacked = unpack_block();
    return unpacked;
}

const std::uint8_t* builtin_block() {
    return block;
}

const FontDesc* builtin_font(std::int32_t glyph_height) {
    for (const FontDesc& font : fonts) {
        if (font.glyph_height == glyph_height) {
            return &font;
        }
    }
    return nullptr;
}

const PaletteDesc* builtin_palette(std::int32_t count) {
    for (const PaletteDesc& palette : palettes) {
        if (palette.count == count) {
            return &palette;
        }
    }
    return nullptr;
}

}  // namespace zn
