// The pieces of window_core.h: request, palette mailbox, lock hand-back, close request.
#include "gfx/drivers/common/window_core.h"

#include <algorithm>
#include <cstring>

#include "input/key_queue.h"
#include "runtime/os.h"

namespace zn {

WindowRequest make_window_request(const char* title, std::int32_t width, std::int32_t height,
                                  std::int32_t depth, std::int32_t refresh, std::int32_t flags) {
    // r is value-initialised, so the bytes after each copied title are already zero and both title
    // and class_name end with a terminator.
    WindowRequest r{};
    r.width = width;
    r.height = height;
    r.depth = depth;
    r.refresh = refresh;
    r.flags = static_cast<std::uint32_t>(flags);
    // A null title becomes empty, which leaves class_name as just the prefix.
    if (title == nullptr)
        title = "";
    const std::size_t length = std::min(std::strlen(title), sizeof r.title - 1);
    std::memcpy(r.title, title, length);
    static constexpr char CLASS_PREFIX[] = "zngfxclass_";
    std::memcpy(r.class_name, CLASS_PREFIX, sizeof CLASS_PREFIX - 1);
    // At most 127 title bytes after the prefix: the name's 140 bytes hold them and the end.
    std::memcpy(r.class_name + sizeof CLASS_PREFIX - 1, r.title, length);
    return r;
}

void PaletteMailbox::store(std::int32_t index, std::int32_t red, std::int32_t green,
                           std::int32_t blue) {
    // Each component is masked to one byte, so a red of 300 is stored as 44 (300 & 0xFF).
    const std::uint32_t entry = static_cast<std::uint32_t>(red & 0xFF) |
                                static_cast<std::uint32_t>(green & 0xFF) << 8 |
                                static_cast<std::uint32_t>(blue & 0xFF) << 16;
    // Masking the index wraps it: 256 writes entry 0 and -1 writes entry 255.
    entries_[index & 0xFF].store(entry, std::memory_order_relaxed);
    // The release store pairs with the acq_rel exchange in take, so a take that sees the flag also
    // sees this entry.
    changed_.store(true, std::memory_order_release);
}

bool PaletteMailbox::take(std::uint32_t out[256]) {
    // Only one of two takes running at once can see true, so a change is handed out once.
    if (!changed_.exchange(false, std::memory_order_acq_rel))
        return false;
    for (int i = 0; i < 256; ++i)
        out[i] = entries_[i].load(std::memory_order_relaxed);
    return true;
}

void PaletteMailbox::reset() {
    for (auto& entry : entries_)
        entry.store(0, std::memory_order_relaxed);
    // After a reset, the first take returns false until something is stored again.
    changed_.store(false, std::memory_order_release);
}

void DisplayLock::release_program_hold() {
    ScreenMode* mode = screen_mode();
    // Both lock flags are cleared after the unlock, so a second call finds SM_LOCKED clear and
    // returns before unlocking again.
    if (mode == nullptr || !(mode->flags & SM_LOCKED))
        return;
    mutex_.unlock();
    mode->flags &= ~(SM_LOCKED | SM_AUTO_LOCKED);
}

void window_core_reset(WindowCore& core, const WindowRequest& request) {
    core.request = request;
    core.palette.reset();
    core.active.store(0);
    core.clip_cursor.store(0);
    // lost goes back to 0, so a mode opened after the window system went away presents again.
    core.lost.store(0);
}

void post_close_request() {
    // The same request goes into the key queue and the event queue, so a program reading either
    // one sees it.
    key_post(KEY_CLOSE_WINDOW);
    ScreenEvent ev{};
    ev.kind = EV_CLOSE_REQUEST;
    event_post(ev);
}

void window_wait_vsync() {
    const ScreenMode* mode = screen_mode();
    const std::int32_t rate = mode != nullptr ? mode->refresh_rate : 0;
    // Wine reports 1 Hz for a display whose rate it does not know: a second per frame.
    os::sleep_plain(rate > 1 ? static_cast<std::uint32_t>(1000 / rate) : 16);
}

}  // namespace zn
