// The bounded restore loop and the paced reopen of the DirectDraw driver.
#include "gfx/drivers/win32/ddraw/surface_recovery.h"

#include <ddraw.h>

namespace zn {

HRESULT restore_surfaces(const SurfaceOps& ops, SurfaceRecovery& recovery) {
    if (recovery.reopen_pending || recovery.gave_up)
        return DDERR_WRONGMODE;
    for (std::int32_t i = 0; i < RESTORE_TRIES; ++i) {
        const HRESULT lost = ops.is_lost();
        if (lost != DDERR_SURFACELOST)
            return lost;
        if (ops.restore() == DDERR_WRONGMODE) {
            recovery.reopen_pending = true;
            recovery.wait_passes = 0;
            return DDERR_WRONGMODE;
        }
    }
    // Restore keeps failing (an exclusive display owned by another program): next pass.
    return DDERR_SURFACELOST;
}

bool reopen_step(const SurfaceOps& ops, SurfaceRecovery& recovery) {
    if (!recovery.reopen_pending || recovery.gave_up)
        return false;
    if (recovery.wait_passes > 0) {
        --recovery.wait_passes;
        return false;
    }
    if (ops.reopen()) {
        recovery = SurfaceRecovery{};
        ops.reopened();
        return false;
    }
    if (++recovery.reopen_failures >= REOPEN_TRIES) {
        recovery.gave_up = true;
        recovery.reopen_pending = false;
        return true;
    }
    recovery.wait_passes = REOPEN_WAIT_PASSES;
    return false;
}

}  // namespace zn
