// What the console key operations need from the platform's console: a poll that posts
// the keys typed since the last poll, and the held state of a key by scancode.
#pragma once

#include <cstdint>

namespace zn {

// Posts each pending console keystroke as a key code through console_key_post.
void console_poll();
void console_key_post(std::int32_t code);

// True while the key with this PC scancode is held (as far as the console can tell).
bool console_platform_key_down(std::int32_t scancode);

}  // namespace zn
