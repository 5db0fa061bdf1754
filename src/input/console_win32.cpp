// The Windows console as a key source while no graphics mode is open.
#include <windows.h>

#include "input/console_platform.h"

namespace zn {

void console_poll() {}

bool console_platform_key_down(std::int32_t) { return false; }

}  // namespace zn
