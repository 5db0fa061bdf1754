// Boxes in pixel coordinates, shared by the line primitive and the view's border (box.cpp).
#pragma once

#include <cstdint>

namespace zn {

// Takes pixel corners already mapped and ordered, a pixel value, and the writers already
// selected on the context.
void draw_box(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              std::uint32_t colour, std::int32_t filled, std::uint32_t style);

}  // namespace zn
