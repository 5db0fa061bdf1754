// Typed characters to code page 437, the character set of the key codes: shared by every
// window layer that receives Unicode from its platform.
#pragma once

#include <cstdint>

namespace zn {

// Unicode code point to code page 437, 0 when the page has no such character.
std::uint8_t unicode_to_cp437(std::uint32_t code_point);

}  // namespace zn
