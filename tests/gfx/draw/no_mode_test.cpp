// Every public drawing call after the mode is closed: nothing is written anywhere. The
// context outlives the mode, so its line table still names the closed mode's pages; here
// those names are pointed at a canary so a write through them shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/core/palette.h"
#include "gfx/draw/box.h"
#include "gfx/core/mode_set.h"
#include "gfx/core/text_cells.h"
#include "gfx/core/draw_context.h"
#include "gfx/core/graphics_hooks.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

TEST(NoModeOpen, PublicDrawingCallsTouchNothing) {
    constexpr std::int32_t W = 64, H = 48;
    // A headless 64×48 mode at depth 8 with one page is opened only so that a context exists. That
    // context is kept after screen_close_at_exit ends the mode.
    ASSERT_EQ(screen_open_sized(W, H, 8, 1, SCREEN_HEADLESS, 0), 0);
    DrawContext* ctx = get_draw_context();
    // The view is set while the mode is open, so the context still holds clip state when the later
    // calls run.
    set_view(4, 4, 40, 30, 0, 0, 0xC0000000u);
    screen_close_at_exit();
    ASSERT_EQ(screen_mode(), nullptr);

    // The canary is W×H bytes of 0x5A, one byte per pixel at depth 8, laid out like the closed
    // page.
    std::vector<std::uint8_t> canary(static_cast<std::size_t>(W) * H, 0x5A);
    for (std::int32_t y = 0; y < H; ++y)
        ctx->lines[y] = canary.data() + y * W;
    const std::vector<std::uint8_t> canary_before = canary;
    // The block is a 32-byte header (type 7, 1 byte per pixel, 8×8, pitch 8) followed by 64 pixel
    // bytes of 0x33. It is a well-formed image target, so only the missing mode keeps calls out of
    // it.
    std::vector<std::uint8_t> image(32 + 8 * 8, 0x33);
    const std::uint32_t header[5] = {7, 1, 8, 8, 8};
    std::memcpy(image.data(), header, sizeof header);
    const std::vector<std::uint8_t> image_before = image;

    const std::string path = ::testing::TempDir() + "zngfx_no_mode.bmp";
    // A file left by an earlier run is removed, so the final fopen shows only whether
    // screen_save_bmp created one now.
    std::remove(path.c_str());
    std::int32_t values[256];
    for (std::int32_t& v : values)
        v = 0x3F3F3F;
    std::int32_t x = 0, y = 0;
    const std::uint16_t wide[3] = {'a', 'b', 'c'};

    draw_line(nullptr, 0, 0, 50, 40, 7, 0, 0xFFFF, 4);
    draw_line(nullptr, 0, 0, 50, 40, 7, 2, 0xFFFF, 4);
    draw_line(image.data(), 0, 0, 7, 7, 7, 2, 0xFFFF, 4);
    draw_box(0, 0, 50, 40, 7, 1, 0xFFFF);
    draw_box(0, 0, 50, 40, 7, 0, 0xF0F0);
    draw_ellipse(nullptr, 20, 20, 10, 7, 0.0f, 0.0f, ELLIPSE_WHOLE_END, -1, 4);
    draw_ellipse(nullptr, 20, 20, 10, 7, 1.0f, -1.0f, -2.0f, 0, 4);
    draw_ellipse(image.data(), 4, 4, 3, 7, 1.0f, 0.0f, ELLIPSE_WHOLE_END, -1, 4);
    set_view(0, 0, 30, 30, 7, 8, 0);
    set_draw_target(ctx, image.data());
    screen_clear(0);
    screen_clear(1);
    screen_clear(2);
    palette_set(-1, 0, 0, 0);
    palette_set(3, 63, 63, 63);
    palette_set_all(values);
    palette_resend();
    // These are the results each call gives with no mode open: 0, -1, nullptr or 1 as checked.
    EXPECT_EQ(colour_set(1, 2, 0), 0u);
    EXPECT_EQ(port_write(0x3C8, 1), -1);
    EXPECT_EQ(port_write(0x3C9, 63), -1);
    EXPECT_EQ(port_read(0x3C9), -1);
    EXPECT_EQ(port_read(0x3DA), -1);
    screen_lock();
    screen_unlock(0, H - 1);
    EXPECT_EQ(screen_pointer(), nullptr);
    EXPECT_EQ(screen_save_bmp(path.c_str()), 1);
    EXPECT_EQ(read_screen_cell(1, 1, 0), 0);
    fill_cells(0, 0, 10, 10, 0, 'x', 1, 2);
    alloc_text_cells(ctx, 1);
    EXPECT_EQ(set_cursor(2, 2), 0);
    EXPECT_EQ(gfx_move_cursor(2, 2, 0), 0);
    EXPECT_EQ(gfx_print_text("hello", 5, 0), 0);
    EXPECT_EQ(gfx_print_wide_text(wide, 3, 0), 0);
    EXPECT_EQ(gfx_set_text_size(8, 6), 0);
    EXPECT_EQ(gfx_get_mouse(&x, &y, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(gfx_set_mouse(1, 1, 1, 0), 1);
    EXPECT_EQ(conversion_block(), nullptr);

    EXPECT_EQ(screen_mode(), nullptr);
    // Vector equality compares every byte, so one stray write through any line fails this.
    EXPECT_TRUE(canary == canary_before) << "a call wrote through the closed mode's lines";
    EXPECT_TRUE(image == image_before) << "a call drew into an image with no mode open";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(file, nullptr);
    if (file != nullptr)
        std::fclose(file);
}

}  // namespace
}  // namespace zn
