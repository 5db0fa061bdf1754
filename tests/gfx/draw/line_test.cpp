// Lines: the style pattern and its reversal, Bresenham walked from point 1, outcode clipping
// with the walk starting at the clip edge, and endpoints no clipping loop may hang on.
#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "gfx/core/mode_set.h"
#include "gfx/draw/draw_fixture.h"
#include "gfx/draw/draw_internal.h"

namespace zn::test {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

class LineTest : public DrawTest {
protected:
    void line(float x1, float y1, float x2, float y2, std::uint32_t style = 0xFFFF,
              std::uint32_t colour = 9) {
        draw_line(nullptr, x1, y1, x2, y2, colour, 0, style, 0);
    }
};

TEST_F(LineTest, ReverseStyleAndOutcodes) {
    for (auto [in, out] : {std::pair{0x8000u, 0x0001u}, std::pair{0xF0F0u, 0x0F0Fu},
                           std::pair{0x1234u, 0x2C48u}, std::pair{0x1FFFFu, 0xFFFFu}}) {
        EXPECT_EQ(reverse_style(in), out) << std::hex << in;
    }
    open(640, 480, 8);
    set_view(10, 20, 109, 69, 0, 0, 0xC0000001u);
    struct Case {
        std::int32_t x, y;
        std::uint32_t code;
    };
    for (const Case& c :
         {Case{10, 20, 0}, Case{109, 69, 0}, Case{9, 20, OUT_LEFT}, Case{110, 20, OUT_RIGHT},
          Case{10, 19, OUT_ABOVE}, Case{10, 70, OUT_BELOW}, Case{-5, -5, OUT_LEFT | OUT_ABOVE},
          Case{INT32_MAX, INT32_MAX, OUT_RIGHT | OUT_BELOW}}) {
        EXPECT_EQ(clip_outcode(ctx, c.x, c.y), c.code) << c.x << "," << c.y;
    }
}

TEST_F(LineTest, PatternStartsAtTheFirstGivenEndOfStraightLines) {
    struct Case {
        float x1, y1, x2, y2;
        std::uint32_t style;
        PixelSet expected;
    };
    PixelSet reversed_run = run(17, 20, 5);
    for (Pixel p : run(9, 12, 5)) {
        reversed_run.insert(p);
    }
    PixelSet fffe = run(5, 34, 5);
    fffe.erase({20, 5});  // the sixteenth pixel
    PixelSet vertical;
    for (std::int32_t y : {30, 29, 28, 27, 22, 21, 20, 19}) {
        vertical.insert({3, y});
    }
    const Case cases[] = {
        {20, 5, 5, 5, 0xF0F0, reversed_run},  // 20..17 and 12..9 drawn from the right
        {5, 5, 34, 5, 0xFFFE, fffe},
        {5, 5, 34, 5, 0xFFFF, run(5, 34, 5)},
        {3, 30, 3, 15, 0xF0F0, vertical},  // upward: pattern from y = 30
        {7, 7, 7, 7, 0x8000, {{7, 7}}},    // one pixel, bit 15 set
        {7, 7, 7, 7, 0x7FFF, {}},          // bit 15 clear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << std::hex << c.style);
        open(640, 480, 8);
        line(c.x1, c.y1, c.x2, c.y2, c.style);
        EXPECT_EQ(drawn(), c.expected);
        screen_close_at_exit();
    }
}

TEST_F(LineTest, BresenhamWalksFromPointOneWithoutExchanging) {
    open(640, 480, 8);
    line(0, 0, 10, 3);
    EXPECT_EQ(drawn(), (PixelSet{{0, 0},
                                 {1, 0},
                                 {2, 1},
                                 {3, 1},
                                 {4, 1},
                                 {5, 2},
                                 {6, 2},
                                 {7, 2},
                                 {8, 2},
                                 {9, 3},
                                 {10, 3}}));
    screen_clear(0);
    line(10, 3, 0, 0);  // the other way round the error term steps at other pixels
    EXPECT_EQ(drawn(), (PixelSet{{0, 0},
                                 {1, 0},
                                 {2, 1},
                                 {3, 1},
                                 {4, 1},
                                 {5, 1},
                                 {6, 2},
                                 {7, 2},
                                 {8, 2},
                                 {9, 3},
                                 {10, 3}}));
    screen_clear(0);
    clean_dirty();
    line(4, 10, 6, 2, 0xAAAA);  // steep: every other pixel from (4, 10)
    EXPECT_EQ(drawn(), (PixelSet{{4, 10}, {5, 8}, {5, 6}, {6, 4}, {6, 2}}));
    EXPECT_EQ(dirty_rows(), row_range(2, 10));
}

// A solid sloped line goes through the direct walk (three stretches side by side); the two
// halves of an alternating pattern go through the writer, pixel by pixel. Together they
// must cover the same pixels, at every depth, in every octant, and clipped.
TEST_F(LineTest, SolidWalkEqualsThePixelByPixelWalk) {
    std::mt19937 rng(31);
    for (const std::int32_t depth : {8, 16, 32}) {
        open(301, 203, depth);
        const std::size_t bytes = static_cast<std::size_t>(screen_mode()->pitch) * 203;
        const std::uint8_t* page = screen_mode()->pages[0];
        const std::uint32_t colour = depth == 8 ? 9u : 0xFF123456u;
        for (int i = 0; i < 300; ++i) {
            const auto coord = [&](int size) {
                return static_cast<float>(rng() % (size + 80)) - 40;
            };
            const float x1 = coord(301), y1 = coord(203), x2 = coord(301), y2 = coord(203);
            screen_clear(0);
            line(x1, y1, x2, y2, 0xFFFF, colour);
            const std::vector<std::uint8_t> solid(page, page + bytes);
            screen_clear(0);
            line(x1, y1, x2, y2, 0xAAAA, colour);
            line(x1, y1, x2, y2, 0x5555, colour);
            ASSERT_TRUE(std::equal(solid.begin(), solid.end(), page))
                << depth << " bpp, (" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")";
        }
        screen_close_at_exit();
    }
}

TEST_F(LineTest, ClippedDiagonalIsWalkedFromTheClipEdge) {
    open(640, 480, 8);
    line(-10, 10, 10, 30, 0xAAAA);
    PixelSet every_other;
    for (std::int32_t i = 0; i <= 10; i += 2) {
        every_other.insert({i, 20 + i});
    }
    EXPECT_EQ(drawn(), every_other);  // (0, 20) takes bit 15
    EXPECT_EQ(dirty_rows(), row_range(20, 30));
    screen_clear(0);
    line(-10, 10, 10, 30);
    EXPECT_EQ(drawn().size(), 11u);
}

TEST_F(LineTest, FarEndOutsideIsWalkedFromTheClipEdgeEitherWayRound) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        open(640, 480, 8);
        if (reversed) {
            line(1000, 500, 600, 100, 0x8000);
        } else {
            line(600, 100, 1000, 500, 0x8000);
        }
        // Cut at x = 639, y = 139; one pixel in sixteen from there toward (600, 100).
        EXPECT_EQ(drawn(), (PixelSet{{639, 139}, {623, 123}, {607, 107}}));
        screen_close_at_exit();
    }
}

