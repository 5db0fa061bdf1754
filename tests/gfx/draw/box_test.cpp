// Boxes through draw_line: outline and fill, corner order, the shapes, and the dash phase
// that a patterned outline keeps when the view cuts it.
#include "gfx/core/mode_set.h"
#include "gfx/draw/draw_fixture.h"

namespace zn::test {
namespace {

class BoxTest : public DrawTest {};

PixelSet outline(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    PixelSet set = run(x1, x2, y1);
    for (Pixel p : run(x1, x2, y2)) {
        set.insert(p);
    }
    for (std::int32_t y = y1; y <= y2; ++y) {
        set.insert({x1, y});
        set.insert({x2, y});
    }
    return set;
}

TEST_F(BoxTest, OutlineFillAndCornerOrder) {
    struct Case {
        float x1, y1, x2, y2;
        std::int32_t shape;
        std::uint32_t style;
        PixelSet expected;
    };
    PixelSet filled;
    for (std::int32_t y = 10; y <= 15; ++y) {
        for (Pixel p : run(10, 20, y)) {
            filled.insert(p);
        }
    }
    const Case cases[] = {
        {10, 10, 20, 15, 1, 0xFFFF, outline(10, 10, 20, 15)},
        {20, 15, 10, 10, 1, 0xFFFF, outline(10, 10, 20, 15)},  // reversed corners
        {20, 10, 10, 15, 7, 0xFFFF, outline(10, 10, 20, 15)},  // any nonzero shape but 2
        {10, 10, 20, 15, 2, 0x0001, filled},                   // fill ignores the style
        {20, 15, 10, 10, 2, 0xFFFF, filled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " from " << c.x1);
        open(640, 480, 8);
        draw_line(nullptr, c.x1, c.y1, c.x2, c.y2, 12, c.shape, c.style, 0);
        EXPECT_EQ(drawn(), c.expected);
        EXPECT_EQ(dirty_rows(), row_range(10, 15));
        EXPECT_EQ(ctx->last_x, c.x2);  // the second point as given
        screen_close_at_exit();
    }
}

TEST_F(BoxTest, PatternPhaseFollowsTheEdgeOrder) {
    // 0x8000 marks the first pixel of each sixteen along the outline: row y2 from x1, row y1,
    // column x2 from y1, column x1 from y1.
    open(640, 480, 8);
    draw_line(nullptr, 0, 0, 19, 9, 5, 1, 0x8000, 0);
    // Row 9: pixels 0 and 16. Row 0: 20 pixels on, phase 20 -> 32 - 20 = 12: x = 12.
    // Column 19: phase 40 -> y = 8 (48 - 40). Column 0: phase 50 -> 64 - 50 = 14 > 9: none.
    EXPECT_EQ(drawn(), (PixelSet{{0, 9}, {16, 9}, {12, 0}, {19, 8}}));
}

TEST_F(BoxTest, PatternedBoxCutByTheViewKeepsItsDashes) {
    struct Case {
        std::int32_t vx1, vy1, vx2, vy2;  // the view, absolute
    };
    const Case views[] = {
        {40, 30, 119, 89},  // cuts the left and top edges
        {0, 0, 70, 60},     // cuts the right and bottom edges
        {35, 0, 159, 119},  // only the left column gone
        {50, 40, 70, 60},   // inside: only the clipped-away phase
    };
    for (std::uint32_t style : {0xF0F0u, 0xC3A5u, 0x8001u}) {
        open(160, 120, 8);
        draw_line(nullptr, 30, 20, 100, 75, 3, 1, style, 0);
        const PixelSet whole = drawn();
        for (const Case& v : views) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << style << std::dec << " view " << v.vx1 << "," << v.vy1);
            screen_clear(0);
            set_view(v.vx1, v.vy1, v.vx2, v.vy2, 0, 0, 0xC0000001u);
            clean_dirty();
            draw_line(nullptr, 30, 20, 100, 75, 3, 1, style, 0);
            PixelSet inside;
            for (auto [x, y] : whole) {
                if (x >= v.vx1 && x <= v.vx2 && y >= v.vy1 && y <= v.vy2) {
                    inside.insert({x, y});
                }
            }
            EXPECT_EQ(drawn(), inside);
            EXPECT_EQ(dirty_rows(), row_range(std::max(20, v.vy1), std::min(75, v.vy2)));
            set_view(-32768, -32768, -32768, -32768, 0, 0, 0);
        }
        screen_close_at_exit();
    }
}

TEST_F(BoxTest, BoxesOutsideTheViewDoNothing) {
    open(160, 120, 8);
    set_view(40, 30, 119, 89, 0, 0, 0xC0000001u);
    clean_dirty();
    for (std::int32_t shape : {1, 2}) {
        draw_line(nullptr, 0, 0, 39, 200, 3, shape, 0xFFFF, 0);     // left of the view
        draw_line(nullptr, 120, 0, 300, 200, 3, shape, 0xFFFF, 0);  // right of it
        draw_line(nullptr, 0, 90, 300, 200, 3, shape, 0xFFFF, 0);   // below
        draw_line(nullptr, 1e30f, 1e30f, 3e38f, 3e38f, 3, shape, 0xFFFF, 0);
    }
    EXPECT_TRUE(drawn().empty());
    EXPECT_TRUE(dirty_rows().empty());
    // A box around the whole view draws only its filled inside.
    draw_line(nullptr, -1e30f, -1e30f, 1e30f, 1e30f, 3, 2, 0xFFFF, 0);
    EXPECT_EQ(drawn().size(), 80u * 60u);
    EXPECT_EQ(dirty_rows(), row_range(30, 89));
}

}  // namespace
}  // namespace zn::test
