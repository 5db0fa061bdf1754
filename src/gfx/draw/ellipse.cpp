// Ellipses, circles and arcs: whole ellipses by integer stepping (outlined or one span per
// filled row), arcs point by point along the angle, with radius lines for negative angles.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "gfx/core/dirty.h"
#include "gfx/core/draw_context.h"
#include "gfx/core/lock.h"
#include "gfx/core/palette.h"
#include "gfx/core/pixel_forms.h"
#include "gfx/draw/draw_internal.h"
#include "gfx/draw/ellipse.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

constexpr std::uint32_t NO_COLOUR_GIVEN = 0x80000000u;
constexpr long double TWO_PI = 6.283185307179586;  // the double constant, widened
constexpr long double FOUR_THIRDS = 4.0 / 3.0;

// Above this radius the 64-bit decision values of the stepping could overflow (they grow
// as the cube of the radius); such ellipses are far larger than any page and draw nothing.
constexpr float STEPPING_RADIUS_LIMIT = 524288.0f;

// Rows of a filled ellipse are found in batches of this many, then written, so the stepping
// runs without calls in between and the writing loop stays predictable.
constexpr std::int32_t SPAN_BATCH = 64;

// Normalising angles adds 2π per turn; more turns than this between start and end (or
// angles that are not finite) mean the float angles carry no usable position: no arc.
constexpr long double MAX_TURNS = 1 << 20;

// Points are spaced about two thirds of a pixel apart, so this many cover several turns of
// a circle as large as a page can be (65535 pixels). A far larger radius only ends sooner
// than its float angle would stall on its own.
constexpr std::int32_t MAX_ARC_POINTS = 1 << 21;

// sin and cos in extended precision from basic operations only: the C libraries differ in
// the last bits (glibc reduces large angles exactly, MinGW's x87 version does not), and the
// arcs must come out the same in every build. Reduction by π/2 in three parts: the first two
// have short mantissas, so k times them is exact for every quadrant count that occurs.
constexpr long double PIO2_1 = 0x1.921FB544p0L;
constexpr long double PIO2_2 = 0x42D18469p-64L;
constexpr long double PIO2_3 = 0x898CC51701B839A2p-128L;
constexpr long double TWO_PI_EXTENDED = 0xC90FDAA22168C235p-61L;
constexpr long double TWO_OVER_PI = 0.636619772367581343075535053490057448L;

// Taylor coefficient (-1)^(n/2) / n! of r^n; the factorials up to 22! are exact in extended
// precision, so each coefficient is one correctly rounded division.
constexpr long double taylor_coefficient(int n) {
    long double f = 1;
    for (int i = 2; i <= n; ++i) {
        f *= i;
    }
    return ((n / 2) % 2 ? -1 : 1) / f;
}

template <int... N>
struct Coefficients {
    static constexpr long double value[] = {taylor_coefficient(N)...};
};
// Terms to r^21 and r^22: past them the series is below extended precision for |r| <= π/4.
using SinTerms = Coefficients<21, 19, 17, 15, 13, 11, 9, 7, 5, 3>;
using CosTerms = Coefficients<22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2>;

void sin_cos(long double x, long double* s, long double* c) {
    if (!(x - x == 0)) {  // infinite or NaN
        *s = *c = x - x;
        return;
    }
    if (std::fabs(x) > 1048576.0L) {
        x = std::fmod(x, TWO_PI_EXTENDED);  // exact
    }
    const long double kf = std::trunc(x * TWO_OVER_PI + (x >= 0 ? 0.5L : -0.5L));
    const long double r = ((x - kf * PIO2_1) - kf * PIO2_2) - kf * PIO2_3;
    const long double z = r * r;
    long double ps = 0;
    for (long double k : SinTerms::value) {
        ps = k + z * ps;
    }
    long double pc = 0;
    for (long double k : CosTerms::value) {
        pc = k + z * pc;
    }
    const long double sin_r = r + r * z * ps;
    const long double cos_r = 1 + z * pc;
    switch (static_cast<std::int64_t>(kf) & 3) {
        case 0:
            *s = sin_r;
            *c = cos_r;
            break;
        case 1:
            *s = cos_r;
            *c = -sin_r;
            break;
        case 2:
            *s = -sin_r;
            *c = -cos_r;
            break;
        default:
            *s = -cos_r;
            *c = sin_r;
            break;
    }
}

