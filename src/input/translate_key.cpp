// Key translation: the enhanced (gray) keys and the main keys by scancode, with the PC
// keyboard's extended codes for each modifier, and the keystroke-to-key-code rule.
#include "input/translate_key.h"

#include <array>
#include <cctype>

#include "runtime/os.h"

namespace zn {

namespace {

// Values of 256 and above are extended codes (x × 256); smaller ones never take part.
struct KeyCodes {
    std::uint16_t plain;
    std::uint16_t shift;
    std::uint16_t ctrl;
    std::uint16_t alt;
};

struct GrayKey {
    std::uint16_t scancode;
    KeyCodes codes;
};

constexpr GrayKey GRAY_KEYS[] = {
    {0x1C, {0x000D, 0x000D, 0x000A, 0xA600}},  // keypad Enter
    {0x35, {0x002F, 0x003F, 0x9500, 0xA400}},  // keypad /
    {0x47, {0x4700, 0x4700, 0x7700, 0x9700}},  // Home
    {0x48, {0x4800, 0x4800, 0x8D00, 0x9800}},  // Up
    {0x49, {0x4900, 0x4900, 0x8400, 0x9900}},  // Page Up
    {0x4B, {0x4B00, 0x4B00, 0x7300, 0x9B00}},  // Left
    {0x4D, {0x4D00, 0x4D00, 0x7400, 0x9D00}},  // Right
    {0x4F, {0x4F00, 0x4F00, 0x7500, 0x9F00}},  // End
    {0x50, {0x5000, 0x5000, 0x9100, 0xA000}},  // Down
    {0x51, {0x5100, 0x5100, 0x7600, 0xA100}},  // Page Down
    {0x52, {0x5200, 0x5200, 0x9200, 0xA200}},  // Insert
    {0x53, {0x5300, 0x5300, 0x9300, 0xA300}},  // Delete
};

constexpr std::uint16_t LAST_MAIN_SCANCODE = 88;

constexpr std::uint16_t ext(int x) {
    return static_cast<std::uint16_t>(x << 8);
}

// The main keys, scancodes 0..88, built from the keyboard's regular blocks.
constexpr std::array<KeyCodes, LAST_MAIN_SCANCODE + 1> build_main_keys() {
    std::array<KeyCodes, LAST_MAIN_SCANCODE + 1> keys{};
    keys[1].alt = ext(0x01);  // Esc
    for (int s = 2; s <= 11; ++s) {
        keys[s].alt = ext(0x78 + s - 2);  // digits 1..9, 0
    }
    keys[3].ctrl = ext(0x03);                         // Ctrl+2: the NUL key
    keys[12].alt = ext(0x82);                         // minus
    keys[13].alt = ext(0x83);                         // equals
    keys[14].alt = ext(0xE0);                         // Backspace
    keys[15] = {0, ext(0x0F), ext(0x94), ext(0x0F)};  // Tab
    // Letters and punctuation: Alt gives the scancode itself.
    for (int s = 16; s <= 53; ++s) {
        const bool no_alt_code = s == 29 || s == 42 || s == 43;  // Ctrl, left Shift, backslash
        if (!no_alt_code) {
            keys[s].alt = ext(s);
        }
    }
    for (int s = 59; s <= 68; ++s) {
        keys[s] = {ext(s), ext(s + 25), ext(s + 35), ext(s + 45)};  // F1..F10
    }
    // The keypad's cursor block: plain is the scancode, Ctrl its own code.
    constexpr int KEYPAD[][2] = {{71, 0x77}, {72, 0x8D}, {73, 0x84}, {75, 0x73}, {77, 0x74},
                                 {79, 0x75}, {80, 0x91}, {81, 0x76}, {82, 0x92}, {83, 0x93}};
    for (const auto& k : KEYPAD) {
        keys[k[0]].plain = ext(k[0]);
        keys[k[0]].ctrl = ext(k[1]);
    }
    keys[76] = {ext(0x4C), 0, ext(0x8F), ext(0x4C)};          // keypad 5
    keys[87] = {ext(0x85), ext(0x87), ext(0x89), ext(0x8B)};  // F11
    keys[88] = {ext(0x86), ext(0x88), ext(0x8A), ext(0x8C)};  // F12
    return keys;
}

constexpr std::array<KeyCodes, LAST_MAIN_SCANCODE + 1> MAIN_KEYS = build_main_keys();

std::uint16_t pick(const KeyCodes& codes, std::uint32_t state, std::uint16_t unmodified) {
    if (state & KS_ALT)
        return codes.alt;
    if (state & KS_CTRL)
        return codes.ctrl;
    if (state & KS_SHIFT)
        return codes.shift;
    return unmodified;
}

std::int32_t as_key_code(std::int32_t v) {
    return v >= 256 ? (v & 0xFF00) + 255 : v;
}

}  // namespace

std::int32_t translate_key(std::uint8_t character, std::uint16_t scancode, std::uint16_t vk,
                           std::uint32_t state) {
    if (character == 0 && (state & KS_ENHANCED)) {
        for (const GrayKey& key : GRAY_KEYS) {
            if (key.scancode != scancode)
                continue;
            const bool modified = (state & (KS_ALT | KS_CTRL | KS_SHIFT)) != 0;
            const std::uint16_t v = pick(key.codes, state, key.codes.plain);
            if (modified && v == 0)
                return -1;
            return as_key_code(v);
        }
        return -1;
    }
    if (scancode <= LAST_MAIN_SCANCODE) {
        // Extended codes only for the key's own character (either case), so a layout that
        // puts another character on the key keeps that character.
        const int ch = os::vk_char(vk);
        const int other = std::isupper(ch)   ? std::tolower(ch)
                          : std::islower(ch) ? std::toupper(ch)
                                             : ch;
        const KeyCodes& codes = MAIN_KEYS[scancode];
        const std::uint16_t v =
            pick(codes, state, character != 0 ? static_cast<std::uint16_t>(ch) : codes.plain);
        if (v >= 256 && (character == ch || character == other))
            return as_key_code(v);
    }
    return character != 0 ? character : -1;
}

}  // namespace zn
