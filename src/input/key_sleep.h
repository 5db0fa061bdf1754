// The two versions of the sleep slot: the graphics one ends on the key queue's key-hit flag,
// the console one on the console key queue's (key_sleep.cpp).
#pragma once

#include <cstdint>

namespace zn {

void gfx_sleep(std::int32_t ms);
void console_sleep(std::int32_t ms);

}  // namespace zn
