// DirtyLines as the drivers see it: the span to present, marking all, clearing after a pass.
#pragma once

#include <cstdint>

#include "gfx/core/dirty.h"
#include "zn/zngfx.h"

namespace zn {

// The first and last dirty framebuffer lines; false when none is dirty.
bool dirty_span(const ScreenMode& mode, std::int32_t* first, std::int32_t* last);

// Every line dirty (expose, activation, a new window size, a palette a converter bakes in).
// Does nothing while no mode is open.
void dirty_mark_all();

// Every line clean, after a pass presented them.
void dirty_clear(ScreenMode& mode);

}  // namespace zn
