// Palette and colour: 6-bit expansion and masking, the reset with attribute maps, the
// emulated palette ports, 5-6-5 packing and the graphics colour setter per mode.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/core/draw_context.h"
#include "gfx/core/mode_set.h"
#include "gfx/core/palette.h"
#include "test_support/recording_driver.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

using test::driver_log;

// Each test runs with only the recording driver in the guard's list, so driver_log() holds the
// palette calls and lock counts checked here. TearDown closes the screen so no mode carries over
// into the next test.
class PaletteTest : public ::testing::Test {
protected:
    void TearDown() override { screen_close_at_exit(); }
    test::DriverListGuard guard{{&test::recording_alpha}};
    // Dereferences screen_mode() directly, so every test opens a mode before reading entries
    // through it.
    std::uint32_t* palette() { return screen_mode()->palette; }
};

// Matches how palette entries are stored: red in the low byte, green in the next, blue in the
// third. For example, rgb(0, 170, 170) is 0xAAAA00.
std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r | g << 8 | b << 16;
}

// Each 8-bit component is shifted right by two and then expanded by × 255 / 63, so 255 becomes 63
// and comes back as 255. The driver log records the component as it was passed, not the expanded
// value.
TEST_F(PaletteTest, EightBitComponentsAreCutToSixBitsAndExpanded) {
    ASSERT_EQ(screen_open_numbered(13, 0, 0, 0, 0), 0);
    driver_log().palette.clear();
    palette_set(1, 255, 0, 0);
    EXPECT_EQ(palette()[1], 0x0000FFu);
    ASSERT_EQ(driver_log().palette.size(), 1u);
    EXPECT_EQ(driver_log().palette[0].index, 1);
    EXPECT_EQ(driver_log().palette[0].red, 255);
    EXPECT_EQ(driver_log().palette[0].green, 0);
    palette_set(1, 128, 0, 0);  // 128 >> 2 = 32; 32 × 255 / 63 = 129.5, truncated
    EXPECT_EQ(palette()[1], 129u);
    palette_set(300, 63, -1, -1);  // index masked with 255; a packed 6-bit value
    EXPECT_EQ(palette()[44], 0x0000FFu);
    // A packed value holds red in its low six bits, green in the next byte and blue in the third
    // byte. Here 0x10, 0x20 and 0x3F expand to 64, 129 and 255.
    palette_set(2, 0x3F2010, -1, -1);
    EXPECT_EQ(palette()[2], rgb(16 * 255 / 63, 32 * 255 / 63, 255));
}

// A single palette_set marks all 200 lines of mode 13 dirty and does its work inside exactly one
// lock and unlock.
TEST_F(PaletteTest, SettingMarksEveryLineDirtyAndTakesOneLock) {
    ASSERT_EQ(screen_open_numbered(13, 0, 0, 0, 0), 0);
    std::memset(screen_mode()->dirty, 0, 200);
    driver_log().locks = driver_log().unlocks = 0;
    palette_set(7, 10, 20, 30);
    EXPECT_EQ(driver_log().locks, 1);
    EXPECT_EQ(driver_log().unlocks, 1);
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(screen_mode()->dirty[y], 1) << y;
}

// In a 32-bit mode both setters return without calling the driver, locking or marking any line.
// The DAC ports answer -1 here just as they do with no mode open.
TEST_F(PaletteTest, DeepModesIgnoreThePalette) {
    ASSERT_EQ(screen_open_sized(64, 64, 32, 1, 0, 0), 0);
    std::memset(screen_mode()->dirty, 0, 64);
    driver_log().clear();
    palette_set(1, 255, 0, 0);
    const std::int32_t all[256] = {};
    palette_set_all(all);
    EXPECT_TRUE(driver_log().palette.empty());
    EXPECT_EQ(driver_log().locks, 0);
    for (int y = 0; y < 64; ++y)
        EXPECT_EQ(screen_mode()->dirty[y], 0);
    EXPECT_EQ(port_write(0x3C8, 1), -1);
    EXPECT_EQ(port_read(0x3C9), -1);
}

