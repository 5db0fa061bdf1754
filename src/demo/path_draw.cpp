// One frame of the demo's picture: rings of four filled circles along the path, pulled
// toward the centre and mirrored into the four quadrants, then the control-point markers.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "demo/demo.h"
#include "demo/extended.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

constexpr float RING_RADII[4] = {13.0f, 10.0f, 7.0f, 4.0f};  // largest first
constexpr std::uint32_t FIRST_RING_COLOUR = 111;
constexpr std::uint32_t RING_COLOUR_STEP = 32;
constexpr float MARKER_RADIUS = 3.0f;
constexpr std::uint32_t MARKER_COLOUR = 65280;  // low byte 0: palette entry 0 in 8 bits
constexpr Extended LAST_PARAMETER = 0.99L;
constexpr Extended CENTRE_X = 320.0L;
constexpr Extended CENTRE_Y = 240.0L;

// 6.283186 as a float: the primitive's whole-ellipse end angle.
static_assert(std::bit_cast<std::uint32_t>(6.283186f) == 0x40C90FDCu);
static_assert(ELLIPSE_WHOLE_END == 6.283186f);
constexpr std::int32_t COLOUR_GIVEN_ABSOLUTE = 4;

std::int32_t sign(std::int32_t v) {
    return (v > 0) - (v < 0);
}

void ring_group(const CircleSink& sink, float x, float y) {
    for (std::uint32_t k = 0; k < 4; ++k) {
        sink.circle(sink.user, x, y, RING_RADII[k], FIRST_RING_COLOUR + k * RING_COLOUR_STEP, -1);
    }
}

// The base position and its seven copies: mirrored about the centre lines, and exchanged
// x for y with the 4:3 scaling that maps the 640×480 range onto itself.
void mirrored_groups(const CircleSink& sink, std::int32_t x, std::int32_t y) {
    const std::int64_t x3 = std::int64_t{3} * x;
    const std::int64_t y4 = std::int64_t{4} * y;
    const float plain_x = stored_float(x);
    const float plain_y = stored_float(y);
    const float swapped_x = stored_float(y4 / 3.0L);
    const float swapped_y = stored_float(x3 / 4.0L);
    const float mirrored_x = stored_float(640 - std::int64_t{x});
    const float mirrored_y = stored_float(480 - std::int64_t{y});
    const float mirrored_swapped_x = stored_float(640.0L - y4 / 3.0L);
    const float mirrored_swapped_y = stored_float(480.0L - x3 / 4.0L);

    ring_group(sink, plain_x, plain_y);
    ring_group(sink, swapped_x, swapped_y);
    ring_group(sink, mirrored_x, plain_y);
    ring_group(sink, mirrored_swapped_x, swapped_y);
    ring_group(sink, plain_x, mirrored_y);
    ring_group(sink, swapped_x, mirrored_swapped_y);
    ring_group(sink, mirrored_x, mirrored_y);
    ring_group(sink, mirrored_swapped_x, mirrored_swapped_y);
}

void draw_circle(void*, float x, float y, float radius, std::uint32_t colour, std::int32_t fill) {
    draw_ellipse(nullptr, x, y, radius, colour, 0.0f, 0.0f, ELLIPSE_WHOLE_END, fill,
                 COLOUR_GIVEN_ABSOLUTE);
}

}  // namespace

void path_trace(const DemoPath& path, const CircleSink& sink) {
    // The evaluators only read the points; the descriptor type is the runtime's, unqualified.
    PathPoint* points = const_cast<PathPoint*>(path.points);

    // Up to reveal 1 the drawn stretch grows from the start; past it, it shrinks to the end.
    double scale = path.reveal;
    double offset = 0.0;
    if (path.reveal > 1.0) {
        scale = stored(2.0L - path.reveal);
        offset = stored(path.reveal - 1.0L);
    }
    // No segments: an infinite step, so the loop below draws nothing.
    const double step =
        path.segments != 0 ? stored(1.0L / path.segments) : std::numeric_limits<double>::infinity();
    const bool forward = step >= 0.0;
    for (double t = step; forward ? t <= LAST_PARAMETER : t >= LAST_PARAMETER;
         t = stored(t + static_cast<Extended>(step))) {
        if (path.evaluate == nullptr)
            break;
        const double p = stored(scale * static_cast<Extended>(t) + offset);
        ArrayDesc for_x = path_points_desc(points, DEMO_POINT_COUNT);
        const std::int32_t x = path.evaluate(&for_x, p, 0);
        ArrayDesc for_y = path_points_desc(points, DEMO_POINT_COUNT);
        const std::int32_t y = path.evaluate(&for_y, p, 1);

        // Pulled toward the centre; y takes the sign of the finished X.
        const Extended spread = path.spread;
        const std::int32_t px =
            round_to_int32(CENTRE_X + std::fabs(CENTRE_X - x) * spread * sign(x));
        const std::int32_t py =
            round_to_int32(CENTRE_Y + std::fabs(CENTRE_Y - y) * spread * sign(px));
        mirrored_groups(sink, px, py);
    }

    const ArrayDesc markers = path_points_desc(points, DEMO_POINT_COUNT);
    const std::int32_t last = array_ubound(&markers, 0);
    for (std::int32_t i = 0; i <= last; ++i) {
        sink.circle(sink.user, stored_float(points[i].x), stored_float(points[i].y), MARKER_RADIUS,
                    MARKER_COLOUR, 0);
    }
}

void path_draw(const DemoPath& path) {
    path_trace(path, CircleSink{draw_circle, nullptr});
}

}  // namespace zn
