// The "Terminal" display driver: the visible page as coloured character cells in the
// terminal on standard output, two pixels stacked in each cell.
#pragma once

#include "zn/zngfx.h"

namespace zn::terminal {

extern const DisplayDriver terminal_driver;

// At most this many frames a second are written; a terminal over a slow line still keeps up.
inline constexpr std::uint32_t FRAME_INTERVAL_MS = 33;

}  // namespace zn::terminal
