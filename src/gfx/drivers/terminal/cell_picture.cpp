// Fitting the page into the terminal and the linear-light area average that shrinks it.
#include "gfx/drivers/terminal/cell_picture.h"

#include <algorithm>
#include <cmath>

#include "gfx/drivers/terminal/cell_colour.h"

namespace zn {

namespace {

// Rounds half up and clamps into [1, limit]: 0.3 gives 1, and 66.67 gives 67.
std::int32_t rounded_at_least_one(double v, std::int32_t limit) {
    const double r = std::floor(v + 0.5);
    return static_cast<std::int32_t>(std::clamp(r, 1.0, static_cast<double>(limit)));
}

// Source pixel i covers [i·s, (i+1)·s) of the destination axis, s = dst/src ≤ 1: at most two
// destination pixels, and the weights of each destination pixel sum to 1.
void build_axis(AreaAxis& a, std::int32_t src, std::int32_t dst) {
    const auto n = static_cast<std::size_t>(src);
    a.first.assign(n, 0);
    a.weight0.assign(n, 0.0f);
    a.weight1.assign(n, 0.0f);
    // With src 3 and dst 2, s = 2/3. Pixel 0 gives 0.667 to 0. Pixel 1 gives 0.333 to 0 and 0.333
    // to 1. Pixel 2 gives 0.667 to 1. Each destination pixel's weights therefore total 1.
    const double s = static_cast<double>(dst) / src;
    for (std::int32_t i = 0; i < src; ++i) {
        const double begin = i * s;
        const double end = (i + 1) * s;
        auto d = static_cast<std::int32_t>(std::floor(begin));
        // Keeps floating-point error in begin from producing an index of dst.
        d = std::min(d, dst - 1);
        const double split = std::min(end, static_cast<double>(d + 1));
        a.first[i] = d;
        a.weight0[i] = static_cast<float>(split - begin);
        // The last destination pixel has no next one, so its second weight is 0.
        a.weight1[i] = d + 1 < dst ? static_cast<float>(std::max(0.0, end - split)) : 0.0f;
    }
}

// The 256 sRGB bytes in linear light, built once on the first call of area_filter_run.
struct LinearTable {
    float v[256];
    LinearTable() {
        for (int i = 0; i < 256; ++i)
            v[i] = srgb_to_linear(static_cast<std::uint8_t>(i));
    }
};

}  // namespace

CellFit cell_fit(std::int32_t src_w, std::int32_t src_h, std::int32_t cols, std::int32_t rows,
                 double pixel_aspect) {
    CellFit f{cols, rows, 0, 0, 0, 0};
    if (cols <= 0 || rows <= 0 || src_w <= 0 || src_h <= 0)
        return f;
    // A zero, negative, NaN or infinite aspect falls back to 1.
    if (!(pixel_aspect > 0.0) || !std::isfinite(pixel_aspect))
        pixel_aspect = 1.0;
    const double lines = 2.0 * rows;
    // One scale serves both axes. It is the tightest of the width limit (widened by the aspect),
    // the height limit (two lines per row) and 1. For 640 × 480 in 80 × 25 it is min(0.125, 0.104,
    // 1), giving 67 × 50 at left 6, top 0.
    const double scale = std::min({cols * pixel_aspect / src_w, lines / src_h, 1.0});
    f.width = rounded_at_least_one(src_w * scale / pixel_aspect, std::min(cols, src_w));
    f.height = rounded_at_least_one(src_h * scale, std::min(2 * rows, src_h));
    f.left = (cols - f.width) / 2;
    // The picture fills half its height in cell rows, rounded up.
    f.top = (rows - (f.height + 1) / 2) / 2;
    return f;
}

void area_filter_build(AreaFilter& f, std::int32_t src_w, std::int32_t src_h, std::int32_t dst_w,
                       std::int32_t dst_h) {
    f.src_w = src_w;
    f.src_h = src_h;
    f.dst_w = std::clamp(dst_w, 0, src_w);
    f.dst_h = std::clamp(dst_h, 0, src_h);
    // An empty side empties both, and run then returns at once. The axes are still built with at
    // least one destination pixel.
    if (f.dst_w == 0 || f.dst_h == 0)
        f.dst_w = f.dst_h = 0;
    build_axis(f.x, src_w, std::max(f.dst_w, 1));
    build_axis(f.y, src_h, std::max(f.dst_h, 1));
    // The spare pixel at the end of the row takes the zero second weight of the last column.
    f.row.assign(static_cast<std::size_t>(f.dst_w) * 3 + 3, 0.0f);
    f.sum.assign(static_cast<std::size_t>(f.dst_w) * static_cast<std::size_t>(f.dst_h) * 3 + 3,
                 0.0f);
}

void area_filter_run(AreaFilter& f, const std::uint32_t* src, std::int32_t src_pitch,
                     std::uint32_t* dst) {
    static const LinearTable linear;
    if (f.dst_w == 0)
        return;
    std::fill(f.sum.begin(), f.sum.end(), 0.0f);
    float* row = f.row.data();
    bool row_clear = false;  // the last run may have left light in it
    for (std::int32_t sy = 0; sy < f.src_h; ++sy) {
        // The row is cleared only when the previous line put light in it, so a run of black lines
        // costs no clearing.
        if (!row_clear)
            std::fill(f.row.begin(), f.row.end(), 0.0f);
        row_clear = true;
        const std::uint32_t* line = src + static_cast<std::ptrdiff_t>(sy) * src_pitch;
        for (std::int32_t sx = 0; sx < f.src_w; ++sx) {
            const std::uint32_t c = line[sx] & 0xFFFFFF;
            if (c == 0)
                continue;  // black adds no light: most of a typical page costs nothing
            row_clear = false;
            const float r = linear.v[c >> 16];
            const float g = linear.v[(c >> 8) & 0xFF];
            const float b = linear.v[c & 0xFF];
            // The second weight may spill into the spare pixel at the end of the row.
            float* d = row + 3 * f.x.first[sx];
            const float w0 = f.x.weight0[sx], w1 = f.x.weight1[sx];
            d[0] += w0 * r;
            d[1] += w0 * g;
            d[2] += w0 * b;
            d[3] += w1 * r;
            d[4] += w1 * g;
            d[5] += w1 * b;
        }
        // A line with no light adds nothing to the sum, so it is skipped.
        if (row_clear)
            continue;
        const std::int32_t dy = f.y.first[sy];
        const float w0 = f.y.weight0[sy], w1 = f.y.weight1[sy];
        // Adds the row into destination row dy with weight0, and into row dy + 1 with weight1 when
        // that is positive.
        float* s0 = f.sum.data() + static_cast<std::size_t>(dy) * f.dst_w * 3;
        const std::int32_t n = f.dst_w * 3;
        for (std::int32_t i = 0; i < n; ++i)
            s0[i] += w0 * row[i];
        if (w1 > 0.0f) {
            float* s1 = s0 + n;
            for (std::int32_t i = 0; i < n; ++i)
                s1[i] += w1 * row[i];
        }
    }
    const std::size_t count = static_cast<std::size_t>(f.dst_w) * static_cast<std::size_t>(f.dst_h);
    for (std::size_t i = 0; i < count; ++i) {
        const float* s = f.sum.data() + 3 * i;
        // The sums are already averages, since each destination pixel's weights on both axes total
        // 1. linear_to_srgb clips anything above 1 to 255.
        dst[i] = static_cast<std::uint32_t>(linear_to_srgb(s[0])) << 16 |
                 static_cast<std::uint32_t>(linear_to_srgb(s[1])) << 8 | linear_to_srgb(s[2]);
    }
}

}  // namespace zn
