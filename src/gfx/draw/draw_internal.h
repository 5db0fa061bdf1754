// Pieces the line, box and ellipse primitives share: outcodes, style reversal, and the
// float-to-integer steps that must give the same bits on x87 and SSE builds.
#pragma once

#include <cfloat>
#include <cstdint>

#include "gfx/core/draw_context.h"
#include "zn/zngfx.h"

namespace zn {

// Outcode bits of a pixel against the context's view.
inline constexpr std::uint32_t OUT_LEFT = 1;
inline constexpr std::uint32_t OUT_RIGHT = 2;
inline constexpr std::uint32_t OUT_BELOW = 4;
inline constexpr std::uint32_t OUT_ABOVE = 8;

std::uint32_t clip_outcode(const DrawContext* ctx, std::int32_t x, std::int32_t y);

// The 16-bit style with its bit order reversed (bit i to bit 15 - i).
std::uint32_t reverse_style(std::uint32_t style);

// Rounds an extended value to single precision. GCC before 13 does not apply the excess
// precision rules to C++, so an x87 build may keep a float in an 80-bit register across an
// assignment; there the value is forced through memory.
inline float to_float(long double v) {
#if FLT_EVAL_METHOD != 0
    volatile float stored = static_cast<float>(v);
    return stored;
#else
    return static_cast<float>(v);
#endif
}

// Truncation toward zero into 64 bits, saturating; NaN gives 0. Far-off values stay far off
// without the undefined conversion.
inline std::int64_t trunc_to_i64(long double v) {
    if (!(v == v)) {
        return 0;
    }
    if (v >= 9223372036854775807.0L) {
        return INT64_MAX;
    }
    if (v <= -9223372036854775808.0L) {
        return INT64_MIN;
    }
    return static_cast<std::int64_t>(v);
}

// Clamps a 64-bit pixel coordinate into 32 bits; the view lies well inside that range.
inline std::int32_t clamp_to_i32(std::int64_t v) {
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(v);
}

}  // namespace zn
