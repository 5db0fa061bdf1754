// The named scancodes and key codes of the public header agree with the tables the drivers
// translate keys through.
#include <gtest/gtest.h>

#include "input/key_queue.h"
#include "input/translate_key.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

// Each named scancode must be what vk_to_scancode gives for its virtual key; letters and digits
// use the upper-case character as their virtual key.
TEST(KeyNames, ScancodesMatchTheVirtualKeyTable) {
    const struct {
        std::int32_t scancode, vk;
    } cases[] = {
        {SCANCODE_ESCAPE, 27},    {SCANCODE_1, '1'},      {SCANCODE_0, '0'},
        {SCANCODE_BACKSPACE, 8},  {SCANCODE_TAB, 9},      {SCANCODE_ENTER, 13},
        {SCANCODE_CTRL, 17},      {SCANCODE_ALT, 18},     {SCANCODE_LEFT_SHIFT, 16},
        {SCANCODE_SPACE, 32},     {SCANCODE_F1, 112},     {SCANCODE_F10, 121},
        {SCANCODE_F11, 122},      {SCANCODE_F12, 123},    {SCANCODE_HOME, 36},
        {SCANCODE_UP, 38},        {SCANCODE_PAGE_UP, 33}, {SCANCODE_LEFT, 37},
        {SCANCODE_RIGHT, 39},     {SCANCODE_END, 35},     {SCANCODE_DOWN, 40},
        {SCANCODE_PAGE_DOWN, 34}, {SCANCODE_INSERT, 45},  {SCANCODE_DELETE, 46},
        {SCANCODE_Q, 'Q'},        {SCANCODE_W, 'W'},      {SCANCODE_E, 'E'},
        {SCANCODE_R, 'R'},        {SCANCODE_T, 'T'},      {SCANCODE_Y, 'Y'},
        {SCANCODE_U, 'U'},        {SCANCODE_I, 'I'},      {SCANCODE_O, 'O'},
        {SCANCODE_P, 'P'},        {SCANCODE_A, 'A'},      {SCANCODE_S, 'S'},
        {SCANCODE_D, 'D'},        {SCANCODE_F, 'F'},      {SCANCODE_G, 'G'},
        {SCANCODE_H, 'H'},        {SCANCODE_J, 'J'},      {SCANCODE_K, 'K'},
        {SCANCODE_L, 'L'},        {SCANCODE_Z, 'Z'},      {SCANCODE_X, 'X'},
        {SCANCODE_C, 'C'},        {SCANCODE_V, 'V'},      {SCANCODE_B, 'B'},
        {SCANCODE_N, 'N'},        {SCANCODE_M, 'M'},
    };
    for (const auto& c : cases) {
        // The virtual key is streamed into the message so that a failure names the entry that
        // broke.
        EXPECT_EQ(vk_to_scancode(c.vk), c.scancode) << "virtual key " << c.vk;
    }
    // Virtual key 16 is already matched to the left Shift above, so the right Shift cannot be
    // found through the table and is checked by its value alone.
    EXPECT_EQ(SCANCODE_RIGHT_SHIFT, 54);  // the second Shift shares its virtual key
}

// Each KEY_ constant must equal what translate_key returns for the keystroke that produces it.
TEST(KeyNames, KeyCodesMatchTheTranslation) {
    const struct {
        std::int32_t code;
        // 0 when the keystroke types no character, as for the cursor keys and F1.
        std::uint8_t character;
        std::uint16_t scancode, vk;
        // Modifier flags; the cursor keys carry KS_ENHANCED so they are translated as gray keys.
        std::uint32_t state;
    } cases[] = {
        {KEY_UP, 0, SCANCODE_UP, 38, KS_ENHANCED},
        {KEY_DOWN, 0, SCANCODE_DOWN, 40, KS_ENHANCED},
        {KEY_LEFT, 0, SCANCODE_LEFT, 37, KS_ENHANCED},
        {KEY_RIGHT, 0, SCANCODE_RIGHT, 39, KS_ENHANCED},
        {KEY_F1, 0, SCANCODE_F1, 112, 0},
        {KEY_ESCAPE, 27, SCANCODE_ESCAPE, 27, 0},
        {KEY_ENTER, 13, SCANCODE_ENTER, 13, 0},
        {KEY_BACKSPACE, 8, SCANCODE_BACKSPACE, 8, 0},
        {KEY_TAB, 9, SCANCODE_TAB, 9, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translate_key(c.character, c.scancode, c.vk, c.state), c.code)
            << "scancode " << c.scancode;
    }
}

}  // namespace
}  // namespace zn
