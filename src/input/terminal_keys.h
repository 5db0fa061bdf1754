// Terminal input bytes to keystrokes: characters (UTF-8 to code page 437), control
// characters, and the escape sequences of xterm-like and Linux consoles for extended keys.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zn {

// One keystroke as a Windows console input record would describe it, ready for
// translate_key; scancode 0 with character 0 is a sequence that names no key.
struct TerminalKey {
    std::uint8_t character;  // code page 437; 0 for keys that type none
    std::uint16_t scancode;
    std::uint16_t vk;
    std::uint32_t state;  // KS_* bits
};

// Decodes the keystroke at the front of bytes[0..count) (count ≥ 1) and returns how many
// bytes it takes. Returns 0 when the bytes are the start of a longer sequence and more may
// still arrive (`complete` false); with `complete` true every byte is decoded as it stands,
// so a lone ESC is the Escape key.
std::size_t terminal_decode(const std::uint8_t* bytes, std::size_t count, bool complete,
                            TerminalKey* key);

// The code page 437 character for a Unicode code point, 0 if it has none.
std::uint8_t cp437_from_unicode(std::uint32_t code_point);

}  // namespace zn
