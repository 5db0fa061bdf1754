// The "Terminal" display driver: the visible page as coloured character cells in the
// terminal on standard output, two pixels stacked in each cell.
#pragma once

#include <cstdint>

#include "gfx/drivers/display_driver.h"

namespace zn::terminal {

extern const DisplayDriver terminal_driver;

// At most this many frames a second are written; a terminal over a slow line still keeps up.
inline constexpr std::uint32_t FRAME_INTERVAL_MS = 33;

// Every cell is written again this often, whether it changed or not.
inline constexpr std::uint32_t REPAINT_MS = 2000;

}  // namespace zn::terminal
