// The presenting thread of a windowed driver: started by init, which waits until the thread
// has opened its window (or failed to), then a pass about every 10 ms under the display lock,
// and stopped by exit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "gfx/drivers/common/window_core.h"

namespace zn {

// What a driver adds to the shared loop; each runs on the driver thread.
struct DriverHooks {
    bool (*open)();                     // window and surfaces; false when it failed
    void (*close)();                    // undoes open, also a half-made one
    void (*present)(ScreenMode& mode);  // palette changes and the dirty span; may be null
    void (*sync_keys)();                // the key-down table, run only while active
    void (*pump)();                     // the window's pending events
    void (*idle)();                     // other per-pass work; may be null
    void (*unlocked)() = nullptr;       // after each pass, without the display lock (a
                                        // write that may block); may be null
};

inline constexpr std::uint32_t PRESENT_PASS_MS = 10;

// One pass: presents the open mode's dirty span and clears DirtyLines, refreshes the key-down
// table while active, pumps events. The display lock is held throughout.
void present_pass(WindowCore& core, DisplayLock& lock, const DriverHooks& hooks);

class DriverThread {
public:
    // Sets running, starts the thread and waits until open has run: true when it succeeded.
    // The thread then passes until stop, and runs close last either way.
    bool start(WindowCore& core, DisplayLock& lock, const DriverHooks& hooks);
    // Clears running, gives back a lock the program holds, and waits for the thread. On the
    // driver thread itself (a handler that ends the process from there) it only lets go.
    void stop(WindowCore& core, DisplayLock& lock);
    std::thread::native_handle_type native_handle() { return thread_.native_handle(); }
    bool started() const { return thread_.joinable(); }

private:
    void run(WindowCore& core, DisplayLock& lock, DriverHooks hooks);

    std::thread thread_;
    std::mutex start_mutex_;
    std::condition_variable start_signal_;
    std::int32_t start_state_ = 0;  // 0 starting, 1 open, -1 failed
};

}  // namespace zn
