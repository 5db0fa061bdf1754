// Terminal input decoding: printable characters by their US-layout key, control bytes,
// Alt as an ESC prefix, CSI/SS3 sequences for cursor, editing and function keys, and UTF-8.
#include "input/terminal_keys.h"

#include <array>

#include "input/key_queue.h"
#include "input/translate_key.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

constexpr std::uint8_t ESC = 0x1B;

// Upper half of code page 437, as Unicode code points.
constexpr std::uint16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct AsciiKey {
    std::uint8_t scancode;  // 0: no key types it
    bool shifted;
};

// Where each printable ASCII character sits on a US keyboard.
constexpr std::array<AsciiKey, 128> build_ascii_keys() {
    std::array<AsciiKey, 128> keys{};
    struct Row {
        const char* plain;
        const char* shifted;
        std::uint8_t first_scancode;
    };
    constexpr Row ROWS[] = {
        {"1234567890-=", "!@#$%^&*()_+", 2},
        {"qwertyuiop[]", "QWERTYUIOP{}", 16},
        {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
        {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
    };
    for (const Row& row : ROWS) {
        for (int i = 0; row.plain[i] != 0; ++i) {
            const auto scancode = static_cast<std::uint8_t>(row.first_scancode + i);
            keys[static_cast<unsigned char>(row.plain[i])] = {scancode, false};
            keys[static_cast<unsigned char>(row.shifted[i])] = {scancode, true};
        }
    }
    keys[' '] = {57, false};
    return keys;
}

constexpr std::array<AsciiKey, 128> ASCII_KEYS = build_ascii_keys();

// The virtual key the scancode table pairs with a scancode (its first), 0 if none.
std::uint16_t vk_for_scancode(std::uint16_t scancode) {
    for (auto entry = scancode_vk_table(); (*entry)[0] != 0; ++entry) {
        if ((*entry)[0] == scancode)
            return (*entry)[1];
    }
    return 0;
}

TerminalKey key_for_scancode(std::uint8_t character, std::uint16_t scancode, std::uint32_t state) {
    return TerminalKey{character, scancode, vk_for_scancode(scancode), state};
}

// A byte typed without any prefix: printable ASCII or a control character.
TerminalKey plain_byte_key(std::uint8_t b) {
    switch (b) {
        case 0x00:  // Ctrl+Space or Ctrl+@, both the NUL key
            return key_for_scancode(0, 3, KS_LEFT_CTRL | KS_SHIFT);
        case 0x08:
        case 0x7F:
            return key_for_scancode(8, 14, 0);  // Backspace
        case 0x09:
            return key_for_scancode(9, 15, 0);
        case 0x0A:
            return key_for_scancode(10, 28, KS_LEFT_CTRL);  // Ctrl+Enter
        case 0x0D:
            return key_for_scancode(13, 28, 0);
        case ESC:
            return key_for_scancode(27, 1, 0);
        case 0x1C:
            return key_for_scancode(b, 43, KS_LEFT_CTRL);  // Ctrl+backslash
        case 0x1D:
            return key_for_scancode(b, 27, KS_LEFT_CTRL);  // Ctrl+]
        case 0x1E:
            return key_for_scancode(b, 7, KS_LEFT_CTRL | KS_SHIFT);  // Ctrl+^
        case 0x1F:
            return key_for_scancode(b, 12, KS_LEFT_CTRL | KS_SHIFT);  // Ctrl+_
        default:
            break;
    }
    if (b < 0x20) {  // Ctrl+letter
        return key_for_scancode(b, ASCII_KEYS['a' + b - 1].scancode, KS_LEFT_CTRL);
    }
    const AsciiKey& key = ASCII_KEYS[b & 0x7F];
    return key_for_scancode(b, key.scancode, key.shifted ? KS_SHIFT : 0);
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
std::uint32_t modifier_state(std::uint32_t parameter) {
    if (parameter < 2)
        return 0;
    const std::uint32_t bits = parameter - 1;
    std::uint32_t state = 0;
    if (bits & 1)
        state |= KS_SHIFT;
    if (bits & (2 | 8))
        state |= KS_LEFT_ALT;
    if (bits & 4)
        state |= KS_LEFT_CTRL;
    return state;
}

TerminalKey gray_key(std::uint16_t scancode, std::uint32_t state) {
    return key_for_scancode(0, scancode, state | KS_ENHANCED);
}

TerminalKey function_key(int number, std::uint32_t state) {
    const std::uint16_t scancode =
        static_cast<std::uint16_t>(number <= 10 ? 58 + number : 87 + (number - 11));
    return key_for_scancode(0, scancode, state);
}

constexpr TerminalKey NO_KEY{0, 0, 0, 0};

// The key a CSI or SS3 sequence's final byte names.
TerminalKey final_byte_key(std::uint8_t final, std::uint32_t state) {
    switch (final) {
        case 'A':
            return gray_key(0x48, state);
        case 'B':
            return gray_key(0x50, state);
        case 'C':
            return gray_key(0x4D, state);
        case 'D':
            return gray_key(0x4B, state);
        case 'H':
            return gray_key(0x47, state);
        case 'F':
            return gray_key(0x4F, state);
        case 'E':
            return key_for_scancode(0, 76, state);  // keypad 5
        case 'M':
            return key_for_scancode(13, 28, state | KS_ENHANCED);  // keypad Enter
        case 'P':
            return function_key(1, state);
        case 'Q':
            return function_key(2, state);
        case 'R':
            return function_key(3, state);
        case 'S':
            return function_key(4, state);
        case 'Z':
            return key_for_scancode(9, 15, state | KS_SHIFT);  // Shift+Tab
        default:
            return NO_KEY;
    }
}

// ESC [ n ~ : editing keys and function keys by number (the numbers skip 16 and 22).
TerminalKey tilde_key(std::uint32_t number, std::uint32_t state) {
    const int n = static_cast<int>(number);
    if (n >= 11 && n <= 15)
        return function_key(n - 10, state);
    if (n >= 17 && n <= 21)
        return function_key(n - 11, state);
    if (n == 23 || n == 24)
        return function_key(n - 12, state);
    switch (n) {
        case 1:
        case 7:
            return gray_key(0x47, state);  // Home
        case 2:
            return gray_key(0x52, state);  // Insert
        case 3:
            return gray_key(0x53, state);  // Delete
        case 4:
        case 8:
            return gray_key(0x4F, state);  // End
        case 5:
            return gray_key(0x49, state);  // Page Up
        case 6:
            return gray_key(0x51, state);  // Page Down
        default:
            return NO_KEY;
    }
}

// Length of the UTF-8 sequence a lead byte starts, 0 if it starts none.
std::size_t utf8_length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

std::size_t decode_utf8(const std::uint8_t* bytes, std::size_t count, bool complete,
                        TerminalKey* key) {
    *key = NO_KEY;
    const std::size_t length = utf8_length(bytes[0]);
    if (length == 0)
        return 1;
    std::uint32_t code_point = bytes[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= count)
            return complete ? i : 0;
        if ((bytes[i] & 0xC0) != 0x80)
            return i;  // broken sequence: drop what came so far
        code_point = code_point << 6 | (bytes[i] & 0x3F);
    }
    key->character = cp437_from_unicode(code_point);
    return length;
}

// ESC [ ... : parameters, then a final byte.
std::size_t decode_csi(const std::uint8_t* bytes, std::size_t count, bool complete,
                       TerminalKey* key) {
    *key = NO_KEY;
    // The Linux console's F1..F5: ESC [ [ A..E.
    if (count >= 3 && bytes[2] == '[') {
        if (count < 4)
            return complete ? 3 : 0;
        if (bytes[3] >= 'A' && bytes[3] <= 'E')
            *key = function_key(bytes[3] - 'A' + 1, 0);
        return 4;
    }
    std::uint32_t params[4] = {0, 0, 0, 0};
    std::size_t param = 0;
    for (std::size_t i = 2; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= '0' && b <= '9') {
            if (param < 4 && params[param] < 10000)
                params[param] = params[param] * 10 + (b - '0');
        } else if (b == ';') {
            ++param;
        } else if (b >= 0x40 && b <= 0x7E) {
            const std::uint32_t state = modifier_state(params[1]);
            *key = b == '~' ? tilde_key(params[0], state) : final_byte_key(b, state);
            return i + 1;
        } else if (b < 0x20 || b > 0x3F) {
            return i;  // not a sequence after all; the byte starts the next key
        }
    }
    return complete ? count : 0;
}

}  // namespace

