// The Linux build's display drivers in preference order.
// The null driver is not in the list: the mode set takes it only when asked for.
#include "gfx/drivers/x11/x11_driver.h"

namespace zn {

namespace {
const DisplayDriver* const g_drivers[] = {&x11::x11_driver, nullptr};
}  // namespace

const DisplayDriver* const* driver_list() { return g_drivers; }

}  // namespace zn
