// The demo's control points as a runtime array, and the two path evaluators that turn a
// path parameter into one screen coordinate: the chord (floored) and the Bézier curve.
#pragma once

#include <cstdint>

namespace zn {

struct PathPoint {
    std::int32_t x;
    std::int32_t y;
};
static_assert(sizeof(PathPoint) == 8);

inline constexpr std::int32_t ARRAY_MAX_DIMENSIONS = 8;

struct ArrayBounds {
    std::int32_t count;
    std::int32_t lower;
    std::int32_t upper;
};

// The runtime's description of an array. Evaluators read elements at data + index × 8,
// taking the lower bound to be 0.
struct ArrayDesc {
    void* data;
    void* base;
    std::int32_t size;          // total bytes
    std::int32_t element_size;  // bytes per element
    std::int32_t dimensions;
    ArrayBounds bounds[ARRAY_MAX_DIMENSIONS];
};

// Upper bound of a dimension counted from 1; 0 also names the first. A dimension the
// record has no room for (or a null record) answers -1, the bound of an empty range.
std::int32_t array_ubound(const ArrayDesc* desc, std::int32_t dimension);

// A one-dimensional descriptor of `count` points starting at `points`.
ArrayDesc path_points_desc(PathPoint* points, std::int32_t count);

// axis 0 selects x, any other value y.
using PathEvaluator = std::int32_t (*)(const ArrayDesc* points, double t, std::int32_t axis);

std::int32_t eval_line(const ArrayDesc* points, double t, std::int32_t axis);
std::int32_t eval_bezier(const ArrayDesc* points, double t, std::int32_t axis);

// de Casteljau value of one coordinate over the points first..last.
double bezier_x(const ArrayDesc* points, double t, std::int32_t first, std::int32_t last);
double bezier_y(const ArrayDesc* points, double t, std::int32_t first, std::int32_t last);

}  // namespace zn