TEST_F(LineTest, WhollyOutsideDrawsAndMarksNothing) {
    open(640, 480, 8);
    set_view(100, 100, 199, 199, 0, 0, 0xC0000001u);
    clean_dirty();
    line(10, 10, 90, 300);     // wholly left
    line(150, 300, 150, 250);  // wholly below
    line(0, 150, 99, 150);     // up to the column before the view
    EXPECT_TRUE(drawn().empty());
    EXPECT_TRUE(dirty_rows().empty());
}

TEST_F(LineTest, HostileEndpointsNeverHangOrLeaveTheView) {
    open(200, 150, 8);
    set_view(20, 30, 179, 119, 0, 0, 0xC0000001u);
    const float values[] = {NaN,     INF,           -INF,           1e30f, -1e30f,
                            3.4e38f, 2147483520.0f, -2147483648.0f, 1e10f, 19.5f,
                            179.5f,  100,           -100,           0};
    for (float x1 : values) {
        for (float y2 : values) {
            line(x1, 50, 100, y2);
            line(50, x1, y2, 100, 0x5A5A);
            line(x1, y2, y2, x1);
        }
    }
    for (auto [x, y] : drawn()) {
        ASSERT_TRUE(x >= 20 && x < 180 && y >= 30 && y < 120) << x << "," << y;
    }
}

TEST_F(LineTest, CornerGrazingLinesSettleOnTheCorner) {
    // Slopes whose intersections truncate a pixel off the edge take extra clip moves.
    open(64, 64, 8);
    set_view(10, 10, 53, 53, 0, 0, 0xC0000001u);
    line(0, 19, 19, 0);  // crosses the corner (10, 9)-(9, 10): outside
    EXPECT_TRUE(drawn().empty());
    line(0, 20, 20, 0);  // through the corner pixel (10, 10)
    EXPECT_EQ(drawn(), (PixelSet{{10, 10}}));
}

TEST_F(LineTest, RelativePointsDefaultColourAndLastPoint) {
    open(64, 48, 8);
    draw_line(nullptr, 4, 5, 2, 0, 3, 0, 0xFFFF, 1);  // second point relative to the first
    EXPECT_EQ(drawn(), run(4, 6, 5));
    draw_line(nullptr, 1, 1, 0, 1, 0, 0, 0xFFFF,
              static_cast<std::int32_t>(0x80000003u));  // both relative, foreground
    EXPECT_EQ(pixel(7, 6), 15u);
    EXPECT_EQ(pixel(7, 7), 15u);
    EXPECT_EQ(ctx->last_x, 7.0f);
    EXPECT_EQ(ctx->last_y, 7.0f);
}

}  // namespace
}  // namespace zn::test
