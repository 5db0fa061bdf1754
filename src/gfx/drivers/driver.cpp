// The null driver (pages in memory only, no display) and the searched driver list.
// The platform's own list lives beside its drivers.
#include "gfx/drivers/display_driver.h"

namespace zn {

namespace {

void null_lock() {}
void null_unlock() {}

const DisplayDriver* const* g_override = nullptr;

}  // namespace

const DisplayDriver null_driver = {
    .name = "Null",
    .init = nullptr,
    .exit = nullptr,
    .lock = null_lock,
    .unlock = null_unlock,
    .set_palette = nullptr,
    .wait_vsync = nullptr,
    .get_mouse = nullptr,
    .set_mouse = nullptr,
    .set_window_title = nullptr,
    .set_window_pos = nullptr,
    .fetch_modes = nullptr,
    .flip = nullptr,
    .poll_events = nullptr,
};

const DisplayDriver* const* active_driver_list() {
    return g_override != nullptr ? g_override : driver_list();
}

void driver_list_override(const DisplayDriver* const* list) {
    g_override = list;
}

}  // namespace zn
