// The runtime's clock, and the sleep a key cuts short in 50 ms slices.
#include "runtime/timer.h"

#include "runtime/os.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

std::int32_t g_timer_source = 0;  // 0 not chosen, 1 tick counter, 2 high-resolution counter
double g_timer_scale = 0.0;

constexpr std::int32_t UNTIL_KEY = -1;
constexpr std::int32_t SHORTEST_INTERRUPTIBLE = 100;
constexpr std::int32_t SLICE_MS = 50;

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

void sleep_sliced(std::int32_t ms, KeyHitTakeFn take_key_hit, bool sleep_zero) {
    if (ms == UNTIL_KEY) {
        while (!take_key_hit())
            os::sleep_plain(SLICE_MS);
        return;
    }
    if (ms < 0)
        return;
    if (ms >= SHORTEST_INTERRUPTIBLE) {
        while (ms > SLICE_MS) {
            if (take_key_hit())
                return;
            os::sleep_plain(SLICE_MS);
            ms -= SLICE_MS;
        }
        // Once more before the last piece, so a key during the last slice ends the sleep
        // there: 100 ms end after 50 when a key came meanwhile. The piece itself runs whole.
        if (take_key_hit())
            return;
    }
    if (ms > 0 || sleep_zero)
        os::sleep_plain(static_cast<std::uint32_t>(ms));
}

}  // namespace zn
