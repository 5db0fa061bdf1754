// The browser's key positions and texts as the rest of the runtime sees them: the codes the
// key queue gets must be those the Windows and X11 layers give for the same keystroke.
#include <gtest/gtest.h>

#include "input/key_queue.h"
#include "gfx/drivers/web/canvas_keymap.h"
#include "input/translate_key.h"
#include "zn/zngfx.h"

namespace zn::web {
namespace {

struct Keystroke {
    const char* code;         // KeyboardEvent.code
    const char* key;          // KeyboardEvent.key
    std::uint32_t modifiers;  // KS_SHIFT, KS_LEFT_CTRL, KS_LEFT_ALT as held
    std::int32_t expected;    // the key code, -1 for none
};

std::int32_t key_code(const Keystroke& k) {
    const WebKey* key = web_key(k.code);
    if (key == nullptr)
        return -2;
    const bool ctrl = (k.modifiers & KS_CTRL) != 0;
    const std::uint8_t character = web_key_character(k.key, ctrl);
    std::uint32_t state = k.modifiers;
    if (key->extended)
        state |= KS_ENHANCED;
    return translate_key(character, key->scancode, web_key_vk(*key, character), state);
}

TEST(CanvasKeymap, KeystrokesGiveThePlatformsKeyCodes) {
    const Keystroke cases[] = {
        {"KeyA", "a", 0, 'a'},
        {"KeyA", "A", KS_SHIFT, 'A'},
        {"KeyA", "a", KS_LEFT_CTRL, 1},
        {"KeyA", "a", KS_LEFT_ALT, 0x1EFF},
        {"Digit1", "!", KS_SHIFT, '!'},
        {"Digit1", "1", KS_LEFT_ALT, 0x78FF},
        {"Escape", "Escape", 0, 27},
        {"Enter", "Enter", 0, 13},
        {"Enter", "Enter", KS_LEFT_CTRL, 10},
        {"Backspace", "Backspace", 0, 8},
        {"Tab", "Tab", KS_SHIFT, 0x0FFF},
        {"Space", " ", 0, ' '},
        {"F1", "F1", 0, 0x3BFF},
        {"F1", "F1", KS_SHIFT, 0x54FF},
        {"F12", "F12", 0, 0x86FF},
        {"ArrowUp", "ArrowUp", 0, 0x48FF},
        {"ArrowLeft", "ArrowLeft", KS_LEFT_CTRL, 0x73FF},
        {"Delete", "Delete", 0, 0x53FF},
        {"Home", "Home", 0, 0x47FF},
        {"Numpad7", "7", 0, '7'},        // Num Lock on
        {"Numpad7", "Home", 0, 0x47FF},  // Num Lock off
        {"NumpadEnter", "Enter", 0, 13},
        {"NumpadDivide", "/", 0, '/'},
        {"Minus", "-", 0, '-'},
        {"Quote", "\xC3\xA4", 0, 0x84},    // a layout's ä, code page 437's 0x84
        {"KeyQ", "\xE2\x82\xAC", 0, '?'},  // € has no place in code page 437
        {"ShiftLeft", "Shift", KS_SHIFT, -1},
    };
    for (const Keystroke& k : cases) {
        EXPECT_EQ(key_code(k), k.expected) << k.code << " / " << k.key << " / " << k.modifiers;
    }
}

TEST(CanvasKeymap, PositionsMapToSetOneScancodes) {
    struct Position {
        const char* code;
        std::uint8_t scancode;
        bool extended;
    };
    const Position cases[] = {
        {"Escape", 0x01, false},  {"KeyQ", 0x10, false},          {"KeyA", 0x1E, false},
        {"KeyZ", 0x2C, false},    {"ShiftRight", 0x36, false},    {"ControlRight", 0x1D, true},
        {"AltRight", 0x38, true}, {"NumpadEnter", 0x1C, true},    {"Numpad5", 0x4C, false},
        {"F11", 0x57, false},     {"IntlBackslash", 0x56, false}, {"MetaLeft", 0x5B, true},
    };
    for (const Position& p : cases) {
        const WebKey* key = web_key(p.code);
        ASSERT_NE(key, nullptr) << p.code;
        EXPECT_EQ(key->scancode, p.scancode) << p.code;
        EXPECT_EQ(key->extended, p.extended) << p.code;
    }
    // Every position with a virtual key the key-down table knows reads back as that scancode
    // (the generic Shift, Ctrl and Alt keys are the left ones).
    for (const char* code : {"KeyA", "Digit5", "F3", "Space", "Backquote", "ShiftLeft"}) {
        const WebKey* key = web_key(code);
        EXPECT_EQ(vk_to_scancode(key->vk), key->scancode) << code;
    }
}

TEST(CanvasKeymap, UnknownPositionsAndTextsAreRefused) {
    for (const char* code : {"", "Fn", "KeyAA", "AudioVolumeUp", "keya"}) {
        EXPECT_EQ(web_key(code), nullptr) << code;
    }
    EXPECT_EQ(web_key(nullptr), nullptr);
    for (const char* text : {"", "Dead", "ab", "\xC3", "\xC3\xA4x", "\x80", "Unidentified"}) {
        EXPECT_EQ(web_key_character(text, false), 0) << text;
    }
    EXPECT_EQ(web_key_character(nullptr, false), 0);
    EXPECT_EQ(web_key_character("1", true), 0);  // Ctrl with a digit types nothing
}

}  // namespace
}  // namespace zn::web