// a / b with the IEEE result for a zero divisor (a radius of 0 gives an infinite angle step)
// without performing the division the language leaves undefined.
long double divide(long double a, long double b) {
    if (b != 0) {
        return a / b;
    }
    if (a == 0 || a != a) {
        return std::numeric_limits<long double>::quiet_NaN();
    }
    return (a < 0) != std::signbit(b) ? -std::numeric_limits<long double>::infinity()
                                      : std::numeric_limits<long double>::infinity();
}

// Half away from zero from a float, exactly (the sum is formed in extended precision);
// saturating, NaN gives 0.
std::int32_t round_half_away(float v) {
    const long double w = v >= 0 ? v + 0.5L : v - 0.5L;
    return clamp_to_i32(trunc_to_i64(w));
}

// trunc(c + v), the sum taken in extended precision. That sum is exact for |c| < 2^31 and
// 2^-9 <= |v| <= 2^30, and then the whole and fractional parts of v give it without an x87
// conversion (which costs as much as a row of the ellipse); other v take the extended sum.
// From |v| >= 2 on, v's lowest bit is at least 2^-22, so the sum fits a double's 53 bits
// exactly and one truncation gives it.
inline std::int64_t trunc_sum(std::int32_t c, float v) {
    if (std::fabs(v) >= 2.0f && std::fabs(v) <= 0x1p30f) {
        return static_cast<std::int64_t>(static_cast<double>(c) + static_cast<double>(v));
    }
    if (v == 0) {
        return c;
    }
    if (!(std::fabs(v) >= 0x1p-9f && std::fabs(v) <= 0x1p30f)) {
        return trunc_to_i64(static_cast<long double>(c) + v);
    }
    const auto whole = static_cast<std::int32_t>(v);
    const float fraction = v - static_cast<float>(whole);  // exact: v's low bits
    const std::int64_t base = std::int64_t{c} + whole;
    if (fraction > 0) {
        return base >= 0 ? base : base + 1;
    }
    if (fraction < 0) {
        return base > 0 ? base - 1 : base;
    }
    return base;
}

// trunc(b × r) for 1 <= r <= 2^19 and 0 <= b <= 2^38: from the float's 24-bit mantissa in
// 64-bit integers, exactly as the (here exact) extended product gives it.
constexpr std::int64_t scaled_by(std::int64_t b, float r) {
    const auto bits = std::bit_cast<std::uint32_t>(r);
    const std::int64_t mantissa = (bits & 0x7FFFFF) | 0x800000;
    const int shift = 150 - static_cast<int>(bits >> 23);  // r = mantissa / 2^shift
    return (b * mantissa) >> shift;
}

// What the rows of one whole ellipse are plotted through, copied into locals so the loop
// keeps them in registers across the writer calls. Rows and columns are 64-bit: a centre at
// the edge of the 32-bit range with a large radius cannot wrap.
struct RowPlot {
    DrawContext* ctx;
    std::uint8_t* const* lines;
    FillSpanFn fill_span;
    PutPixelFn put_pixel;
    std::int64_t bpp;
    std::uint32_t colour;
    std::int64_t top, left_edge, right_end;  // view top row, columns (end exclusive)
    std::uint64_t height;                    // view rows
};

RowPlot row_plot(DrawContext* ctx, std::uint32_t colour) {
    return RowPlot{
        .ctx = ctx,
        .lines = ctx->lines,
        .fill_span = ctx->fill_span,
        .put_pixel = ctx->put_pixel,
        .bpp = ctx->target_bpp,
        .colour = colour,
        .top = ctx->view_y,
        .left_edge = ctx->view_x,
        .right_end = std::int64_t{ctx->view_x} + ctx->view_w,
        .height = static_cast<std::uint64_t>(ctx->view_h > 0 ? ctx->view_h : 0),
    };
}

