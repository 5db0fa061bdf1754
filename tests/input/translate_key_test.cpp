// Key translation: gray keys by modifier, extended codes of the main keys only for the
// key's own character, plain characters passed through, and keystrokes that give nothing.
#include <gtest/gtest.h>

#include "input/translate_key.h"

namespace zn {
namespace {

struct Case {
    const char* what;
    std::uint8_t character;
    std::uint16_t scancode;
    std::uint16_t vk;
    std::uint32_t state;
    std::int32_t expected;
};

constexpr std::uint32_t ALT = KS_LEFT_ALT;
constexpr std::uint32_t CTRL = KS_LEFT_CTRL;
constexpr std::uint32_t SHIFT = KS_SHIFT;
constexpr std::uint32_t ENH = KS_ENHANCED;

// These assume the US layout for the virtual-key characters (the POSIX table, and the
// Windows test machines' layout).
const Case CASES[] = {
    // Enhanced keys without a character: the gray table.
    {"Up", 0, 0x48, 0x26, ENH, 0x48FF},
    {"Ctrl+Up", 0, 0x48, 0x26, ENH | CTRL, 0x8DFF},
    {"Alt+Up", 0, 0x48, 0x26, ENH | KS_RIGHT_ALT, 0x98FF},
    {"Shift+Up", 0, 0x48, 0x26, ENH | SHIFT, 0x48FF},
    {"Alt wins over Ctrl", 0, 0x53, 0x2E, ENH | CTRL | ALT, 0xA3FF},
    {"Delete", 0, 0x53, 0x2E, ENH, 0x53FF},
    {"keypad / with Ctrl", 0, 0x35, 0x6F, ENH | KS_RIGHT_CTRL, 0x95FF},
    {"keypad / with Shift stays a character", 0, 0x35, 0x6F, ENH | SHIFT, '?'},
    {"keypad Enter, no character, Ctrl", 0, 0x1C, 0x0D, ENH | CTRL, 10},
    {"enhanced key not in the table", 0, 0x1D, 0x11, ENH, -1},
    // Enhanced keys with a character go the main way: keypad Enter types 13.
    {"keypad Enter", 13, 0x1C, 0x0D, ENH, 13},
    // Main keys.
    {"plain letter", 'a', 0x1E, 'A', 0, 'a'},
    {"shifted letter", 'A', 0x1E, 'A', SHIFT, 'A'},
    {"Alt+X", 'x', 0x2D, 'X', ALT, 0x2DFF},
    {"Alt+X upper case", 'X', 0x2D, 'X', ALT | KS_RIGHT_ALT, 0x2DFF},
    {"Alt+7", '7', 0x08, '7', ALT, 0x7EFF},
    {"Alt+minus", '-', 0x0C, 0xBD, ALT, 0x82FF},
    {"Alt+Esc", 27, 0x01, 0x1B, ALT, 0x01FF},
    {"Alt+Enter", 13, 0x1C, 0x0D, ALT, 0x1CFF},
    {"Alt+backslash has no extended code", '\\', 0x2B, 0xDC, ALT, '\\'},
    {"Alt+slash", '/', 0x35, 0xBF, ALT, 0x35FF},
    {"F1", 0, 0x3B, 0x70, 0, 0x3BFF},
    {"Shift+F1", 0, 0x3B, 0x70, SHIFT, 0x54FF},
    {"Ctrl+F1", 0, 0x3B, 0x70, CTRL, 0x5EFF},
    {"Alt+F1", 0, 0x3B, 0x70, ALT, 0x68FF},
    {"F12", 0, 0x58, 0x7B, 0, 0x86FF},
    {"Alt+F12", 0, 0x58, 0x7B, ALT, 0x8CFF},
    {"keypad Home without NumLock", 0, 0x47, 0x24, 0, 0x47FF},
    {"keypad 7 with NumLock", '7', 0x47, 0x67, 0, '7'},
    {"keypad 5 without NumLock", 0, 0x4C, 0x0C, 0, 0x4CFF},
    {"Shift+Tab", 9, 0x0F, 0x09, SHIFT, 0x0FFF},
    {"Tab", 9, 0x0F, 0x09, 0, 9},
    {"Ctrl+A is its control character", 1, 0x1E, 'A', CTRL, 1},
    {"Alt with another layout's character", 0xE9, 0x08, '7', ALT, 0xE9},
    {"Ctrl+2 without a character", 0, 0x03, '2', CTRL, -1},
    {"a lone Shift", 0, 0x2A, 0x10, SHIFT, -1},
    {"scancode past the table with a character", 'z', 0x70, 0, 0, 'z'},
    {"scancode past the table without one", 0, 0x70, 0, 0, -1},
};

TEST(TranslateKey, Cases) {
    for (const Case& c : CASES) {
        EXPECT_EQ(translate_key(c.character, c.scancode, c.vk, c.state), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace zn
