// The Linux build's display drivers in preference order: a window when an X server answers,
// else the terminal the program runs in. A build without X11 development files has only the
// terminal. The null driver is never in the list: the mode set takes it only when asked for.
#include "gfx/drivers/display_driver.h"
#include "gfx/drivers/terminal/terminal_driver.h"

#if ZNGFX_HAVE_X11
#include "gfx/drivers/x11/glx/glx_driver.h"
#include "gfx/drivers/x11/x11_driver.h"
#endif

namespace zn {

namespace {
const DisplayDriver* const g_drivers[] = {
#if ZNGFX_HAVE_X11
    &x11::x11_driver,
    &x11::glx_driver,  // OpenGL modes only; the X11 driver refuses them
#endif
    &terminal::terminal_driver,
    nullptr,
};
}  // namespace

const DisplayDriver* const* driver_list() {
    return g_drivers;
}

}  // namespace zn
