// The automatic lock around one operation: taken only when the program holds no lock,
// released only by the operation that took it. Inline: every primitive runs through them.
#pragma once

#include "gfx/drivers/display_driver.h"
#include "zn/zngfx.h"

namespace zn {

inline void auto_lock() {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || (mode->flags & (SM_LOCKED | SM_AUTO_LOCKED)))
        return;
    if (mode->driver->lock != nullptr)
        mode->driver->lock();
    mode->flags |= SM_LOCKED | SM_AUTO_LOCKED;
}

inline void auto_unlock() {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || !(mode->flags & SM_AUTO_LOCKED))
        return;
    if (mode->driver->unlock != nullptr)
        mode->driver->unlock();
    mode->flags &= ~(SM_LOCKED | SM_AUTO_LOCKED);
}

}  // namespace zn
