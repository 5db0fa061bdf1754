// Console versions of the key operations: the keys typed on the text console while no
// graphics mode is open, with their own key-hit flag.
#pragma once

#include "zn/zngfx.h"

namespace zn {

String* console_key_string();
std::int32_t console_key_wait();
std::int32_t console_key_pending();
std::int32_t console_key_is_down(std::int32_t scancode);

// Polls pending console input, then reads and clears the console key-hit flag.
std::int32_t console_key_hit_take();

}  // namespace zn
