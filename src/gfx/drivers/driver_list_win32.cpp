// The Windows build's display drivers in preference order.
// Drivers join the list as they are built.
#include "gfx/drivers/win32/gdi/gdi.h"
#include "gfx/drivers/display_driver.h"

namespace zn {

namespace {
const DisplayDriver* const g_drivers[] = {&gdi_driver, nullptr};
}  // namespace

const DisplayDriver* const* driver_list() { return g_drivers; }

}  // namespace zn
