// The browser build's display drivers in preference order: the canvas of the page. The null
// driver is never in the list: the mode set takes it only when asked for.
#include "gfx/drivers/display_driver.h"
#include "gfx/drivers/web/canvas_driver.h"

namespace zn {

namespace {
const DisplayDriver* const g_drivers[] = {
    &web::canvas_driver,
    nullptr,
};
}  // namespace

const DisplayDriver* const* driver_list() {
    return g_drivers;
}

}  // namespace zn
