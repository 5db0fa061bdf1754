// Tests of the built-in data: the unpacked block, its palettes against their definitions
// and its fonts' orientation and completeness.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "gfx/core/builtin.h"
#include "test_support/crc32.h"

namespace zn {
namespace {

// A plain colour triple, so palette entries compare with the defaulted == and print through the
// operator below when an expectation fails.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Palette bytes are packed three per entry, red first, so entry 5 starts at byte 15; nothing
// checks the index against palette->count.
Rgb entry(const PaletteDesc* palette, int index) {
    const std::uint8_t* p = palette->rgb + 3 * index;
    return {p[0], p[1], p[2]};
}

// Each glyph row is one byte because glyph_width is 8, and each character takes glyph_height rows;
// in the 8x14 font code 0x41 starts at byte 65 * 14 = 910.
const std::uint8_t* glyph(const FontDesc* font, int code) {
    return font->glyphs + code * font->glyph_height;
}

class Builtin : public ::testing::Test {
protected:
    // Every test reads the block, so a failed unpack stops the test here before any descriptor is
    // looked at.
    void SetUp() override { ASSERT_TRUE(unpack_builtin_data()); }
};

TEST_F(Builtin, UnpacksOnceToTheCommittedBlock) {
    // The CRC is taken before the second unpack so the two checksums can be compared.
    const std::uint32_t crc = test::crc32(builtin_block(), BUILTIN_BLOCK_SIZE);
    // A second call changes nothing. The constant changes only when the generator is rerun.
    EXPECT_TRUE(unpack_builtin_data());
    EXPECT_EQ(test::crc32(builtin_block(), BUILTIN_BLOCK_SIZE), crc);
    EXPECT_EQ(crc, 0xFB289621u);

    // capacity goes in as the buffer size and must come back as exactly the block size; the buffer
    // has one byte more than the block.
    std::uint8_t block[BUILTIN_BLOCK_SIZE + 1];
    std::int32_t capacity = sizeof block;
    ASSERT_EQ(lzw_unpack(builtin_packed, builtin_packed_size, block, &capacity), 0);
    EXPECT_EQ(capacity, BUILTIN_BLOCK_SIZE);
    EXPECT_EQ(std::memcmp(block, builtin_block(), BUILTIN_BLOCK_SIZE), 0);
}

TEST_F(Builtin, DescriptorsPointIntoTheBlock) {
    struct FontCase {
        std::int32_t height, offset;
    };
    // Each font height has a fixed offset inside the one unpacked block, and the descriptor must
    // point there rather than to separate storage.
    for (const FontCase c : {FontCase{8, BUILTIN_FONT8X8_OFFSET},
                             {14, BUILTIN_FONT8X14_OFFSET},
                             {16, BUILTIN_FONT8X16_OFFSET}}) {
        const FontDesc* font = builtin_font(c.height);
        ASSERT_NE(font, nullptr) << c.height;
        EXPECT_EQ(font->glyph_width, 8);
        EXPECT_EQ(font->glyph_height, c.height);
        EXPECT_EQ(font->glyphs, builtin_block() + c.offset);
    }
    struct PaletteCase {
        std::int32_t count, offset;
    };
    for (const PaletteCase c : {PaletteCase{2, BUILTIN_PALETTE2_OFFSET},
                                {16, BUILTIN_PALETTE16_OFFSET},
                                {64, BUILTIN_PALETTE64_OFFSET},
                                {256, BUILTIN_PALETTE256_OFFSET}}) {
        const PaletteDesc* palette = builtin_palette(c.count);
        ASSERT_NE(palette, nullptr) << c.count;
        EXPECT_EQ(palette->count, c.count);
        EXPECT_EQ(palette->rgb, builtin_block() + c.offset);
    }
    // None of these is a font height or a palette count, including zero and a negative, so both
    // lookups must return nullptr.
    for (const std::int32_t bad : {0, 1, 7, 9, 15, 32, -8}) {
        EXPECT_EQ(builtin_font(bad), nullptr) << bad;
        EXPECT_EQ(builtin_palette(bad), nullptr) << bad;
    }
    // A count as large as the whole block is refused as well.
    EXPECT_EQ(builtin_palette(BUILTIN_BLOCK_SIZE), nullptr);
}

TEST_F(Builtin, SmallPalettesMatchTheirDefinitions) {
    const PaletteDesc* two = builtin_palette(2);
    EXPECT_EQ(entry(two, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(two, 1), (Rgb{255, 255, 255}));

    const Rgb ega[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                         {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                         {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                         {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(entry(builtin_palette(16), i), ega[i]) << i;
        // The first 16 entries of the 256-entry palette must repeat the 16-entry one.
        EXPECT_EQ(entry(builtin_palette(256), i), ega[i]) << i;
    }

    // 64 entries: bits 2,1,0 add 170 to red, green, blue; bits 5,4,3 add 85.
    struct Case {
        int index;
        Rgb rgb;
    };
    // Traces of the bit rule: 20 is bits 4 and 2, giving green 85 and red 170, so (170, 85, 0); 57
    // is bits 5, 4, 3 and 0, giving red 85, green 85 and blue 85 + 170 = 255.
    const Case sixty_four[] = {
        {0, {0, 0, 0}},       {1, {0, 0, 170}},   {2, {0, 170, 0}},    {4, {170, 0, 0}},
        {8, {0, 0, 85}},      {16, {0, 85, 0}},   {32, {85, 0, 0}},    {20, {170, 85, 0}},
        {7, {170, 170, 170}}, {56, {85, 85, 85}}, {57, {85, 85, 255}}, {63, {255, 255, 255}},
    };
    for (const Case& c : sixty_four) {
        EXPECT_EQ(entry(builtin_palette(64), c.index), c.rgb) << c.index;
    }
}

TEST_F(Builtin, VgaPaletteMatchesItsDefinition) {
    // 6-bit levels v become floor(v * 255 / 63): 5 -> 20, 16 -> 64, 24 -> 97, 28 -> 113,
    // 31 -> 125, 12 -> 48, 11 -> 44, 63 -> 255.
    struct Case {
        int index;
        Rgb rgb;
    };
    // Worked level: 24 * 255 = 6120, and 6120 / 63 = 97 remainder 9, so level 24 becomes 97 as in
    // entry 23.
    const Case cases[] = {
        {16, {0, 0, 0}},       {17, {20, 20, 20}}, {23, {97, 97, 97}},  {31, {255, 255, 255}},
        {32, {0, 0, 255}},     {33, {64, 0, 255}}, {36, {255, 0, 255}}, {40, {255, 0, 0}},
        {44, {255, 255, 0}},   {48, {0, 255, 0}},  {52, {0, 255, 255}}, {55, {0, 64, 255}},
        {56, {125, 125, 255}}, {104, {0, 0, 113}}, {176, {0, 0, 64}},   {247, {44, 48, 64}},
    };
    const PaletteDesc* vga = builtin_palette(256);
    for (const Case& c : cases) {
        EXPECT_EQ(entry(vga, c.index), c.rgb) << c.index;
    }
    // The last eight entries must stay black.
    for (int i = 248; i < 256; ++i) {
        EXPECT_EQ(entry(vga, i), (Rgb{0, 0, 0})) << i;
    }
}

TEST_F(Builtin, GlyphsHaveTheirLeftmostPixelInBitZero) {
    for (const int height : {8, 14, 16}) {
        const FontDesc* font = builtin_font(height);
        const int top = 0;
        const int bottom = height - 1;
        for (int row = 0; row < height; ++row) {
            // With the leftmost pixel in bit 0, the left-half block lights the low nibble 0x0F and
            // the right half 0xF0; a font stored the other way round swaps the two and fails here.
            EXPECT_EQ(glyph(font, 0xDB)[row], 0xFF) << height << " full block, row " << row;
            EXPECT_EQ(glyph(font, 0xDD)[row], 0x0F) << height << " left half, row " << row;
            EXPECT_EQ(glyph(font, 0xDE)[row], 0xF0) << height << " right half, row " << row;
        }
        EXPECT_EQ(glyph(font, 0xDF)[top], 0xFF) << height << " upper half";
        EXPECT_EQ(glyph(font, 0xDF)[bottom], 0x00) << height << " upper half";
        EXPECT_EQ(glyph(font, 0xDC)[top], 0x00) << height << " lower half";
        EXPECT_EQ(glyph(font, 0xDC)[bottom], 0xFF) << height << " lower half";

        // 'L' is a stroke down the left side: above its foot only the left half is lit.
        const std::uint8_t stem = glyph(font, 'L')[height * 3 / 8];
        EXPECT_NE(stem & 0x0F, 0) << height;
        EXPECT_EQ(stem & 0xF0, 0) << height;
    }
    // In 8x16, capitals start below two blank rows.
    const FontDesc* font16 = builtin_font(16);
    EXPECT_EQ(glyph(font16, 'A')[0], 0);
    EXPECT_EQ(glyph(font16, 'A')[1], 0);
    // Row 5 must be lit, so the blank top rows are not the whole glyph.
    EXPECT_NE(glyph(font16, 'A')[5], 0);
}

TEST_F(Builtin, EveryCodePointHasItsOwnGlyph) {
    // Only NUL, space and the no-break space are blank; no two other characters share a
    // glyph (a font that stands one shape in for another would show up here).
    for (const int height : {8, 14, 16}) {
        const FontDesc* font = builtin_font(height);
        std::set<std::string> shapes;
        for (int code = 0; code < 256; ++code) {
            // The rows become a string of exactly height bytes, zeros included, so the set
            // compares whole shapes by content.
            const std::string shape(reinterpret_cast<const char*>(glyph(font, code)), height);
            const bool blank = shape.find_first_not_of('\0') == std::string::npos;
            // Code 0xFF is the no-break space named above.
            const bool should_be_blank = code == 0x00 || code == 0x20 || code == 0xFF;
            EXPECT_EQ(blank, should_be_blank) << height << " code " << code;
            if (!blank) {
                // insert reports false in second when an equal shape is already in the set,
                // meaning two codes share a glyph.
                EXPECT_TRUE(shapes.insert(shape).second) << height << " code " << code;
            }
        }
    }
}

}  // namespace
}  // namespace zn
