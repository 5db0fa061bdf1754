// Fitting the page into terminals of several sizes, and the linear-light area average:
// uniform areas stay exact, weights cover every source pixel once, thin lines stay visible.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/drivers/terminal/cell_colour.h"
#include "gfx/drivers/terminal/cell_picture.h"

namespace zn {
namespace {

struct FitCase {
    std::int32_t src_w, src_h, cols, rows;
    CellFit expected;
};

TEST(CellFit, ScalesDownKeepingAspectAndCentres) {
    const FitCase cases[] = {
        // The demo's page into the classic terminal: 10 × 10 pixels a half cell.
        {640, 480, 80, 24, {80, 24, 64, 48, 8, 0}},
        // A wide terminal: the height decides, 4 × 4 pixels a half cell.
        {640, 480, 200, 60, {200, 60, 160, 120, 20, 0}},
        // One cell: one pixel in its upper half.
        {640, 480, 1, 1, {1, 1, 1, 1, 0, 0}},
        // A tall terminal: the width decides, the picture centred vertically.
        {640, 480, 80, 100, {80, 100, 80, 60, 0, 35}},
        // Larger than the page: never enlarged, just centred.
        {640, 480, 1000, 500, {1000, 500, 640, 480, 180, 130}},
        // An odd number of lines: the last cell row is half used.
        {640, 480, 3, 5, {3, 5, 3, 2, 0, 2}},
        // No terminal to speak of.
        {640, 480, 0, 24, {0, 24, 0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        const CellFit f = cell_fit(c.src_w, c.src_h, c.cols, c.rows);
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
        EXPECT_EQ(f.width, c.expected.width);
        EXPECT_EQ(f.height, c.expected.height);
        EXPECT_EQ(f.left, c.expected.left);
        EXPECT_EQ(f.top, c.expected.top);
        EXPECT_LE(f.left + f.width, c.cols);
        EXPECT_LE(f.top + (f.height + 1) / 2, c.rows);
    }
}

TEST(CellFit, WideHalfCellsGetFewerColumns) {
    // Cells 10 × 10 pixels: half cells twice as wide as tall, so half the columns.
    const CellFit f = cell_fit(640, 480, 200, 60, 2.0);
    EXPECT_EQ(f.width, 80);
    EXPECT_EQ(f.height, 120);
    EXPECT_EQ(f.left, 60);
}

std::vector<std::uint32_t> run_filter(const std::vector<std::uint32_t>& src, std::int32_t w,
                                      std::int32_t h, std::int32_t dw, std::int32_t dh) {
    AreaFilter f;
    area_filter_build(f, w, h, dw, dh);
    std::vector<std::uint32_t> dst(static_cast<std::size_t>(dw) * dh, 0xDEADBEEF);
    area_filter_run(f, src.data(), w, dst.data());
    return dst;
}

TEST(AreaFilter, AUniformPageStaysExactAtEverySize) {
    // Whatever the ratio, every destination pixel's weights sum to one.
    const std::uint32_t colours[] = {0x000000, 0xFFFFFF, 0x336699, 0x010203, 0x00C080};
    const std::int32_t sizes[][2] = {{64, 48}, {160, 120}, {1, 1}, {63, 47}, {640, 480}, {7, 5}};
    for (std::uint32_t colour : colours) {
        const std::vector<std::uint32_t> src(640 * 480, colour);
        for (const auto& s : sizes) {
            const auto dst = run_filter(src, 640, 480, s[0], s[1]);
            for (std::uint32_t c : dst)
                ASSERT_EQ(c, colour) << s[0] << "x" << s[1];
        }
    }
}

TEST(AreaFilter, EveryGreyLevelSurvivesTheRoundTripThroughLinearLight) {
    for (std::uint32_t v = 0; v < 256; ++v) {
        EXPECT_EQ(linear_to_srgb(srgb_to_linear(static_cast<std::uint8_t>(v))), v);
    }
}

TEST(AreaFilter, AOnePixelLineStaysVisibleAtATenthOfTheSize) {
    // A white line one pixel wide in each 10-pixel box: a tenth of the light. Averaged in
    // sRGB it would be 26 of 255 and vanish; in linear light it is as bright as it looks
    // from afar.
    std::vector<std::uint32_t> src(640 * 480, 0);
    for (std::int32_t y = 0; y < 480; ++y)
        src[static_cast<std::size_t>(y) * 640 + 325] = 0xFFFFFF;
    const auto dst = run_filter(src, 640, 480, 64, 48);
    for (std::int32_t y = 0; y < 48; ++y) {
        for (std::int32_t x = 0; x < 64; ++x) {
            const std::uint32_t c = dst[static_cast<std::size_t>(y) * 64 + x];
            if (x == 32) {
                EXPECT_EQ(c, 0x595959u) << x << "," << y;  // linear 0.1 is sRGB 89
            } else {
                EXPECT_EQ(c, 0u) << x << "," << y;
            }
        }
    }
}

TEST(AreaFilter, PixelsStraddlingTwoDestinationsAreShared) {
    // 7 pixels into 3: source pixel 2 covers [6/7, 9/7): 1/7 into the first destination
    // pixel and 2/7 into the second. Linear 1/7 and 2/7 of full red, in sRGB.
    std::vector<std::uint32_t> src(7, 0);
    src[2] = 0xFF0000;
    const auto dst = run_filter(src, 7, 1, 3, 1);
    EXPECT_EQ(dst[0] >> 16, linear_to_srgb(1.0f / 7.0f));
    EXPECT_EQ(dst[1] >> 16, linear_to_srgb(2.0f / 7.0f));
    EXPECT_EQ(dst[2], 0u);
    // Half white, half black in one pixel: linear 0.5.
    std::vector<std::uint32_t> halves(640 * 480, 0);
    for (std::int32_t y = 0; y < 480; ++y) {
        for (std::int32_t x = 0; x < 320; ++x)
            halves[static_cast<std::size_t>(y) * 640 + x] = 0xFFFFFF;
    }
    EXPECT_EQ(run_filter(halves, 640, 480, 1, 1)[0], 0xBCBCBCu);
}

}  // namespace
}  // namespace zn
