// The runtime's clock and its sleeps: plain, or cut short in 50 ms slices by a key.
#include "input/console_input.h"
#include "input/key_queue.h"
#include "runtime/os.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

std::int32_t g_timer_source = 0;  // 0 not chosen, 1 tick counter, 2 high-resolution counter
double g_timer_scale = 0.0;

constexpr std::int32_t UNTIL_KEY = -1;
constexpr std::int32_t SHORTEST_INTERRUPTIBLE = 100;
constexpr std::int32_t SLICE_MS = 50;

// The shape both sleeps share; they differ only in which key-hit flag they take.
template <typename TakeFlag>
void sleep_with_flag(std::int32_t ms, TakeFlag take_flag, bool sleep_zero) {
    if (ms == UNTIL_KEY) {
        while (!take_flag()) os::sleep_plain(SLICE_MS);
        return;
    }
    if (ms < 0) return;
    if (ms >= SHORTEST_INTERRUPTIBLE) {
        while (ms > SLICE_MS) {
            if (take_flag()) return;
            os::sleep_plain(SLICE_MS);
            ms -= SLICE_MS;
        }
        // Once more before the last piece, so a key during the last slice ends the sleep
        // there: 100 ms end after 50 when a key came meanwhile. The piece itself runs whole.
        if (take_flag()) return;
    }
    if (ms > 0 || sleep_zero) os::sleep_plain(static_cast<std::uint32_t>(ms));
}

}  // namespace

double timer_seconds() {
    if (g_timer_source == 0) {
        const std::int64_t frequency = os::counter_frequency();
        if (frequency <= 0) {
            g_timer_source = 1;
        } else {
            g_timer_scale = 1.0 / static_cast<double>(frequency);
            g_timer_source = 2;
        }
    }
    // Rounded through memory: on x87 the product would otherwise leave with extended bits,
    // and two reads of one counter value could then compare as decreasing once one of them
    // has been stored.
    volatile double seconds =
        g_timer_source == 2
            ? static_cast<double>(os::counter_now()) * g_timer_scale
            : static_cast<double>(static_cast<std::uint64_t>(os::tick_count())) * 0.001;
    return seconds;
}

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
        if (ms > 0) os::sleep_plain(static_cast<std::uint32_t>(ms));
        return error_set(0);
    }
    return error_set(1);
}

void gfx_sleep(std::int32_t ms) {
    sleep_with_flag(ms, [] { return key_hit_take() != 0; }, false);
}

void console_sleep(std::int32_t ms) {
    sleep_with_flag(ms, [] { return console_key_hit_take() != 0; }, true);
}

}  // namespace zn