// An outline's end pixels: through the writer (Pixel void), or stored directly as Pixel
// when the writer is the plain store of that size.
template <typename Pixel>
inline void plot_end(const RowPlot& p, std::int64_t row, std::int64_t x) {
    if constexpr (std::is_void_v<Pixel>) {
        p.put_pixel(p.ctx, static_cast<std::int32_t>(x), static_cast<std::int32_t>(row), p.colour);
    } else {
        const auto value = static_cast<Pixel>(p.colour);
        std::memcpy(p.lines[row] + x * static_cast<std::int64_t>(sizeof(Pixel)), &value,
                    sizeof value);
    }
}

// The two end pixels of one outline row, each clipped to the view.
template <typename Pixel>
inline void plot_row(const RowPlot& p, std::int64_t row, std::int64_t left, std::int64_t right) {
    if (static_cast<std::uint64_t>(row - p.top) >= p.height) {
        return;  // rows above the view wrap high
    }
    if (left >= p.left_edge && left < p.right_end) {
        plot_end<Pixel>(p, row, left);
    }
    if (right >= p.left_edge && right < p.right_end) {
        plot_end<Pixel>(p, row, right);
    }
}

// The integer stepping of an outline from the centre row outward: the rows cy, then down and
// up together, both end pixels of every round. Returns the last rows reached.
template <typename Pixel>
void step_outline_as(const RowPlot& p, std::int64_t cy, std::int64_t left, std::int64_t right,
                     float rx, float ry, std::int64_t* down_out, std::int64_t* up_out) {
    std::int64_t down = cy, up = cy;
    plot_row<Pixel>(p, cy, left, right);
    // The squares of floats of up to 24 bits are exact in a double.
    const auto a = static_cast<std::int64_t>(static_cast<double>(rx) * rx);
    const auto b = static_cast<std::int64_t>(static_cast<double>(ry) * ry);
    auto n = static_cast<std::int32_t>(rx);
    const std::int64_t d0 = n > 0 ? scaled_by(b, rx) : 0;
    std::int64_t d = d0, dx_term = 2 * d0, dy_term = 0;
    while (n > 0) {
        if (d > 0) {
            ++down;
            --up;
            dy_term += 2 * a;
            d -= dy_term;
        }
        if (d <= 0) {
            --n;
            ++left;
            --right;
            dx_term -= 2 * b;
            d += dx_term;
        }
        plot_row<Pixel>(p, down, left, right);
        plot_row<Pixel>(p, up, left, right);
    }
    *down_out = down;
    *up_out = up;
}

// The stepping chosen once per outline: direct stores when the writer is the plain one of
// the target's depth, the writer otherwise (blending, or an early call before selection).
void step_outline(const RowPlot& p, std::int64_t cy, std::int64_t left, std::int64_t right,
                  float rx, float ry, std::int64_t* down_out, std::int64_t* up_out) {
    if (p.bpp == 1 && p.put_pixel == put_pixel8) {
        step_outline_as<std::uint8_t>(p, cy, left, right, rx, ry, down_out, up_out);
    } else if (p.bpp == 2 && p.put_pixel == put_pixel16) {
        step_outline_as<std::uint16_t>(p, cy, left, right, rx, ry, down_out, up_out);
    } else if (p.bpp == 4 && p.put_pixel == put_pixel32) {
        step_outline_as<std::uint32_t>(p, cy, left, right, rx, ry, down_out, up_out);
    } else {
        step_outline_as<void>(p, cy, left, right, rx, ry, down_out, up_out);
    }
}

