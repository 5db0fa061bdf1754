// The path evaluators: the chord from the first to the last control point (floored) and
// the Bézier curve through all of them (rounded to nearest), with the array bound query.
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "demo/extended.h"
#include "demo/path.h"

namespace zn {

namespace {

constexpr Extended INT32_LOW = std::numeric_limits<std::int32_t>::min();
constexpr Extended INT32_HIGH = std::numeric_limits<std::int32_t>::max();

std::int32_t saturate(Extended integral) {
    if (!(integral >= INT32_LOW))
        return std::numeric_limits<std::int32_t>::min();  // NaN too
    if (integral > INT32_HIGH)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(integral);
}

// The points an evaluator may read, 0..*upper; null when the descriptor names none or
// claims more than its storage holds.
const PathPoint* readable_points(const ArrayDesc* desc, std::int32_t* upper) {
    if (desc == nullptr || desc->data == nullptr)
        return nullptr;
    const std::int32_t n = array_ubound(desc, 0);
    if (n < 0 || std::int64_t{n} + 1 > desc->size / std::int64_t{sizeof(PathPoint)}) {
        return nullptr;
    }
    *upper = n;
    return static_cast<const PathPoint*>(desc->data);
}

double coordinate(const PathPoint& p, bool y_axis) {
    return y_axis ? p.y : p.x;
}

// The recursion "L over first..last−1, R over first+1..last, (1−t)·L + t·R" without its
// repeated sub-runs: each node depends only on its run, so filling the triangle bottom-up
// forms every node by the same expression from the same operands, and costs n² instead of
// 2ⁿ. A run of one point is the point itself, the base the recursion lacks.
double de_casteljau(const ArrayDesc* desc, double t, std::int32_t first, std::int32_t last,
                    bool y_axis) {
    std::int32_t upper = 0;
    const PathPoint* points = readable_points(desc, &upper);
    if (points == nullptr || first < 0 || last < first || last > upper)
        return 0.0;

    const std::int32_t count = last - first + 1;
    double on_stack[64];
    double* values = on_stack;
    if (count > 64) {
        values = new (std::nothrow) double[static_cast<std::size_t>(count)];
        if (values == nullptr)
            return 0.0;
    }
    for (std::int32_t i = 0; i < count; ++i)
        values[i] = coordinate(points[first + i], y_axis);

    const Extended u = 1.0L - t;
    const Extended tt = t;
    for (std::int32_t level = 1; level < count; ++level) {
        for (std::int32_t i = 0; i + level < count; ++i) {
            values[i] = stored(u * values[i] + tt * values[i + 1]);
        }
    }
    const double result = values[0];
    if (values != on_stack)
        delete[] values;
    return result;
}

}  // namespace

// llrint rounds in the current mode (nearest, ties to even) straight into an integer: one
// x87 store. nearbyint saved and restored the floating-point environment around each call,
// which cost a fifth of a frame in the palette loop.
std::int32_t round_to_int32(Extended value) {
    if (!(value >= INT32_LOW))
        return std::numeric_limits<std::int32_t>::min();  // NaN too
    if (value > INT32_HIGH)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::llrint(value));
}

std::int32_t floor_to_int32(Extended value) {
    return saturate(std::floor(value));
}

std::int32_t array_ubound(const ArrayDesc* desc, std::int32_t dimension) {
    const std::int32_t index = dimension > 0 ? dimension - 1 : 0;
    if (desc == nullptr || index >= ARRAY_MAX_DIMENSIONS)
        return -1;
    return desc->bounds[index].upper;
}

ArrayDesc path_points_desc(PathPoint* points, std::int32_t count) {
    ArrayDesc desc{};
    desc.data = points;
    desc.base = points;
    desc.size = count * static_cast<std::int32_t>(sizeof(PathPoint));
    desc.element_size = sizeof(PathPoint);
    desc.dimensions = 1;
    desc.bounds[0] = ArrayBounds{count, 0, count - 1};
    return desc;
}

std::int32_t eval_line(const ArrayDesc* desc, double t, std::int32_t axis) {
    std::int32_t n = 0;
    const PathPoint* points = readable_points(desc, &n);
    if (points == nullptr)
        return 0;
    const bool y_axis = axis != 0;
    const double a = stored((1.0L - t) * coordinate(points[0], y_axis));
    const Extended v = static_cast<Extended>(t) * coordinate(points[n], y_axis) + a;
    return floor_to_int32(v);
}

std::int32_t eval_bezier(const ArrayDesc* desc, double t, std::int32_t axis) {
    std::int32_t n = 0;
    const PathPoint* points = readable_points(desc, &n);
    if (points == nullptr)
        return 0;
    const bool y_axis = axis != 0;
    if (n == 0)
        return y_axis ? points[0].y : points[0].x;  // one point: the curve is that point
    const double left = de_casteljau(desc, t, 0, n - 1, y_axis);
    const double right = de_casteljau(desc, t, 1, array_ubound(desc, 0), y_axis);
    const Extended v = (1.0L - t) * left + static_cast<Extended>(t) * right;
    return round_to_int32(v);
}

double bezier_x(const ArrayDesc* points, double t, std::int32_t first, std::int32_t last) {
    return de_casteljau(points, t, first, last, false);
}

double bezier_y(const ArrayDesc* points, double t, std::int32_t first, std::int32_t last) {
    return de_casteljau(points, t, first, last, true);
}

}  // namespace zn
