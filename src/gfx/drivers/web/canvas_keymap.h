// Browser key events to the PC keyboard's terms: the physical key (`code`) to its set-1
// scancode and Windows virtual key, and the typed text (`key`) to a code page 437 character.
#pragma once

#include <cstdint>

namespace zn::web {

struct WebKey {
    std::uint8_t scancode;
    bool extended;           // sends the 0xE0 prefix on a PC keyboard
    std::uint8_t vk;         // the US layout's virtual key at this position
    std::uint8_t keypad_vk;  // keypad keys: the virtual key while they type a digit, else 0
};

// The key at a `code` position; null for positions a PC keyboard does not have.
const WebKey* web_key(const char* code);

// The character a key event types, 0 for none. key is the event's `key` value; ctrl is true
// when Ctrl (without AltGr) is held, which turns letters into control characters as on
// Windows.
std::uint8_t web_key_character(const char* key, bool ctrl);

// The virtual key of an event: a keypad key's digit form when it types a digit or the
// decimal point (Num Lock on), else its movement form.
std::uint8_t web_key_vk(const WebKey& key, std::uint8_t character);

}  // namespace zn::web
