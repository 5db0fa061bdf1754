// The Windows build's display drivers in preference order.
// Drivers join the list as they are built.
#include "zn/zngfx.h"

namespace zn {

namespace {
const DisplayDriver* const g_drivers[] = {nullptr};
}  // namespace

const DisplayDriver* const* driver_list() { return g_drivers; }

}  // namespace zn
