// The page as character cells: where the scaled picture sits in a terminal of a given size,
// and the area-averaging filter that scales it down in linear light. No I/O: the terminal
// driver and the tests both call these.
#pragma once

#include <cstdint>
#include <vector>

namespace zn {

// A picture of half-cell pixels (two per cell, stacked) placed in a terminal.
struct CellFit {
    std::int32_t cols, rows;     // the terminal
    std::int32_t width, height;  // the scaled picture in half-cell pixels; height may be odd
    std::int32_t left, top;      // its first cell column and row
};

// Scales src_w × src_h (square pixels) down to fit cols × rows cells, aspect kept, centred,
// never enlarged. pixel_aspect is a half cell's width over its height (1 for the usual 1:2
// cell). An empty terminal gives an empty picture; any other gets at least one pixel.
CellFit cell_fit(std::int32_t src_w, std::int32_t src_h, std::int32_t cols, std::int32_t rows,
                 double pixel_aspect = 1.0);

// Box (area-averaging) weights for one axis: source pixel i puts weight0[i] into destination
// pixel first[i] and weight1[i] into the next one. Shrinking only, so two suffice.
struct AreaAxis {
    std::vector<std::int32_t> first;
    std::vector<float> weight0, weight1;
};

struct AreaFilter {
    std::int32_t src_w = 0, src_h = 0, dst_w = 0, dst_h = 0;
    AreaAxis x, y;
    std::vector<float> row;  // scratch: one destination row being gathered, 3 floats a pixel
    std::vector<float> sum;  // scratch: the destination, 3 floats a pixel
};

// Weights for src_w × src_h to dst_w × dst_h (each no larger than the source's).
void area_filter_build(AreaFilter& f, std::int32_t src_w, std::int32_t src_h, std::int32_t dst_w,
                       std::int32_t dst_h);

// Averages src (0x00RRGGBB, src_pitch pixels a line) into dst (dst_w × dst_h, same layout).
// The average is taken in linear light, so a thin bright line keeps the brightness the eye
// would give it from afar instead of fading into the background.
void area_filter_run(AreaFilter& f, const std::uint32_t* src, std::int32_t src_pitch,
                     std::uint32_t* dst);

}  // namespace zn
