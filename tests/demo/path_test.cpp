// Path evaluators: the chord floors and the Bézier curve rounds ties to even, both ends are
// exact, the curve's values at 1/2 are the binomial sums, and odd arrays never crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "demo/path.h"

namespace zn {
namespace {

// The demo's six control points.
std::vector<PathPoint> demo_points() {
    return {{20, 20}, {125, 350}, {250, 80}, {375, 450}, {500, 120}, {600, 480}};
}

struct Points {
    explicit Points(std::vector<PathPoint> p)
        : points(std::move(p)),
          desc(path_points_desc(points.data(), static_cast<std::int32_t>(points.size()))) {}
    std::vector<PathPoint> points;
    ArrayDesc desc;
};

TEST(ArrayUbound, DimensionsZeroAndOneBothNameTheFirst) {
    Points p(demo_points());
    EXPECT_EQ(array_ubound(&p.desc, 0), 5);
    EXPECT_EQ(array_ubound(&p.desc, 1), 5);
    EXPECT_EQ(array_ubound(&p.desc, -3), 5);  // every value below 1 is the first
    EXPECT_EQ(p.desc.size, 48);
    EXPECT_EQ(p.desc.element_size, 8);
    EXPECT_EQ(p.desc.bounds[0].count, 6);
    EXPECT_EQ(p.desc.bounds[0].lower, 0);
}

TEST(ArrayUbound, DimensionBeyondTheRecordIsAnEmptyRange) {
    Points p(demo_points());
    EXPECT_EQ(array_ubound(&p.desc, 2), 0);  // not compared with `dimensions`: a zero slot
    EXPECT_EQ(array_ubound(&p.desc, ARRAY_MAX_DIMENSIONS + 1), -1);
    EXPECT_EQ(array_ubound(nullptr, 1), -1);
}

TEST(EvalLine, EndsAndMiddleOfTheChord) {
    Points p(demo_points());
    EXPECT_EQ(eval_line(&p.desc, 0.0, 0), 20);
    EXPECT_EQ(eval_line(&p.desc, 0.0, 1), 20);
    EXPECT_EQ(eval_line(&p.desc, 0.5, 0), 310);
    EXPECT_EQ(eval_line(&p.desc, 0.5, 1), 250);
    EXPECT_EQ(eval_line(&p.desc, 1.0, 0), 600);
    EXPECT_EQ(eval_line(&p.desc, 1.0, 7), 480);  // every nonzero axis is y
}

TEST(EvalLine, FloorsJustBelowAnInteger) {
    Points p(demo_points());
    // The largest double below 1/2 puts x at 309.99999999999997 and y at 249.99999999999997.
    const double t = std::nextafter(0.5, 0.0);
    EXPECT_EQ(eval_line(&p.desc, t, 0), 309);
    EXPECT_EQ(eval_line(&p.desc, t, 1), 249);
    // Just above, the floor is the integer itself.
    EXPECT_EQ(eval_line(&p.desc, std::nextafter(0.5, 1.0), 0), 310);
}

TEST(EvalLine, SumIsFlooredInExtendedPrecision) {
    // At t = 0.2 (the double just below) x is 135.99999999999999 in extended precision but
    // rounds to 136.0 in double: the floor must see the unrounded sum on every build.
    Points p(demo_points());
    const double step = 1.0 / 30;
    volatile double t = step;  // accumulated in doubles, as the drawing loop does
    for (int k = 1; k < 6; ++k)
        t = t + step;
    ASSERT_EQ(t, 0.19999999999999998);
    EXPECT_EQ(eval_line(&p.desc, t, 0), 135);
}

TEST(EvalBezier, EndsAreExact) {
    Points p(demo_points());
    EXPECT_EQ(eval_bezier(&p.desc, 0.0, 0), 20);
    EXPECT_EQ(eval_bezier(&p.desc, 0.0, 1), 20);
    EXPECT_EQ(eval_bezier(&p.desc, 1.0, 0), 600);
    EXPECT_EQ(eval_bezier(&p.desc, 1.0, 1), 480);
}

TEST(EvalBezier, HalfwayIsTheBinomialSum) {
    // At t = 1/2 every de Casteljau step halves exactly: x = 9995/32 = 312.34375 and
    // y = 8150/32 = 254.6875; the degree-4 run over the first five points is 4020/16.
    Points p(demo_points());
    EXPECT_EQ(bezier_x(&p.desc, 0.5, 0, 5), 312.34375);
    EXPECT_EQ(bezier_y(&p.desc, 0.5, 0, 5), 254.6875);
    EXPECT_EQ(bezier_x(&p.desc, 0.5, 0, 4), 251.25);
    EXPECT_EQ(eval_bezier(&p.desc, 0.5, 0), 312);
    EXPECT_EQ(eval_bezier(&p.desc, 0.5, 1), 255);
}

TEST(EvalBezier, RoundsTiesToEven) {
    // Three points (0, 0), (m, m), (0, 0): the value at t = 1/2 is m / 2 exactly.
    struct Case {
        std::int32_t middle;
        std::int32_t expected;
    };
    const Case cases[] = {{1, 0}, {3, 2}, {5, 2}, {7, 4}, {-1, 0}, {-3, -2}, {-5, -2}};
    for (const Case& c : cases) {
        Points p({{0, 0}, {c.middle, c.middle}, {0, 0}});
        EXPECT_EQ(eval_bezier(&p.desc, 0.5, 0), c.expected) << "middle " << c.middle;
        EXPECT_EQ(eval_bezier(&p.desc, 0.5, 1), c.expected) << "middle " << c.middle;
    }
}

TEST(EvalBezier, FewPointsAndManyPoints) {
    // One point is the curve; two points are the chord, rounded instead of floored.
    Points one({{7, 9}});
    EXPECT_EQ(eval_bezier(&one.desc, 0.3, 0), 7);
    EXPECT_EQ(eval_bezier(&one.desc, 0.3, 1), 9);
    Points two({{0, 0}, {3, 5}});
    EXPECT_EQ(eval_bezier(&two.desc, 0.5, 0), 2);  // 1.5 to even
    EXPECT_EQ(eval_line(&two.desc, 0.5, 0), 1);    // floored
    // Degree 199 finishes at once (no 2^n recursion) and stays on a constant path.
    Points many(std::vector<PathPoint>(200, PathPoint{41, -17}));
    EXPECT_EQ(eval_bezier(&many.desc, 0.37, 0), 41);
    EXPECT_EQ(eval_bezier(&many.desc, 0.37, 1), -17);
}

TEST(Evaluators, UnreadableArraysGiveZero) {
    Points p(demo_points());
    ArrayDesc empty = path_points_desc(p.points.data(), 0);  // upper bound -1
    ArrayDesc no_data = p.desc;
    no_data.data = nullptr;
    ArrayDesc overclaimed = p.desc;
    overclaimed.bounds[0].upper = 6;  // one past the 48 bytes
    const ArrayDesc* unreadable[] = {&empty, &no_data, &overclaimed, nullptr};
    for (const ArrayDesc* desc : unreadable) {
        EXPECT_EQ(eval_line(desc, 0.5, 0), 0);
        EXPECT_EQ(eval_bezier(desc, 0.5, 1), 0);
    }
    EXPECT_EQ(bezier_x(&p.desc, 0.5, 3, 2), 0.0);  // runs must lie inside 0..upper
    EXPECT_EQ(bezier_y(&p.desc, 0.5, -1, 2), 0.0);
    EXPECT_EQ(bezier_x(&p.desc, 0.5, 0, 6), 0.0);
    EXPECT_EQ(bezier_x(&p.desc, 0.5, 2, 2), 250.0);  // a run of one point is that point
}

TEST(Evaluators, CoordinatesSaturateInsteadOfOverflowing) {
    Points p({{0, 0}, {2000000000, -2000000000}});
    EXPECT_EQ(eval_line(&p.desc, 4.0, 0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(eval_line(&p.desc, 4.0, 1), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(eval_bezier(&p.desc, 4.0, 0), std::numeric_limits<std::int32_t>::max());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(eval_line(&p.desc, nan, 0), std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace zn