// One span of a filled row, clipped to the view; a negative radius puts left beyond right.
inline void fill_row(const RowPlot& p, std::int64_t row, std::int64_t left, std::int64_t right) {
    if (static_cast<std::uint64_t>(row - p.top) >= p.height) {
        return;  // rows above the view wrap high
    }
    left = std::max(left, p.left_edge);
    right = std::min(right, p.right_end - 1);
    if (left > right) {
        return;
    }
    p.fill_span(p.lines[row] + left * p.bpp, p.colour, static_cast<std::int32_t>(right - left + 1));
}

// The stepping of a filled ellipse, row by row outward from the centre: each row's inset
// (columns stepped in from both ends) in the round that first reaches the row, where it is
// widest. The same for the stepping at run time and for the table of small circles.
struct FilledSteps {
    std::int64_t a, b, d, dx_term, dy_term;
    std::int32_t n, inset;

    constexpr FilledSteps(float rx, float ry)
        : a(static_cast<std::int64_t>(static_cast<double>(rx) * rx)),
          b(static_cast<std::int64_t>(static_cast<double>(ry) * ry)),
          d(0),
          dx_term(0),
          dy_term(0),
          n(static_cast<std::int32_t>(rx)),
          inset(0) {
        d = n > 0 ? scaled_by(b, rx) : 0;
        dx_term = 2 * d;
    }

    // The next row's inset; false when the stepping is over.
    constexpr bool next_row(std::int32_t* row_inset) {
        while (n > 0) {
            if (d > 0) {
                dy_term += 2 * a;
                d -= dy_term;
                if (d <= 0) {
                    --n;
                    ++inset;
                    dx_term -= 2 * b;
                    d += dx_term;
                }
                *row_inset = inset;
                return true;
            }
            --n;
            ++inset;
            dx_term -= 2 * b;
            d += dx_term;
        }
        return false;
    }
};

// The rows of every circle of whole radius 1 to SMALL_RADIUS_MAX (aspect 1), stepped once at
// compile time: the demo's and most programs' circles skip the stepping altogether.
constexpr std::int32_t SMALL_RADIUS_MAX = 32;

struct SmallCircles {
    std::int32_t first[SMALL_RADIUS_MAX + 2];  // radius r's rows: insets[first[r]..first[r + 1])
    std::int32_t insets[SMALL_RADIUS_MAX * (SMALL_RADIUS_MAX + 1)];
};

constexpr SmallCircles small_circles() {
    SmallCircles t{};
    std::int32_t at = 0;
    for (std::int32_t r = 0; r <= SMALL_RADIUS_MAX; ++r) {
        t.first[r] = at;
        if (r == 0)
            continue;
        FilledSteps steps(static_cast<float>(r), static_cast<float>(r));
        while (steps.next_row(&t.insets[at]))
            ++at;
    }
    t.first[SMALL_RADIUS_MAX + 1] = at;
    return t;
}
constexpr SmallCircles SMALL_CIRCLES = small_circles();

