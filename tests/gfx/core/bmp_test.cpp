// Saving the visible page as BMP: headers, colour table from the palette, rows bottom-up
// with padding, 16- and 32-bit pages as 32-bit pixels, and the failures that give error 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/core/mode_set.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t u32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}
std::uint32_t u16(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}

class SaveBmp : public ::testing::Test {
protected:
    void open(std::int32_t w, std::int32_t h, std::int32_t depth) {
        ASSERT_EQ(screen_open_sized(w, h, depth, 1, SCREEN_HEADLESS, 0), 0);
        page = screen_pointer();
    }
    void TearDown() override {
        screen_close_at_exit();
        std::remove(path.c_str());
    }
    Bytes save_and_read() {
        EXPECT_EQ(screen_save_bmp(path.c_str()), 0);
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::string path = ::testing::TempDir() + "zngfx_bmp_test.bmp";
    std::uint8_t* page = nullptr;
};

TEST_F(SaveBmp, PaletteDepthWritesEightBitsWithTheColourTable) {
    open(5, 3, 8);                     // rows of 5 bytes, padded to 8 in the file
    palette_set(7, 0x40, 0x80, 0xFC);  // 6-bit components ×4, widened back to 8 bits
    const std::uint32_t entry = screen_mode()->palette[7];
    page[0] = 7;          // top-left
    page[2 * 5 + 4] = 9;  // bottom-right
    const Bytes b = save_and_read();
    ASSERT_EQ(b.size(), 14u + 40u + 256u * 4u + 8u * 3u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(u32(b, 2), b.size());
    EXPECT_EQ(u32(b, 10), 14u + 40u + 1024u);  // pixel data offset
    EXPECT_EQ(u32(b, 14), 40u);
    EXPECT_EQ(u32(b, 18), 5u);
    EXPECT_EQ(u32(b, 22), 3u);
    EXPECT_EQ(u16(b, 28), 8u);
    EXPECT_EQ(u32(b, 30), 0u);  // uncompressed
    EXPECT_EQ(u32(b, 46), 256u);
    // Colour table entry 7: blue, green, red, 0.
    const std::size_t table = 54;
    EXPECT_EQ(b[table + 7 * 4 + 0], (entry >> 16) & 0xFF);
    EXPECT_EQ(b[table + 7 * 4 + 1], (entry >> 8) & 0xFF);
    EXPECT_EQ(b[table + 7 * 4 + 2], entry & 0xFF);
    EXPECT_EQ(b[table + 7 * 4 + 3], 0);
    // Bottom row first.
    const std::size_t pixels = u32(b, 10);
    EXPECT_EQ(b[pixels + 4], 9);          // file row 0 = page row 2
    EXPECT_EQ(b[pixels + 2 * 8 + 0], 7);  // file row 2 = page row 0
}

TEST_F(SaveBmp, FourBitDepthHasSixteenColours) {
    open(8, 2, 4);
    const Bytes b = save_and_read();
    EXPECT_EQ(u16(b, 28), 8u);
    EXPECT_EQ(u32(b, 46), 16u);
    EXPECT_EQ(u32(b, 10), 14u + 40u + 16u * 4u);
}

TEST_F(SaveBmp, ThirtyTwoBitPagesKeepTheirColours) {
    open(2, 2, 32);
    auto* pixels32 = reinterpret_cast<std::uint32_t*>(page);
    pixels32[0] = 0xFF123456u;  // top-left, 0xAARRGGBB
    pixels32[3] = 0x00ABCDEFu;  // bottom-right
    const Bytes b = save_and_read();
    EXPECT_EQ(u16(b, 28), 32u);
    EXPECT_EQ(u32(b, 46), 0u);
    const std::size_t at = u32(b, 10);
    EXPECT_EQ(u32(b, at + 4), 0x00ABCDEFu);  // bottom row first
    EXPECT_EQ(u32(b, at + 8), 0x00123456u);  // the unused top byte cleared
}

TEST_F(SaveBmp, SixteenBitPagesAreWidenedToEightBitComponents) {
    open(1, 1, 16);
    page[0] = 0xFF;  // 0xF8FF in 5-6-5: red 31, green 7, blue 31
    page[1] = 0xF8;
    const Bytes b = save_and_read();
    const std::size_t at = u32(b, 10);
    EXPECT_EQ(b[at + 0], 0xFF);                 // blue 31 → 255
    EXPECT_EQ(b[at + 1], (7 << 2) | (7 >> 4));  // green 7 → 28
    EXPECT_EQ(b[at + 2], 0xFF);                 // red 31 → 255
    EXPECT_EQ(b[at + 3], 0);
}

TEST_F(SaveBmp, FailuresGiveErrorOne) {
    EXPECT_EQ(screen_save_bmp(path.c_str()), 1);  // no mode open
    EXPECT_EQ(error_get(), 1);
    open(4, 4, 8);
    EXPECT_EQ(screen_save_bmp(nullptr), 1);
    EXPECT_EQ(screen_save_bmp((::testing::TempDir() + "no/such/folder/x.bmp").c_str()), 1);
    EXPECT_EQ(screen_save_bmp(path.c_str()), 0);
    EXPECT_EQ(error_get(), 0);
}

}  // namespace
}  // namespace zn
