// DirtyLines as the drivers see it. The array has one byte per framebuffer line of the visible
// page (ScreenMode::height entries, whatever line_repeat is): the mode set allocates that many,
// writers mark them, converters read line j / line_repeat for display line j, and the driver's
// pass clears them after presenting.
#pragma once

#include <cstdint>

#include "zn/zngfx.h"

namespace zn {

inline std::int32_t dirty_line_count(const ScreenMode& mode) { return mode.height; }

// The first and last dirty framebuffer lines; false when none is dirty.
bool dirty_span(const ScreenMode& mode, std::int32_t* first, std::int32_t* last);

// Every line dirty (expose, activation, a new window size, a palette a converter bakes in).
// Does nothing while no mode is open.
void dirty_mark_all();

// Every line clean, after a pass presented them.
void dirty_clear(ScreenMode& mode);

}  // namespace zn