// The same stepping, filled. A row is widest in the round that first reaches it and only
// narrows after, so each row is written once, with the inset it had then: the stepping
// records the insets of a batch of rows, and the rows go out in the order of the rounds,
// down before up.
void step_filled(const RowPlot& p, std::int64_t cy, std::int64_t left, std::int64_t right, float rx,
                 float ry, std::int64_t* down_out, std::int64_t* up_out) {
    fill_row(p, cy, left, right);
    const MirroredRowsFn write_mirrored = mirrored_rows_writer(p.fill_span);
    // A small circle wholly inside the view: its rows from the table, in one call.
    if (rx == ry && rx >= 1.0f && rx <= static_cast<float>(SMALL_RADIUS_MAX) &&
        rx == static_cast<float>(static_cast<std::int32_t>(rx))) {
        const auto r = static_cast<std::int32_t>(rx);
        const std::int32_t first = SMALL_CIRCLES.first[r];
        const std::int32_t rows = SMALL_CIRCLES.first[r + 1] - first;
        const std::int32_t* insets = SMALL_CIRCLES.insets + first;
        if (rows > 0 && left >= p.left_edge && right < p.right_end &&
            right - left - 2 * std::int64_t{insets[rows - 1]} >= 0 &&
            static_cast<std::uint64_t>(cy - rows - p.top) < p.height &&
            static_cast<std::uint64_t>(cy + rows - p.top) < p.height) {
            write_mirrored(MirroredRows{
                .below = p.lines + (cy + 1),
                .above = p.lines + (cy - 1),
                .insets = insets,
                .count = rows,
                .left = left,
                .width = right - left + 1,
                .bpp = p.bpp,
                .colour = p.colour,
                .fill = p.fill_span,
            });
            *down_out = cy + rows;
            *up_out = cy - rows;
            return;
        }
    }
    FilledSteps steps(rx, ry);
    std::int64_t reached = 0;  // rows stepped down (and up) so far
    std::int32_t insets[SPAN_BATCH];
    while (steps.n > 0) {
        std::int32_t count = 0;
        while (count < SPAN_BATCH && steps.next_row(&insets[count]))
            ++count;
        // A batch wholly inside the view (the usual case) needs no clipping per row.
        const std::int64_t lowest = cy - reached - count, highest = cy + reached + count;
        const bool inside = count > 0 && left >= p.left_edge && right < p.right_end &&
                            right - left - 2 * std::int64_t{insets[count - 1]} >= 0 &&
                            static_cast<std::uint64_t>(lowest - p.top) < p.height &&
                            static_cast<std::uint64_t>(highest - p.top) < p.height;
        if (inside) {
            write_mirrored(MirroredRows{
                .below = p.lines + (cy + reached + 1),
                .above = p.lines + (cy - reached - 1),
                .insets = insets,
                .count = count,
                .left = left,
                .width = right - left + 1,
                .bpp = p.bpp,
                .colour = p.colour,
                .fill = p.fill_span,
            });
        } else {
            for (std::int32_t k = 0; k < count; ++k) {
                const std::int64_t step = reached + 1 + k;
                fill_row(p, cy + step, left + insets[k], right - insets[k]);
                fill_row(p, cy - step, left + insets[k], right - insets[k]);
            }
        }
        reached += count;
    }
    *down_out = cy + reached;
    *up_out = cy - reached;
}

// Clamps the changed rows into the view, orders them, marks them when the target is shown.
void mark_changed_rows(const DrawContext* ctx, std::int64_t first, std::int64_t last) {
    if (ctx->view_h <= 0) {
        return;
    }
    const std::int64_t top = ctx->view_y, bottom = top + ctx->view_h - 1;
    first = std::clamp(first, top, bottom);
    last = std::clamp(last, top, bottom);
    if (first > last) {
        std::swap(first, last);
    }
    mark_dirty_rows(ctx, first, last);
}

// The whole ellipse: integer stepping from the widest row outward.
void draw_whole(DrawContext* ctx, std::int32_t cx, std::int32_t cy, float rx, float ry,
                std::uint32_t colour, std::int32_t fill) {
    auto_lock();
    const bool finite = std::isfinite(rx) && std::isfinite(ry);
    const bool steppable =
        std::fabs(rx) <= STEPPING_RADIUS_LIMIT && std::fabs(ry) <= STEPPING_RADIUS_LIMIT;
    if (!finite || (ry != 0.0f && !steppable)) {
        auto_unlock();
        return;
    }
    const RowPlot p = row_plot(ctx, colour);
    const std::int64_t left = trunc_sum(cx, -rx);
    const std::int64_t right = trunc_sum(cx, rx);
    std::int64_t down = cy, up = cy;
    if (ry == 0.0f) {
        fill_row(p, cy, left, right);  // a flat ellipse is its centre row, always filled
    } else if (fill) {
        step_filled(p, cy, left, right, rx, ry, &down, &up);
    } else {
        step_outline(p, cy, left, right, rx, ry, &down, &up);
    }
    // The rows the radius names; a narrow ellipse (horizontal radius between 1 and 2, say)
    // can step past them, so the rows actually reached are included too.
    const std::int64_t first = trunc_sum(cy, -ry);
    const std::int64_t last = trunc_sum(cy, ry);
    mark_changed_rows(ctx, std::min({first, last, up}), std::max({first, last, down}));
    auto_unlock();
}

