// The sleep that a key cuts short, in the runtime's terms: the caller hands in the key test,
// so the runtime needs nothing of the input layer (timer.cpp; the sleeps are in input/).
#pragma once

#include <cstdint>

namespace zn {

// Reads and clears a key-hit flag: non-zero when a key arrived since the last call.
using KeyHitTakeFn = std::int32_t (*)();

// -1 sleeps until take_key_hit reports a key; other negative durations return at once. From
// 100 ms on, the sleep runs in 50 ms slices and ends at the first slice boundary after a
// key; shorter sleeps ignore keys. sleep_zero: a duration of 0 still yields the processor.
void sleep_sliced(std::int32_t ms, KeyHitTakeFn take_key_hit, bool sleep_zero);

}  // namespace zn
