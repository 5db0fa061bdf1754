// Frame pacing for programs: the driver's wait for the display's next frame, taken outside
// the display lock so the driver thread can present meanwhile.
#include "gfx/drivers/display_driver.h"
#include "runtime/error_text.h"
#include "zn/zngfx.h"

namespace zn {

std::int32_t screen_wait_vsync() {
    ScreenMode* mode = screen_mode();
    // Waiting with the lock held would stall the presenting thread for the whole wait.
    if (mode == nullptr)
        return error_report(1, "no screen is open");
    if ((mode->flags & SM_LOCKED) != 0) {
        return error_report(1, "screen_wait_vsync while the screen is locked");
    }
    if (mode->driver != nullptr && mode->driver->wait_vsync != nullptr) {
        mode->driver->wait_vsync();
    }
    return error_set(0);
}

}  // namespace zn