// Adds 2π to `angle` (extended sum, stored as a float) until `done` says stop. False when the
// angle stops moving: the float angles then carry no usable extent.
template <typename Done>
bool add_turns(float* angle, Done done) {
    while (!done()) {
        const float next = to_float(*angle + TWO_PI);
        if (next == *angle) {
            return false;
        }
        *angle = next;
    }
    return true;
}

// Start and end into order: end at or after start, no more than a turn apart. The turns
// needed are counted first, so hostile angles cost nothing.
bool normalise_angles(float* start, float* end) {
    if (!std::isfinite(*start) || !std::isfinite(*end)) {
        return false;
    }
    const long double apart = std::fabs(static_cast<long double>(*end) - *start);
    if (apart / TWO_PI > MAX_TURNS) {
        return false;
    }
    if (*start > *end && !add_turns(end, [&] { return *end >= *start; })) {
        return false;
    }
    return add_turns(start, [&] { return !(static_cast<long double>(*end) - *start > TWO_PI); });
}

// False when no point of the ellipse can land in the view: the view lies wholly inside its
// hole or wholly beyond its outer radius. Rounding moves a point by well under the margin,
// so skipping such an arc changes no pixel; it spares huge radii millions of far-off points.
bool arc_can_reach_view(const DrawContext* ctx, std::int32_t cx, std::int32_t cy, float rx,
                        float ry) {
    if (ctx->view_w <= 0 || ctx->view_h <= 0) {
        return false;
    }
    // An infinite radius makes the angle step 0 or NaN: the stepping ends at once anyway.
    if (!std::isfinite(rx) || !std::isfinite(ry)) {
        return true;
    }
    const long double outer =
        std::max(std::fabs(static_cast<long double>(rx)), std::fabs(static_cast<long double>(ry)));
    const long double inner =
        std::min(std::fabs(static_cast<long double>(rx)), std::fabs(static_cast<long double>(ry)));
    const long double margin = 2 + outer / 1048576;
    const long double left = ctx->view_x - static_cast<long double>(cx);
    const long double right = left + ctx->view_w - 1;
    const long double top = ctx->view_y - static_cast<long double>(cy);
    const long double bottom = top + ctx->view_h - 1;
    const long double near_x = left > 0 ? left : (right < 0 ? -right : 0);
    const long double near_y = top > 0 ? top : (bottom < 0 ? -bottom : 0);
    const long double far_x = std::max(std::fabs(left), std::fabs(right));
    const long double far_y = std::max(std::fabs(top), std::fabs(bottom));
    const long double nearest = std::sqrt(near_x * near_x + near_y * near_y);
    const long double farthest = std::sqrt(far_x * far_x + far_y * far_y);
    return nearest <= outer + margin && farthest >= inner - margin;
}

struct ArcCall {
    const void* target;
    float x, y;  // the centre as passed, for radius lines
    std::uint32_t colour;
    std::int32_t flags;
};

void radius_line(const ArcCall& call, float angle, float rx, float ry) {
    std::int32_t ox, oy;
    arc_offset(angle, rx, ry, &ox, &oy);
    const float end_x = to_float(std::trunc(static_cast<long double>(call.x) + ox));
    const float end_y = to_float(std::trunc(static_cast<long double>(call.y) - oy));
    draw_line(call.target, call.x, call.y, end_x, end_y, call.colour, 0, 0xFFFF, call.flags & ~7);
}

