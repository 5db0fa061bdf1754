// The Windows build's display drivers in preference order.
#include "gfx/drivers/win32/ddraw/ddraw.h"
#include "gfx/drivers/win32/gdi/gdi.h"
#include "gfx/drivers/win32/opengl/opengl.h"
#include "gfx/drivers/display_driver.h"

namespace zn {

namespace {
const DisplayDriver* const g_drivers[] = {&ddraw_driver, &gdi_driver, &opengl_driver, nullptr};
}  // namespace

const DisplayDriver* const* driver_list() {
    return g_drivers;
}

}  // namespace zn