TEST_F(PaletteTest, ResetLoadsTheModesMapsAndDefaults) {
    // Mode 1: black, bright cyan, bright magenta, white.
    ASSERT_EQ(screen_open_numbered(1, 0, 0, 0, 0), 0);
    EXPECT_EQ(palette()[0], rgb(0, 0, 0));
    EXPECT_EQ(palette()[1], rgb(85, 255, 255));
    EXPECT_EQ(palette()[2], rgb(255, 85, 255));
    EXPECT_EQ(palette()[3], rgb(255, 255, 255));
    palette_set(-3, 0, 0, 0);  // the third map: 0, 3, 5, 7
    // Pixel value 1 now shows map value 3, which is dark cyan.
    EXPECT_EQ(palette()[1], rgb(0, 170, 170));
    EXPECT_EQ(screen_mode()->attribute_map[3], 7);

    ASSERT_EQ(screen_open_numbered(2, 0, 0, 0, 0), 0);
    EXPECT_EQ(palette()[1], rgb(255, 255, 255));
    EXPECT_EQ(screen_mode()->attribute_map[1], 15);

    // In mode 9 each pixel value shows the master palette entry that its attribute map names. A
    // change to the map therefore changes the shown colour without touching the master palette.
    ASSERT_EQ(screen_open_numbered(9, 0, 0, 0, 0), 0);
    EXPECT_EQ(screen_mode()->attribute_map[6], 20);
    EXPECT_EQ(palette()[6], rgb(170, 85, 0));  // master entry 20: brown
    EXPECT_EQ(screen_mode()->master_palette[63], rgb(255, 255, 255));
    palette_set(2, 36, -1, -1);  // pixel value 2 shows master colour 36
    EXPECT_EQ(palette()[2], rgb(255, 0, 0));
    EXPECT_EQ(screen_mode()->attribute_map[2], 36);
    palette_set(40, 1, -1, -1);  // no pixel value 40 in a 16-colour mode: nothing changes
    EXPECT_EQ(palette()[40], 0u);

    ASSERT_EQ(screen_open_numbered(13, 0, 0, 0, 0), 0);
    EXPECT_EQ(palette()[1], rgb(0, 0, 170));
    EXPECT_EQ(palette()[31], rgb(255, 255, 255));
    EXPECT_EQ(palette()[32], rgb(0, 0, 255));
    EXPECT_EQ(palette()[255], 0u);
}

// Even entries get packed red 63, which expands to 0xFF. Odd entries get -1 and keep their reset
// value.
TEST_F(PaletteTest, WholePaletteSetterSkipsNegativeValues) {
    ASSERT_EQ(screen_open_numbered(13, 0, 0, 0, 0), 0);
    std::int32_t values[256];
    for (int i = 0; i < 256; ++i)
        values[i] = i % 2 ? -1 : 0x3F;
    const std::uint32_t kept = palette()[1];
    palette_set_all(values);
    EXPECT_EQ(palette()[0], 0xFFu);
    EXPECT_EQ(palette()[1], kept);
}

