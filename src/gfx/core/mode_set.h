// Internal controls of the mode set for tests: forgetting the title and failing an
// allocation on purpose, so every failure path of an open can be exercised.
#pragma once

#include <cstdint>

namespace zn {

// Back to "no title set": the next open takes the executable's name.
void screen_forget_title();

// The nth allocation of the next opens fails (1 = the first); 0 turns it off.
void mode_set_fail_allocation(std::int32_t nth);

}  // namespace zn
