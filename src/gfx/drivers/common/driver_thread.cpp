// The shared presenting loop of the windowed drivers.
#include "gfx/drivers/common/driver_thread.h"

#include "gfx/drivers/common/dirty_span.h"
#include "runtime/os.h"

namespace zn {

void present_pass(WindowCore& core, DisplayLock& lock, const DriverHooks& hooks) {
    // The display lock is held for the whole pass and released when hold goes out of scope, before
    // the caller runs the unlocked hook.
    std::lock_guard<DisplayLock> hold(lock);
    if (ScreenMode* mode = screen_mode(); mode != nullptr) {
        if (hooks.present != nullptr && core.lost.load() == 0)
            hooks.present(*mode);
        // DirtyLines is cleared even when present was skipped (no hook, or the window is lost), so
        // those lines are not carried into a later pass.
        dirty_clear(*mode);
    }
    // While the window is lost, key sync, event pumping and idle work are all skipped for this
    // pass.
    if (core.lost.load() != 0)
        return;
    if (core.active.load() != 0 && hooks.sync_keys != nullptr)
        hooks.sync_keys();
    hooks.pump();
    if (hooks.idle != nullptr)
        hooks.idle();
}

void DriverThread::run(WindowCore& core, DisplayLock& lock, DriverHooks hooks) {
    bool opened;
    {
        std::lock_guard<DisplayLock> hold(lock);
        // open runs under the display lock, like every other hook here.
        opened = hooks.open();
    }
    {
        std::lock_guard<std::mutex> hold(start_mutex_);
        // start_state_ is written under start_mutex_ before the notify, so start's wait predicate
        // sees it even if the notify comes before the wait.
        start_state_ = opened ? 1 : -1;
    }
    start_signal_.notify_all();
    if (opened) {
        // active is set only after a successful open, so sync_keys never runs on a window that
        // failed.
        core.active.store(1);
        while (core.running.load() != 0) {
            present_pass(core, lock, hooks);
            if (hooks.unlocked != nullptr)
                hooks.unlocked();
            os::sleep_plain(PRESENT_PASS_MS);
        }
    }
    // close runs under the lock after the loop, and also after a failed open, so it must undo a
    // half-made window.
    std::lock_guard<DisplayLock> hold(lock);
    hooks.close();
}

bool DriverThread::start(WindowCore& core, DisplayLock& lock, const DriverHooks& hooks) {
    // This is reset before each start, so the wait below sees only this thread's result.
    start_state_ = 0;
    core.running.store(1);
    try {
        thread_ = std::thread(&DriverThread::run, this, std::ref(core), std::ref(lock), hooks);
    } catch (...) {
        return false;  // exit still cleans up: running stays 1 until then
    }
    std::unique_lock<std::mutex> wait(start_mutex_);
    start_signal_.wait(wait, [this] { return start_state_ != 0; });
    return start_state_ == 1;
}

void DriverThread::stop(WindowCore& core, DisplayLock& lock) {
    core.running.store(0);
    if (!thread_.joinable())
        return;
    // A thread cannot join itself, so a stop called from the driver thread detaches it instead.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    // The driver thread takes the display lock on each pass. Releasing the program's hold lets it
    // reach the running check and end, so that join returns.
    lock.release_program_hold();
    thread_.join();
}

}  // namespace zn