// Writing an index to 0x3C8 and then three components to 0x3C9 sets one entry, and the index then
// advances. Modes 13 and 12 expand 63 by × 255 / 63 to 255. Mode 9 shifts left by two, giving 252,
// and writes into the master palette.
TEST_F(PaletteTest, DacPortsWriteAndReadSixBitComponents) {
    struct Case {
        std::int32_t mode;
        std::uint32_t white;
    };
    for (const Case& c : {Case{13, 255}, Case{12, 255}, Case{9, 252}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(screen_open_numbered(c.mode, 0, 0, 0, 0), 0);
        EXPECT_EQ(port_write(0x3C8, 5), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(port_write(0x3C9, 63), 0);
        if (c.mode == 9) {
            EXPECT_EQ(screen_mode()->master_palette[5], rgb(252, 252, 252));
            EXPECT_EQ(palette()[5], rgb(252, 252, 252));  // pixel value 5 shows entry 5
        } else {
            EXPECT_EQ(palette()[5], rgb(c.white, c.white, c.white));
        }
        // The index moved on to 6.
        for (int i = 0; i < 3; ++i)
            port_write(0x3C9, 21);
        // Mode 9 is left out because pixel value 6 shows the master entry named by
        // attribute_map[6], which is 20 after a reset, not the master entry 6 written here. In the
        // other modes, 21 × 255 / 63 = 85 exactly.
        if (c.mode != 9) {
            EXPECT_EQ(palette()[6], rgb(85, 85, 85));
        }
        // Reading back gives the top six bits of the shown colour: 63 for 255 and 252.
        EXPECT_EQ(port_write(0x3C7, 5), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(port_read(0x3C9), 63);
    }
}

// Before any mode is open the DAC ports answer -1. With a mode open, 0x3DA reads 8 but refuses
// writes, and ports with no handler answer -1.
TEST_F(PaletteTest, OtherPortsAnswerMinusOne) {
    EXPECT_EQ(port_read(0x3C9), -1);  // no mode
    EXPECT_EQ(port_write(0x3C8, 1), -1);
    ASSERT_EQ(screen_open_numbered(13, 0, 0, 0, 0), 0);
    EXPECT_EQ(port_read(0x3DA), 8);
    EXPECT_EQ(port_read(0x60), -1);
    EXPECT_EQ(port_write(0x3DA, 1), -1);
    EXPECT_EQ(port_write(0x1003C8, 2), 0);  // ports are 16-bit: the high bits are dropped
}

// At two bytes per pixel the value is packed 5-6-5: blue in the top five bits, green in the middle
// six, red in the low five. For 0xFF8040 that gives 31, 32 and 8, which is 0xFC08. Bits below each
// field's width are dropped, so 0x070301 packs to 0.
TEST_F(PaletteTest, PixelFromColourPacksPerDepth) {
    struct Case {
        std::int32_t bpp;
        std::uint32_t colour, pixel;
    };
    const Case cases[] = {{2, 0xFF8040, 0xFC08},      {2, 0xFFFFFFFF, 0xFFFF}, {2, 0x070301, 0},
                          {2, 0x00F80000, 0xF800},    {2, 0x0000FC00, 0x07E0}, {1, 0x1234, 0x34},
                          {4, 0x80FF00FF, 0x80FF00FF}};
    for (const auto& c : cases)
        EXPECT_EQ(pixel_from_colour(c.bpp, c.colour), c.pixel);
}

// The third argument marks which colour is left out: 2 leaves out the background, 1 the
// foreground, and 0 gives both. In 16-bit mode a given colour is stored in the context already
// packed 5-6-5.
TEST_F(PaletteTest, ColourSetterPerMode) {
    ASSERT_EQ(screen_open_sized(64, 64, 16, 1, 0, 0), 0);
    DrawContext* ctx = get_draw_context();
    EXPECT_EQ(colour_set(0xFF8040, 0, 2), (0u << 16) | 0xFFFFu);
    EXPECT_EQ(ctx->fg, 0xFC08u);
    EXPECT_EQ(ctx->bg, 0u);  // not given
    colour_set(0, 0x00F80000, 1);
    EXPECT_EQ(ctx->bg, 0xF800u);

    ASSERT_EQ(screen_open_numbered(13, 0, 0, 0, 0), 0);
    ctx = get_draw_context();
    colour_set(0x1234, 0x5678, 0);
    EXPECT_EQ(ctx->fg, 0x34u);
    EXPECT_EQ(ctx->bg, 0x78u);

    // In mode 7 the foreground is masked to four bits, so 0x1F gives 0xF. The background value 4
    // is applied to palette entry 0 as dark red.
    ASSERT_EQ(screen_open_numbered(7, 0, 0, 0, 0), 0);
    ctx = get_draw_context();
    colour_set(0x1F, 4, 0);
    EXPECT_EQ(ctx->fg, 0xFu);
    EXPECT_EQ(palette()[0], rgb(170, 0, 0));  // background sets palette entry 0

    ASSERT_EQ(screen_open_numbered(1, 0, 0, 0, 0), 0);
    ctx = get_draw_context();
    colour_set(0, 0, 1);  // background 0: the fourth map 0, 2, 4, 6
    EXPECT_EQ(screen_mode()->attribute_map[1], 2);
    colour_set(0, 3, 1);  // background 3: the first map 0, 11, 13, 15
    EXPECT_EQ(screen_mode()->attribute_map[1], 11);
    colour_set(4, 0, 2);  // foreground sets entry 0
    EXPECT_EQ(palette()[0], rgb(170, 0, 0));
    EXPECT_EQ(ctx->fg, 3u);  // the context's colours stay
}

}  // namespace
}  // namespace zn
