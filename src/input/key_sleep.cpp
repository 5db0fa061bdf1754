// The sleeps a key cuts short: the public sleep_ms and sleep_ex, and the graphics and console
// versions of the sleep slot, each with the key-hit flag of its own key queue.
#include "input/key_sleep.h"

#include "input/console_input.h"
#include "input/key_queue.h"
#include "runtime/os.h"
#include "runtime/timer.h"
#include "zn/zngfx.h"

namespace zn {

void sleep_ms(std::int32_t ms) {
    ConsoleHooks& hooks = runtime_context().hooks;
    if (hooks.sleep != nullptr) {
        hooks.sleep(ms);
    } else {
        console_sleep(ms);
    }
}

std::int32_t sleep_ex(std::int32_t ms, std::int32_t kind) {
    if (kind == 0) {
        sleep_ms(ms);
        return error_set(0);
    }
    if (kind == 1) {
        // A negative duration here is the platform's: -1 would never return, so callers
        // pass durations of 0 or more; anything negative is taken as no sleep at all.
        if (ms > 0)
            os::sleep_plain(static_cast<std::uint32_t>(ms));
        return error_set(0);
    }
    return error_set(1);
}

void gfx_sleep(std::int32_t ms) {
    sleep_sliced(ms, key_hit_take, false);
}

void console_sleep(std::int32_t ms) {
    sleep_sliced(ms, console_key_hit_take, true);
}

}  // namespace zn
