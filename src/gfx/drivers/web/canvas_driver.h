// The "Canvas" display driver: the visible page presented into an HTML canvas by a driver
// thread of its own, the page's keys and pointer fed back through the shared window core.
#pragma once

#include "gfx/drivers/display_driver.h"

namespace zn::web {

extern const DisplayDriver canvas_driver;

}  // namespace zn::web