void draw_arc(DrawContext* ctx, const ArcCall& call, std::int32_t cx, std::int32_t cy, float rx,
              float ry, float start, float end, std::uint32_t colour) {
    if (start < 0) {
        start = -start;
        radius_line(call, start, rx, ry);
    }
    if (end < 0) {
        end = -end;
        radius_line(call, end, rx, ry);
    }
    const bool has_extent =
        normalise_angles(&start, &end) && arc_can_reach_view(ctx, cx, cy, rx, ry);
    const float step = to_float(divide(1.0L, 1.5L * std::sqrt(static_cast<long double>(rx)) *
                                                 std::sqrt(static_cast<long double>(ry))));

    auto_lock();
    std::int64_t lowest = cy, highest = cy;
    const long double half_step = static_cast<long double>(step) / 2;
    if (has_extent && end + half_step > start) {
        const float limit = to_float(end + half_step);
        const std::int64_t left = ctx->view_x, right_end = left + ctx->view_w;
        const std::int64_t top = ctx->view_y, bottom_end = top + ctx->view_h;
        float angle = start;
        for (std::int32_t points = 1;; ++points) {
            std::int32_t ox, oy;
            arc_offset(angle, rx, ry, &ox, &oy);
            const std::int64_t px = std::int64_t{cx} + ox, py = std::int64_t{cy} - oy;
            if (px >= left && px < right_end && py >= top && py < bottom_end) {
                ctx->put_pixel(ctx, static_cast<std::int32_t>(px), static_cast<std::int32_t>(py),
                               colour);
                lowest = std::min(lowest, py);
                highest = std::max(highest, py);
            }
            const long double next = static_cast<long double>(angle) + step;
            if (!(limit > next) || points == MAX_ARC_POINTS) {
                break;
            }
            const float stored = to_float(next);
            if (stored == angle) {
                break;  // the step no longer moves the angle: the arc ends
            }
            angle = stored;
        }
    }
    mark_changed_rows(ctx, lowest, highest);
    auto_unlock();
}

}  // namespace

void arc_offset(float angle, float rx, float ry, std::int32_t* ox, std::int32_t* oy) {
    long double s, c;
    sin_cos(angle, &s, &c);
    *ox = round_half_away(to_float(c * rx));
    *oy = round_half_away(to_float(s * ry));
}

void draw_ellipse(const void* target, float x, float y, float radius, std::uint32_t colour,
                  float aspect, float start, float end, std::int32_t fill, std::int32_t flags) {
    DrawContext* ctx = get_draw_context();
    ScreenMode* mode = screen_mode();
    if (mode == nullptr) {
        return;
    }
    const ArcCall call{target, x, y, colour, flags};
    set_draw_target(ctx, target);
    const std::uint32_t pixel = (static_cast<std::uint32_t>(flags) & NO_COLOUR_GIVEN)
                                    ? ctx->fg
                                    : pixel_from_colour(ctx->target_bpp, colour);
    select_writers(ctx, pixel);
    apply_step(ctx, static_cast<std::uint32_t>(flags), &x, &y, nullptr, nullptr);
    std::int32_t cx, cy;
    map_point(ctx, x, y, &cx, &cy);

    if (aspect == 0.0f) {
        // Pages of 4:3 give 0.75 × 4/3, which rounds to exactly 1 as a float.
        aspect = std::int64_t{mode->height} * 4 == std::int64_t{mode->width} * 3
                     ? 1.0f
                     : to_float(static_cast<long double>(mode->height) / mode->width * FOUR_THIRDS);
    }
    float rx = radius, ry = radius;
    if (aspect == 1.0f) {
        // radius × 1 is radius: the usual circle skips the extended products.
    } else if (aspect > 1) {
        rx = to_float(static_cast<long double>(radius) / aspect);
    } else {
        ry = to_float(static_cast<long double>(radius) * aspect);
    }
    if (ctx->flags & DC_WINDOW) {
        rx = to_float(divide(static_cast<long double>(ctx->view_w) * rx,
                             static_cast<long double>(ctx->window_xd) - 1));
        ry = to_float(divide(static_cast<long double>(ctx->view_h) * ry,
                             static_cast<long double>(ctx->window_yd) - 1));
    }

    if (start == 0.0f && end == ELLIPSE_WHOLE_END) {
        draw_whole(ctx, cx, cy, rx, ry, pixel, fill);
    } else {
        draw_arc(ctx, call, cx, cy, rx, ry, start, end, pixel);
    }
}

}  // namespace zn
