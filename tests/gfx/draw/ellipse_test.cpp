// Ellipses, circles and arcs: the worked spans and outlines, aspects and the default aspect,
// whole ellipse against arc, radius lines and angle normalisation, and hostile arguments.
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "gfx/core/mode_set.h"
#include "gfx/draw/draw_fixture.h"
#include "gfx/draw/ellipse.h"

namespace zn::test {
namespace {

constexpr float NEAREST_TWO_PI = 6.283185482025146484375f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

class EllipseTest : public DrawTest {};

// Row offset from the centre -> half width of the filled span on that row.
using Spans = std::map<std::int32_t, std::int32_t>;

PixelSet spans_around(std::int32_t cx, std::int32_t cy, const Spans& spans) {
    PixelSet set;
    for (auto [dy, half] : spans) {
        for (std::int32_t sign : {-1, 1}) {
            const PixelSet row = run(cx - half, cx + half, cy + sign * dy);
            set.insert(row.begin(), row.end());
        }
    }
    return set;
}

// Extents of a filled ellipse: (half width, half height).
std::pair<std::int32_t, std::int32_t> extents(const PixelSet& set, std::int32_t cx,
                                              std::int32_t cy) {
    std::int32_t w = 0, h = 0;
    for (auto [x, y] : set) {
        w = std::max(w, std::abs(x - cx));
        h = std::max(h, std::abs(y - cy));
    }
    return {w, h};
}

TEST_F(EllipseTest, FilledSpansOfTheWorkedRadii) {
    struct Case {
        float radius, aspect;
        Spans spans;
    };
    const Case cases[] = {
        {5, 1, {{0, 5}, {1, 5}, {2, 4}, {3, 4}, {4, 3}, {5, 1}}},
        {10, 0.5f, {{0, 10}, {1, 10}, {2, 9}, {3, 8}, {4, 6}, {5, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        open(640, 480, 8);
        draw_ellipse(nullptr, 100, 80, c.radius, 7, c.aspect, 0, ELLIPSE_WHOLE_END, -1, 4);
        EXPECT_EQ(drawn(), spans_around(100, 80, c.spans));
        EXPECT_EQ(pixel(100, 80), 7u);
        screen_close_at_exit();
    }
}

// Filled circles of whole radius up to 32 inside the view take their rows from a table made
// at compile time; cut by the page's top or bottom edge they are stepped row by row. The
// rows that show must be the same: each half against the same circle drawn in the middle.
TEST_F(EllipseTest, SmallCirclesFromTheTableEqualTheStepping) {
    for (const std::int32_t depth : {8, 32}) {
        open(100, 100, depth);
        for (std::int32_t r = 1; r <= 33; ++r) {
            const auto radius = static_cast<float>(r);
            auto page_rows = [&](std::int32_t first, std::int32_t count) {
                std::vector<std::uint32_t> rows;
                for (std::int32_t y = first; y < first + count; ++y)
                    for (std::int32_t x = 0; x < 100; ++x)
                        rows.push_back(pixel(x, y));
                return rows;
            };
            screen_clear(0);
            draw_ellipse(nullptr, 50, 50, radius, 7, 0, 0, ELLIPSE_WHOLE_END, -1, 4);
            const auto lower = page_rows(50, 50), upper = page_rows(1, 50);
            screen_clear(0);
            draw_ellipse(nullptr, 50, 0, radius, 7, 0, 0, ELLIPSE_WHOLE_END, -1, 4);
            EXPECT_EQ(page_rows(0, 50), lower) << depth << " bpp, radius " << r << ", lower half";
            screen_clear(0);
            draw_ellipse(nullptr, 50, 99, radius, 7, 0, 0, ELLIPSE_WHOLE_END, -1, 4);
            EXPECT_EQ(page_rows(50, 50), upper) << depth << " bpp, radius " << r << ", upper half";
        }
        screen_close_at_exit();
    }
}

TEST_F(EllipseTest, OutlineOfRadiusFivePlotsOnlyThePolesTwice) {
    open_blending(64, 64);
    draw_ellipse(nullptr, 20, 20, 5, HALF_WHITE, 1, 0, ELLIPSE_WHOLE_END, 0, 4);
    PixelSet once;
    for (auto [dx, dy] : {Pixel{5, 0}, Pixel{5, 1}, Pixel{4, 2}, Pixel{4, 3}, Pixel{3, 4},
                          Pixel{2, 4}, Pixel{1, 5}}) {
        for (std::int32_t sx : {-1, 1}) {
            for (std::int32_t sy : {-1, 1}) {
                once.insert({20 + sx * dx, 20 + sy * dy});
            }
        }
    }
    EXPECT_EQ(drawn_with(WRITTEN_ONCE), once);
    EXPECT_EQ(drawn_with(WRITTEN_TWICE), (PixelSet{{20, 15}, {20, 25}}));
}

TEST_F(EllipseTest, RadiusThirteenFilledRowsAreSingleSpansMatchingTheOutline) {
    open_blending(64, 64);
    draw_ellipse(nullptr, 30, 30, 13, HALF_WHITE, 1, 0, ELLIPSE_WHOLE_END, -1, 4);
    const PixelSet filled = drawn_with(WRITTEN_ONCE);
    EXPECT_TRUE(drawn_with(WRITTEN_TWICE).empty()) << "a pixel was written twice";
    screen_close_at_exit();
    open_blending(64, 64);
    draw_ellipse(nullptr, 30, 30, 13, HALF_WHITE, 1, 0, ELLIPSE_WHOLE_END, 0, 4);
    PixelSet outline = drawn_with(WRITTEN_ONCE);
    const PixelSet twice = drawn_with(WRITTEN_TWICE);
    outline.insert(twice.begin(), twice.end());

    EXPECT_EQ(extents(filled, 30, 30), std::make_pair(13, 13));
    EXPECT_EQ(extents(outline, 30, 30), std::make_pair(13, 13));
    for (std::int32_t y = 17; y <= 43; ++y) {
        SCOPED_TRACE(y);
        std::int32_t first = -1, last = -1, count = 0, outline_first = -1, outline_last = -1;
        for (std::int32_t x = 0; x < 64; ++x) {
            if (filled.count({x, y})) {
                if (first < 0) {
                    first = x;
                }
                last = x;
                ++count;
            }
            if (outline.count({x, y})) {
                if (outline_first < 0) {
                    outline_first = x;
                }
                outline_last = x;
            }
        }
        EXPECT_EQ(count, last - first + 1);  // one run
        EXPECT_EQ(first + last, 60);         // symmetric about the centre
        EXPECT_EQ(first, outline_first);     // widest where first reached
        EXPECT_EQ(last, outline_last);
        EXPECT_GE(first, 17);
    }
}

TEST_F(EllipseTest, ZeroAndHalfPixelRadii) {
    open(640, 480, 8);
    draw_ellipse(nullptr, 10, 10, 0, 3, 0, 0, ELLIPSE_WHOLE_END, 0, 4);  // outline asked for
    EXPECT_EQ(drawn(), (PixelSet{{10, 10}}));
    screen_clear(0);
    for (std::int32_t fill : {0, -1}) {
        draw_ellipse(nullptr, 10, 10, 0.5f, 3, 0, 0, ELLIPSE_WHOLE_END, fill, 4);
        EXPECT_EQ(drawn(), (PixelSet{{9, 10}, {10, 10}})) << fill;
    }
}

TEST_F(EllipseTest, AspectPicksTheShorterRadius) {
    struct Case {
        std::int32_t w, h;
        float radius, aspect;
        std::int32_t half_w, half_h;
    };
    const Case cases[] = {
        {640, 480, 10, 2.0f, 5, 10},   // tall: rx = radius / aspect
        {640, 480, 10, 0.5f, 10, 5},   // wide: ry = radius × aspect
        {640, 480, 12, 0.0f, 12, 12},  // default aspect on 4:3 pixels is 1
        {320, 200, 12, 0.0f, 12, 10},  // 320 × 200: ry = 0.8333333 × radius
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " aspect " << c.aspect);
        open(c.w, c.h, 8);
        draw_ellipse(nullptr, 50, 50, c.radius, 1, c.aspect, 0, ELLIPSE_WHOLE_END, -1, 4);
        EXPECT_EQ(extents(drawn(), 50, 50), std::make_pair(c.half_w, c.half_h));
        EXPECT_EQ(dirty_rows(), row_range(50 - c.half_h, 50 + c.half_h));
        screen_close_at_exit();
    }
}

TEST_F(EllipseTest, OnlyTheDefaultEndDrawsAWholeFilledEllipse) {
    open(640, 480, 8);
    draw_ellipse(nullptr, 100, 100, 20, 2, 0, 0, ELLIPSE_WHOLE_END, -1, 4);
    EXPECT_EQ(pixel(100, 100), 2u);
    screen_clear(0);
    // The float nearest 2π lies above the double 2π, so end - start exceeds a turn and the
    // start moves up by 2π onto the end: an arc of one point, never filled.
    draw_ellipse(nullptr, 100, 100, 20, 2, 0, 0, NEAREST_TWO_PI, -1, 4);
    EXPECT_EQ(drawn(), (PixelSet{{120, 100}}));
    screen_clear(0);
    // Just below the double 2π the arc runs the whole way round, point by point.
    draw_ellipse(nullptr, 100, 100, 20, 2, 0, 0, 6.2831850f, -1, 4);
    const PixelSet arc = drawn();
    EXPECT_GT(arc.size(), 100u);
    EXPECT_EQ(arc.count({100, 100}), 0u);
    for (auto [x, y] : arc) {
        const double r = std::hypot(x - 100, y - 100);
        EXPECT_NEAR(r, 20, 0.75) << x << "," << y;  // on the circle
    }
    for (Pixel p : {Pixel{120, 100}, Pixel{100, 80}, Pixel{80, 100}, Pixel{100, 120}}) {
        EXPECT_TRUE(arc.count(p)) << p.first << "," << p.second;
    }
}

TEST_F(EllipseTest, NegativeAnglesDrawRadiusLinesThenTheArcBetween) {
    open(640, 480, 8);
    draw_ellipse(nullptr, 100, 100, 20, 5, 0, -0.5f, -2.0f, 0, 4);
    // cos 0.5 · 20 = 17.55, sin 0.5 · 20 = 9.59; cos 2 · 20 = -8.32, sin 2 · 20 = 18.19
    const PixelSet set = drawn();
    for (Pixel p : {Pixel{100, 100}, Pixel{118, 90}, Pixel{109, 95}, Pixel{92, 82}, Pixel{96, 91},
                    Pixel{100, 80}}) {
        EXPECT_TRUE(set.count(p)) << p.first << "," << p.second;
    }
    for (Pixel p : {Pixel{120, 100}, Pixel{80, 100}, Pixel{100, 120}}) {
        EXPECT_FALSE(set.count(p)) << p.first << "," << p.second;
    }
    EXPECT_EQ(ctx->last_x, 92.0f);  // the far end of the last radius line
    EXPECT_EQ(ctx->last_y, 82.0f);
}

TEST_F(EllipseTest, AnglesAreNormalisedToLessThanATurn) {
    struct Case {
        float start, end;
        std::vector<Pixel> on, off;
    };
    const Case cases[] = {
        // 5 -> 1 becomes 5 -> 1 + 2π: through angle 0, not through π/2 or 3π/2.
        {5.0f, 1.0f, {{120, 100}, {106, 119}}, {{100, 80}, {80, 100}, {100, 120}}},
        // 0.5 -> 10 becomes 0.5 + 2π -> 10: from 0.5 to 3.72 mod 2π.
        {0.5f, 10.0f, {{100, 80}, {80, 100}}, {{100, 120}, {120, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        open(640, 480, 8);
        draw_ellipse(nullptr, 100, 100, 20, 5, 0, c.start, c.end, 0, 4);
        const PixelSet set = drawn();
        for (Pixel p : c.on) {
            EXPECT_TRUE(set.count(p)) << p.first << "," << p.second;
        }
        for (Pixel p : c.off) {
            EXPECT_FALSE(set.count(p)) << p.first << "," << p.second;
        }
        screen_close_at_exit();
    }
}

TEST_F(EllipseTest, ArcOffsetRoundsEachProductHalfAwayFromZero) {
    struct Case {
        float angle, rx, ry;
        std::int32_t ox, oy;
    };
    const Case cases[] = {
        {0, 13, 13, 13, 0},
        {0.5f, 20, 20, 18, 10},
        {2.0f, 20, 20, -8, 18},
        {3.14159274f, 10, 10, -10, 0},  // sin of the float above π is -8.7e-8
        {0, 2.5f, 2.5f, 3, 0},
        {3.14159274f, 2.5f, 2.5f, -3, 0},  // -2.5 rounds away from zero
        {NaN, 5, 5, 0, 0},
        {INF, 5, 5, 0, 0},
        {-INF, 5, 5, 0, 0},
    };
    for (const Case& c : cases) {
        std::int32_t ox = 99, oy = 99;
        arc_offset(c.angle, c.rx, c.ry, &ox, &oy);
        EXPECT_EQ(ox, c.ox) << c.angle;
        EXPECT_EQ(oy, c.oy) << c.angle;
    }
    // Angles far past any turn still give offsets within the radii.
    for (float angle : {1e7f, -3e12f, 1e30f, 3.4e38f}) {
        std::int32_t ox = 99, oy = 99;
        arc_offset(angle, 5, 5, &ox, &oy);
        EXPECT_LE(std::abs(ox), 5) << angle;
        EXPECT_LE(std::abs(oy), 5) << angle;
    }
}

TEST_F(EllipseTest, StraddlingTheViewWritesOnlyInsideAndClampsDirtyRows) {
    open(160, 120, 8);
    draw_ellipse(nullptr, 40, 30, 20, 9, 0, 0, ELLIPSE_WHOLE_END, -1, 4);
    PixelSet inside;
    for (auto [x, y] : drawn()) {
        if (x >= 40 && x < 100 && y >= 30 && y < 80) {
            inside.insert({x, y});
        }
    }
    screen_clear(0);
    set_view(40, 30, 99, 79, 0, 0, 0xC0000001u);  // absolute coordinates, no border or fill
    clean_dirty();
    draw_ellipse(nullptr, 40, 30, 20, 9, 0, 0, ELLIPSE_WHOLE_END, -1, 4);
    EXPECT_EQ(drawn(), inside);
    EXPECT_EQ(dirty_rows(), row_range(30, 50));
    // Wholly outside: nothing drawn, and the view row nearest the ellipse is marked.
    clean_dirty();
    draw_ellipse(nullptr, 10, 5, 3, 9, 0, 0, ELLIPSE_WHOLE_END, -1, 4);
    EXPECT_EQ(drawn(), inside);
    EXPECT_EQ(dirty_rows(), row_range(30, 30));
}

TEST_F(EllipseTest, NarrowEllipseMarksEveryRowItSteppedTo) {
    // rx = 1.41 gives a = floor(rx²) = 1, well below rx²; the stepping then reaches rows
    // beyond cy ± ry, and those rows must be marked too.
    open(160, 120, 8);
    draw_ellipse(nullptr, 50, 50, 10, 4, 10 / 1.41f, 0, ELLIPSE_WHOLE_END, 0, 4);
    const PixelSet set = drawn();
    std::int32_t top = 50, bottom = 50;
    for (auto [x, y] : set) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    EXPECT_LT(top, 40);  // past the vertical radius
    EXPECT_EQ(dirty_rows(), row_range(top, bottom));
}

TEST_F(EllipseTest, HostileArgumentsDrawNothingOrStayInTheView) {
    struct Case {
        float x, radius, aspect, start, end;
        std::int32_t fill;
        bool draws;
    };
    const Case cases[] = {
        {50, -5, 1, 0, ELLIPSE_WHOLE_END, -1, false},  // filled, left beyond right
        {50, NaN, 1, 0, ELLIPSE_WHOLE_END, -1, false},
        {50, INF, 1, 0, ELLIPSE_WHOLE_END, 0, false},
        {50, 1e30f, 1, 0, ELLIPSE_WHOLE_END, -1, false},
        {50, 10, NaN, 0, ELLIPSE_WHOLE_END, -1, false},  // ry = radius × NaN
        {50, 10, INF, 0, ELLIPSE_WHOLE_END, -1, true},   // rx = 0: the centre pixel
        {50, 10, 1, NaN, 1, 0, false},
        {50, 10, 1, 0, INF, 0, false},        // no usable extent, no endless turns
        {50, 10, 1, 1e30f, -1e30f, 0, true},  // radius lines only
        {50, 1e30f, 1, 1, 2, 0, false},       // step below the angle's resolution
        {50, 1e30f, 1, 0, 1, 0, false},       // the view lies inside its hole
        {-2999950, 3e6f, 1, 0, 1, 0, true},   // through the view at angle 0; ends at its cap
        {NaN, 10, 1, 0, ELLIPSE_WHOLE_END, -1, true},  // a NaN centre maps to the origin
        {1e30f, 10, 1, 0, ELLIPSE_WHOLE_END, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " r " << c.radius << " a " << c.aspect << " "
                                        << c.start << ".." << c.end);
        open(100, 80, 8);
        set_view(10, 10, 89, 69, 0, 0, 0xC0000001u);
        draw_ellipse(nullptr, c.x, 40, c.radius, 6, c.aspect, c.start, c.end, c.fill, 4);
        const PixelSet set = drawn();
        EXPECT_EQ(!set.empty(), c.draws);
        for (auto [x, y] : set) {
            EXPECT_TRUE(x >= 10 && x < 90 && y >= 10 && y < 70);
        }
        screen_close_at_exit();
    }
}

TEST_F(EllipseTest, NegativeRadiusOutlinePlotsTheTwoSwappedEnds) {
    open(100, 80, 8);
    draw_ellipse(nullptr, 50, 40, -5, 6, 1, 0, ELLIPSE_WHOLE_END, 0, 4);
    EXPECT_EQ(drawn(), (PixelSet{{45, 40}, {55, 40}}));
}

TEST_F(EllipseTest, RelativeCentreAndDefaultColour) {
    open(100, 80, 8);
    draw_ellipse(nullptr, 30, 20, 0, 6, 0, 0, ELLIPSE_WHOLE_END, -1, 4);
    draw_ellipse(nullptr, 5, 7, 0, 0, 0, 0, ELLIPSE_WHOLE_END, -1,
                 static_cast<std::int32_t>(0x80000005u));  // relative, foreground
    EXPECT_EQ(pixel(30, 20), 6u);
    EXPECT_EQ(pixel(35, 27), 15u);
    EXPECT_EQ(ctx->last_x, 35.0f);
    EXPECT_EQ(ctx->last_y, 27.0f);
}

}  // namespace
}  // namespace zn::test
