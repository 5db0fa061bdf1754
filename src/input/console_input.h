// Console versions of the key operations: the keys typed on the text console while no
// graphics mode is open, in their own queue with their own key-hit flag.
#pragma once

#include "zn/zngfx.h"

namespace zn {

inline constexpr std::int32_t CONSOLE_KEY_SLOTS = 512;  // holds at most 511 codes

struct ConsoleKeyQueue {
    std::int32_t codes[CONSOLE_KEY_SLOTS];
    std::int32_t tail;
    std::int32_t head;
    std::int32_t key_hit;
};

ConsoleKeyQueue& console_key_queue();

String* console_key_string();
std::int32_t console_key_wait();
std::int32_t console_key_pending();
std::int32_t console_key_is_down(std::int32_t scancode);

// Each of these polls pending console input first.
std::int32_t console_key_read();      // oldest code, -1 when none; clears the key-hit flag
std::int32_t console_key_peek();      // oldest code left in place, -1 when none
std::int32_t console_key_hit_take();  // reads and clears the key-hit flag

}  // namespace zn