std::uint8_t cp437_from_unicode(std::uint32_t code_point) {
    if (code_point < 0x80)
        return static_cast<std::uint8_t>(code_point);
    for (std::uint32_t i = 0; i < 128; ++i) {
        if (CP437_HIGH[i] == code_point)
            return static_cast<std::uint8_t>(0x80 + i);
    }
    return 0;
}

std::size_t terminal_decode(const std::uint8_t* bytes, std::size_t count, bool complete,
                            TerminalKey* key) {
    *key = NO_KEY;
    if (count == 0)
        return 0;
    const std::uint8_t b = bytes[0];
    if (b >= 0x80)
        return decode_utf8(bytes, count, complete, key);
    if (b != ESC) {
        *key = plain_byte_key(b);
        return 1;
    }
    if (count == 1) {
        if (!complete)
            return 0;
        *key = plain_byte_key(ESC);
        return 1;
    }
    if (bytes[1] == '[' && (count > 2 || !complete))
        return decode_csi(bytes, count, complete, key);
    if (bytes[1] == 'O' && (count > 2 || !complete)) {
        if (count < 3)
            return 0;
        *key = final_byte_key(bytes[2], 0);
        return 3;
    }
    if (bytes[1] == ESC) {  // ESC ESC: the first is Escape on its own
        *key = plain_byte_key(ESC);
        return 1;
    }
    // ESC and a key: that key with Alt, as terminals send Alt (Meta) combinations.
    const std::size_t used = terminal_decode(bytes + 1, count - 1, complete, key);
    if (used == 0)
        return 0;
    if (key->scancode != 0 || key->character != 0)
        key->state |= KS_LEFT_ALT;
    return used + 1;
}

}  // namespace zn
