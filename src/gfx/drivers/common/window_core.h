// What every windowed driver shares: the request it was opened with, the palette mailbox, the
// running and active flags, and the display lock that hands the pages between the threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "zn/zngfx.h"

namespace zn {

inline constexpr std::int32_t WINDOW_TITLE_SIZE = 128;
inline constexpr std::int32_t WINDOW_CLASS_NAME_SIZE = 140;

// What init was asked for. Fixed before the driver thread starts, except the fullscreen bit
// of flags, which only the driver thread toggles (Alt+Enter).
struct WindowRequest {
    std::int32_t width;
    std::int32_t height;  // display lines: the mode's height × line_repeat
    std::int32_t depth;
    std::int32_t refresh;  // 0: any
    std::uint32_t flags;   // SCREEN_*
    char title[WINDOW_TITLE_SIZE];
    char class_name[WINDOW_CLASS_NAME_SIZE];  // "zngfxclass_" + title
};

WindowRequest make_window_request(const char* title, std::int32_t width, std::int32_t height,
                                  std::int32_t depth, std::int32_t refresh, std::int32_t flags);

// Palette entries (0x00BBGGRR) stored by the program's thread and applied by the driver's
// next pass. Each entry and the flag are atomic, so neither side needs the display lock.
class PaletteMailbox {
public:
    void store(std::int32_t index, std::int32_t red, std::int32_t green, std::int32_t blue);
    // All 256 entries when any changed since the last take; false otherwise. The flag is
    // cleared before the copy: an entry stored meanwhile raises it again.
    bool take(std::uint32_t out[256]);
    bool pending() const { return changed_.load(std::memory_order_acquire); }
    void reset();

private:
    std::atomic<std::uint32_t> entries_[256]{};
    std::atomic<bool> changed_{false};
};

// The display lock: the driver thread holds it for each pass, the program's thread between
// screen_lock and screen_unlock. Recursive, since a pass may call back into code that locks.
class DisplayLock {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    // A mode closed (or the process leaving) while the program holds screen_lock: the lock
    // goes back first, or the driver thread, waiting for it, would never end.
    void release_program_hold();

private:
    std::recursive_mutex mutex_;
};

// The window-side state of the open mode that both threads read.
struct WindowCore {
    WindowRequest request{};
    PaletteMailbox palette;
    std::atomic<std::int32_t> running{0};  // the driver thread loops while it is 1
    std::atomic<std::int32_t> active{0};   // focused (or foreground) and not minimised
    std::atomic<std::int32_t> clip_cursor{0};
    // The window system went away under the driver (a dead connection, a destroyed window):
    // nothing is presented any more and the program has been asked to close.
    std::atomic<std::int32_t> lost{0};
};

// Back to a fresh state for a new open with this request (running stays as it is).
void window_core_reset(WindowCore& core, const WindowRequest& request);

// Asks the program to close: KEY_CLOSE_WINDOW into the key queue and EV_CLOSE_REQUEST.
void post_close_request();

// The retrace wait of drivers that cannot see the retrace: 1000 / the mode's refresh rate ms,
// or 16 ms while the rate is unknown.
void window_wait_vsync();

}  // namespace zn
