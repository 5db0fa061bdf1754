// The key queue record and the graphics versions of the key slots (internal: the window
// layer posts, the mode set installs the graphics versions).
#pragma once

#include "zn/zngfx.h"

namespace zn {

KeyQueue& key_queue();

String* gfx_key_string();
std::int32_t gfx_key_wait();
std::int32_t gfx_key_pending();
std::int32_t gfx_key_is_down(std::int32_t scancode);

}  // namespace zn
