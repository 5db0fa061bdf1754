// The browser's key positions (KeyboardEvent.code) as PC scancodes and virtual keys, and the
// typed text as code page 437.
#include "gfx/drivers/web/canvas_keymap.h"

#include <cstring>

#include "input/cp437.h"

namespace zn::web {

namespace {

// A table row: the browser's `code` string and the key it names at that position.
struct NamedKey {
    // Compared whole with strcmp, so the case and spelling must match the event's `code` exactly.
    const char* code;
    WebKey key;
};

// Searched in order by web_key, first match wins. Several positions share a scancode and differ
// only in `extended`; MetaLeft and OSLeft, and MetaRight and OSRight, give the same key. Only the
// keypad rows carry a nonzero fourth field, which web_key_vk picks when the key types a digit, '.'
// or ','.
constexpr NamedKey KEYS[] = {
    {"Escape", {0x01, false, 0x1B, 0}},
    {"Digit1", {0x02, false, '1', 0}},
    {"Digit2", {0x03, false, '2', 0}},
    {"Digit3", {0x04, false, '3', 0}},
    {"Digit4", {0x05, false, '4', 0}},
    {"Digit5", {0x06, false, '5', 0}},
    {"Digit6", {0x07, false, '6', 0}},
    {"Digit7", {0x08, false, '7', 0}},
    {"Digit8", {0x09, false, '8', 0}},
    {"Digit9", {0x0A, false, '9', 0}},
    {"Digit0", {0x0B, false, '0', 0}},
    {"Minus", {0x0C, false, 0xBD, 0}},
    {"Equal", {0x0D, false, 0xBB, 0}},
    {"Backspace", {0x0E, false, 0x08, 0}},
    {"Tab", {0x0F, false, 0x09, 0}},
    {"KeyQ", {0x10, false, 'Q', 0}},
    {"KeyW", {0x11, false, 'W', 0}},
    {"KeyE", {0x12, false, 'E', 0}},
    {"KeyR", {0x13, false, 'R', 0}},
    {"KeyT", {0x14, false, 'T', 0}},
    {"KeyY", {0x15, false, 'Y', 0}},
    {"KeyU", {0x16, false, 'U', 0}},
    {"KeyI", {0x17, false, 'I', 0}},
    {"KeyO", {0x18, false, 'O', 0}},
    {"KeyP", {0x19, false, 'P', 0}},
    {"BracketLeft", {0x1A, false, 0xDB, 0}},
    {"BracketRight", {0x1B, false, 0xDD, 0}},
    {"Enter", {0x1C, false, 0x0D, 0}},
    {"ControlLeft", {0x1D, false, 0x11, 0}},
    {"KeyA", {0x1E, false, 'A', 0}},
    {"KeyS", {0x1F, false, 'S', 0}},
    {"KeyD", {0x20, false, 'D', 0}},
    {"KeyF", {0x21, false, 'F', 0}},
    {"KeyG", {0x22, false, 'G', 0}},
    {"KeyH", {0x23, false, 'H', 0}},
    {"KeyJ", {0x24, false, 'J', 0}},
    {"KeyK", {0x25, false, 'K', 0}},
    {"KeyL", {0x26, false, 'L', 0}},
    {"Semicolon", {0x27, false, 0xBA, 0}},
    {"Quote", {0x28, false, 0xDE, 0}},
    {"Backquote", {0x29, false, 0xC0, 0}},
    {"ShiftLeft", {0x2A, false, 0x10, 0}},
    {"Backslash", {0x2B, false, 0xDC, 0}},
    {"KeyZ", {0x2C, false, 'Z', 0}},
    {"KeyX", {0x2D, false, 'X', 0}},
    {"KeyC", {0x2E, false, 'C', 0}},
    {"KeyV", {0x2F, false, 'V', 0}},
    {"KeyB", {0x30, false, 'B', 0}},
    {"KeyN", {0x31, false, 'N', 0}},
    {"KeyM", {0x32, false, 'M', 0}},
    {"Comma", {0x33, false, 0xBC, 0}},
    {"Period", {0x34, false, 0xBE, 0}},
    {"Slash", {0x35, false, 0xBF, 0}},
    {"ShiftRight", {0x36, false, 0x10, 0}},
    {"NumpadMultiply", {0x37, false, 0x6A, 0}},
    {"AltLeft", {0x38, false, 0x12, 0}},
    {"Space", {0x39, false, 0x20, 0}},
    {"CapsLock", {0x3A, false, 0x14, 0}},
    {"F1", {0x3B, false, 0x70, 0}},
    {"F2", {0x3C, false, 0x71, 0}},
    {"F3", {0x3D, false, 0x72, 0}},
    {"F4", {0x3E, false, 0x73, 0}},
    {"F5", {0x3F, false, 0x74, 0}},
    {"F6", {0x40, false, 0x75, 0}},
    {"F7", {0x41, false, 0x76, 0}},
    {"F8", {0x42, false, 0x77, 0}},
    {"F9", {0x43, false, 0x78, 0}},
    {"F10", {0x44, false, 0x79, 0}},
    {"NumLock", {0x45, true, 0x90, 0}},
    {"ScrollLock", {0x46, false, 0x91, 0}},
    {"Numpad7", {0x47, false, 0x24, 0x67}},
    {"Numpad8", {0x48, false, 0x26, 0x68}},
    {"Numpad9", {0x49, false, 0x21, 0x69}},
    {"NumpadSubtract", {0x4A, false, 0x6D, 0}},
    {"Numpad4", {0x4B, false, 0x25, 0x64}},
    {"Numpad5", {0x4C, false, 0x0C, 0x65}},
    {"Numpad6", {0x4D, false, 0x27, 0x66}},
    {"NumpadAdd", {0x4E, false, 0x6B, 0}},
    {"Numpad1", {0x4F, false, 0x23, 0x61}},
    {"Numpad2", {0x50, false, 0x28, 0x62}},
    {"Numpad3", {0x51, false, 0x22, 0x63}},
    {"Numpad0", {0x52, false, 0x2D, 0x60}},
    {"NumpadDecimal", {0x53, false, 0x2E, 0x6E}},
    {"IntlBackslash", {0x56, false, 0xE2, 0}},
    {"F11", {0x57, false, 0x7A, 0}},
    {"F12", {0x58, false, 0x7B, 0}},
    {"NumpadEnter", {0x1C, true, 0x0D, 0}},
    {"ControlRight", {0x1D, true, 0x11, 0}},
    {"NumpadDivide", {0x35, true, 0x6F, 0}},
    {"PrintScreen", {0x37, true, 0x2C, 0}},
    {"AltRight", {0x38, true, 0x12, 0}},
    {"Home", {0x47, true, 0x24, 0}},
    {"ArrowUp", {0x48, true, 0x26, 0}},
    {"PageUp", {0x49, true, 0x21, 0}},
    {"ArrowLeft", {0x4B, true, 0x25, 0}},
    {"ArrowRight", {0x4D, true, 0x27, 0}},
    {"End", {0x4F, true, 0x23, 0}},
    {"ArrowDown", {0x50, true, 0x28, 0}},
    {"PageDown", {0x51, true, 0x22, 0}},
    {"Insert", {0x52, true, 0x2D, 0}},
    {"Delete", {0x53, true, 0x2E, 0}},
    {"Pause", {0x45, false, 0x13, 0}},
    {"MetaLeft", {0x5B, true, 0x5B, 0}},
    {"MetaRight", {0x5C, true, 0x5C, 0}},
    {"OSLeft", {0x5B, true, 0x5B, 0}},
    {"OSRight", {0x5C, true, 0x5C, 0}},
    {"ContextMenu", {0x5D, true, 0x5D, 0}},
};

// Named `key` values that type a character on Windows.
struct NamedCharacter {
    // Matched whole against the event's `key` before any single-character decoding, so these names
    // never reach single_code_point.
    const char* key;
    // What the name types without Ctrl; web_key_character swaps 0x0D and 0x08 for other values
    // when Ctrl is held.
    std::uint8_t character;
};
// Four names only; any other multi-character `key` fails single_code_point and types nothing.
constexpr NamedCharacter NAMED_CHARACTERS[] = {
    {"Enter", 0x0D},
    {"Tab", 0x09},
    {"Backspace", 0x08},
    {"Escape", 0x1B},
};

// One UTF-8 code point that makes up the whole string; 0 when it is not exactly one.
std::uint32_t single_code_point(const char* text) {
    // Read as unsigned bytes so the lead-byte masks below test the UTF-8 bit patterns, not
    // sign-extended chars.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Starts with the lead byte's payload bits. Example: "é" is C3 A9, so cp starts as 0x03 and
    // the loop makes it 0x03 << 6 | 0x29 = 0xE9.
    std::uint32_t cp = 0;
    // Continuation bytes the lead byte promises: 0 to 3.
    int more = 0;
    // An empty string lands here with cp 0; the final check then returns 0 without reading past
    // the terminator.
    if (p[0] < 0x80)
        cp = p[0];
    else if ((p[0] & 0xE0) == 0xC0)
        cp = p[0] & 0x1Fu, more = 1;
    else if ((p[0] & 0xF0) == 0xE0)
        cp = p[0] & 0x0Fu, more = 2;
    else if ((p[0] & 0xF8) == 0xF0)
        cp = p[0] & 0x07u, more = 3;
    else
        return 0;
    // Ends one past the last byte consumed, where the terminator must sit for the string to be one
    // code point.
    int i = 1;
    // A string cut short stops here too: its terminator has top bits 00, not 10, so the bytes are
    // never read beyond it.
    for (; i <= more; ++i) {
        // Each continuation byte must be 10xxxxxx; a stray lead byte or the end of the string
        // rejects the whole string.
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Six more payload bits per continuation byte, high bits first.
        cp = cp << 6 | (p[i] & 0x3Fu);
    }
    // Two code points, such as "ab", fail here: p[1] is 'b', not the terminator.
    return p[0] != 0 && p[i] == 0 ? cp : 0;
}

}  // namespace

// Linear search over the table with strcmp; cost grows with the table, once per key event.
const WebKey* web_key(const char* code) {
    // A missing `code` is treated like an unknown position.
    if (code == nullptr)
        return nullptr;
    // Unknown positions give null, and zn_canvas_key then drops the event.
    for (const NamedKey& entry : KEYS) {
        if (std::strcmp(entry.code, code) == 0)
            return &entry.key;
    }
    // Returns a pointer into the constant table, valid for the whole program.
    return nullptr;
}

// The named keys come first, then the single-character `key` values; anything else types nothing.
std::uint8_t web_key_character(const char* key, bool ctrl) {
    // No `key` means no character.
    if (key == nullptr)
        return 0;
    // Checked before single_code_point, so "Enter" is not read as the five-letter text it is.
    for (const NamedCharacter& entry : NAMED_CHARACTERS) {
        // Only an exact, whole-string match counts.
        if (std::strcmp(entry.key, key) == 0) {
            // Without Ctrl the table's character stands.
            if (!ctrl)
                return entry.character;
            // Windows: Ctrl+Enter is a line feed, Ctrl+Backspace a DEL.
            if (entry.character == 0x0D)
                return 0x0A;
            // Ctrl+Tab and Ctrl+Escape keep their plain characters, by the final return below.
            if (entry.character == 0x08)
                return 0x7F;
            // Reached for Tab and Escape with Ctrl.
            return entry.character;
        }
    }
    // 0 when `key` is not exactly one code point, which the next test turns into no character.
    const std::uint32_t cp = single_code_point(key);
    // Control characters and DEL typed as text are dropped here; named keys already gave theirs
    // above.
    if (cp < 0x20 || cp == 0x7F)
        return 0;
    // Ctrl applies only to the text branch; the caller passes false when AltGr is held, so AltGr
    // characters go on to the code page.
    if (ctrl) {
        // Control characters from the letters and [ \ ] only; Ctrl with anything else types
        // nothing.
        if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'))
            return cp & 0x1F;
        if (cp == '[' || cp == '\\' || cp == ']')
            return cp & 0x1F;
        // Ctrl+Space still types a space.
        if (cp == ' ')
            return ' ';
        // Ctrl with a digit or other punctuation types nothing.
        return 0;
    }
    // Any code point above the control range goes through the code page 437 table.
    const std::uint8_t c = unicode_to_cp437(cp);
    // Text the code page lacks still types something: '?' rather than nothing.
    return c != 0 ? c : static_cast<std::uint8_t>('?');
}

// The choice rests on the typed character, not on a Num Lock state, so a release (character 0)
// takes the movement form unless zn_canvas_key reuses the press's key.
std::uint8_t web_key_vk(const WebKey& key, std::uint8_t character) {
    // ',' counts too, for layouts whose keypad decimal key types a comma.
    const bool digit =
        (character >= '0' && character <= '9') || character == '.' || character == ',';
    // Non-keypad keys have keypad_vk 0 and always keep vk. Example: Numpad7 typing '7' gives 0x67;
    // typing nothing, 0x24.
    return key.keypad_vk != 0 && digit ? key.keypad_vk : key.vk;
}

}  // namespace zn::web
