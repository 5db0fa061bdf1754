// The ellipse primitive's angle step, shared with its tests (ellipse.cpp).
#pragma once

#include <cstdint>

namespace zn {

// cos(angle)·rx and sin(angle)·ry, each rounded to a float, then to whole pixels (halves
// away from zero).
void arc_offset(float angle, float rx, float ry, std::int32_t* ox, std::int32_t* oy);

}  // namespace zn
