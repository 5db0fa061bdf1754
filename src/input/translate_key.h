// One keystroke (character, scancode, virtual key, control-key state) to a key code,
// shared by the window procedures and the console input so codes mean the same in both.
#pragma once

#include <cstdint>

namespace zn {

// Control-key state bits, in the Windows console's encoding.
inline constexpr std::uint32_t KS_RIGHT_ALT = 0x01;
inline constexpr std::uint32_t KS_LEFT_ALT = 0x02;
inline constexpr std::uint32_t KS_RIGHT_CTRL = 0x04;
inline constexpr std::uint32_t KS_LEFT_CTRL = 0x08;
inline constexpr std::uint32_t KS_SHIFT = 0x10;
inline constexpr std::uint32_t KS_ENHANCED = 0x100;
inline constexpr std::uint32_t KS_ALT = KS_RIGHT_ALT | KS_LEFT_ALT;
inline constexpr std::uint32_t KS_CTRL = KS_RIGHT_CTRL | KS_LEFT_CTRL;

// -1 (no key code), a character 0..255, or an extended code x × 256 + 255.
std::int32_t translate_key(std::uint8_t character, std::uint16_t scancode, std::uint16_t vk,
                           std::uint32_t state);

}  // namespace zn
