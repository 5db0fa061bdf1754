// Getting DirectDraw surfaces back after they were lost: restored in place while the display
// mode is the same, and the whole display reopened when the mode changed under the program.
// Every wait is bounded, so the presenting thread never holds the display lock for long and
// a program can end while the display is gone.
#pragma once

#include <windows.h>

#include <cstdint>

namespace zn {

// What the recovery works on: the driver's surfaces, or a test's script.
struct SurfaceOps {
    HRESULT (*is_lost)();  // of the primary surface
    HRESULT (*restore)();  // the back surface when separate, then the primary: its result
    bool (*reopen)();      // close and open the display again; false leaves it closed
    void (*reopened)();    // after a reopen (the taskbar stops flashing)
};

struct SurfaceRecovery {
    bool reopen_pending = false;   // the display mode changed: surfaces are useless until reopened
    std::int32_t wait_passes = 0;  // passes until the next reopen try
    std::int32_t reopen_failures = 0;
    bool gave_up = false;  // the display did not come back: the program is asked to close
};

// Restore attempts per call; a surface still lost after them is tried again next pass.
inline constexpr std::int32_t RESTORE_TRIES = 4;
// Passes (about 10 ms each) between reopen tries: about 300 ms.
inline constexpr std::int32_t REOPEN_WAIT_PASSES = 30;
// Reopen tries before giving up: about 30 s of a display that will not come back.
inline constexpr std::int32_t REOPEN_TRIES = 100;

// Restores lost surfaces before a lock or blit. Returns the primary's IsLost result (DD_OK
// when usable), DDERR_SURFACELOST when still lost after RESTORE_TRIES, or DDERR_WRONGMODE
// when the display must be reopened (reopen_pending is then set; reopen_step does it).
HRESULT restore_surfaces(const SurfaceOps& ops, SurfaceRecovery& recovery);

// Once per pass, outside any window message: a pending reopen is tried now and then every
// REOPEN_WAIT_PASSES passes. Returns true when it gave up in this call.
bool reopen_step(const SurfaceOps& ops, SurfaceRecovery& recovery);

}  // namespace zn
