// Console key input: the 512-slot queue and its flag, key records with Alt + keypad
// composition and repeat counts, the close events, and the console key operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/console_input.h"
#include "input/console_platform.h"
#include "input/translate_key.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

constexpr std::uint32_t ALT = KS_LEFT_ALT;

std::string take_string(String* s) {
    std::string text(s->data, static_cast<std::size_t>(s->length));
    string_release(s);
    return text;
}

class ConsoleKeys : public ::testing::Test {
protected:
    void SetUp() override { drain(); }
    void TearDown() override { drain(); }

    static void drain() {
        ASSERT_EQ(screen_mode(), nullptr);
        while (console_key_read() != -1) {
        }
        console_key_hit_take();
        // Finish any composition an earlier test left open: a key-up without Alt.
        console_key_record({false, 1, 0, 0x38, 0x12, 0});
        while (console_key_read() != -1) {
        }
        console_key_hit_take();
    }
    static std::vector<std::int32_t> read_all() {
        std::vector<std::int32_t> codes;
        for (std::int32_t c; (c = console_key_read()) != -1;)
            codes.push_back(c);
        return codes;
    }
    // A key pressed and released.
    static void press(std::uint8_t character, std::uint16_t scancode, std::uint16_t vk,
                      std::uint32_t state) {
        console_key_record({true, 1, character, scancode, vk, state});
        console_key_record({false, 1, character, scancode, vk, state});
    }
};

TEST_F(ConsoleKeys, QueueKeepsTheNewest511) {
    for (std::int32_t code = 1; code <= 512; ++code)
        console_key_post(code);
    EXPECT_EQ(console_key_hit_take(), 1);
    EXPECT_EQ(console_key_hit_take(), 0);
    const std::vector<std::int32_t> codes = read_all();
    ASSERT_EQ(codes.size(), 511u);
    EXPECT_EQ(codes.front(), 2);
    EXPECT_EQ(codes.back(), 512);
}

TEST_F(ConsoleKeys, PeekLeavesReadTakesAndClearsTheFlag) {
    EXPECT_EQ(console_key_peek(), -1);
    EXPECT_EQ(console_key_pending(), 0);
    console_key_post(0);  // a typed character 0 is a key like any other
    EXPECT_EQ(console_key_pending(), 1);
    EXPECT_EQ(console_key_peek(), 0);
    EXPECT_EQ(console_key_queue().key_hit, 1);
    EXPECT_EQ(console_key_read(), 0);
    EXPECT_EQ(console_key_queue().key_hit, 0);
    EXPECT_EQ(console_key_read(), -1);
}

TEST_F(ConsoleKeys, KeyStrings) {
    console_key_post(0x48FF);
    console_key_post('z');
    console_key_post(0);
    EXPECT_EQ(take_string(console_key_string()), std::string("\xFF"
                                                             "H",
                                                             2));
    EXPECT_EQ(take_string(console_key_string()), "z");
    EXPECT_EQ(take_string(console_key_string()), std::string(1, '\0'));
    EXPECT_EQ(take_string(console_key_string()), "");
    // Without a mode the public operations are the console's.
    console_key_post(KEY_CLOSE_WINDOW);
    EXPECT_EQ(take_string(key_string()), std::string("\xFF"
                                                     "k",
                                                     2));
}

TEST_F(ConsoleKeys, WaitReturnsAQueuedKeyAtOnce) {
    console_key_post(0x3BFF);
    EXPECT_EQ(console_key_wait(), 0x3BFF);
    console_key_post('w');
    EXPECT_EQ(key_wait(), 'w');
}

TEST_F(ConsoleKeys, AltAndKeypadDigitsComposeOneCharacter) {
    // Alt held, keypad 6, keypad 5, Alt released: 'A' and nothing for the digits.
    console_key_record({true, 1, 0, 0x38, 0x12, ALT});  // Alt down
    press(0, 0x4D, 0x66, ALT);
    press(0, 0x4C, 0x65, ALT);
    EXPECT_EQ(console_key_peek(), -1);
    console_key_record({false, 1, 0, 0x38, 0x12, 0});  // Alt up
    EXPECT_EQ(read_all(), std::vector<std::int32_t>{65});
}

TEST_F(ConsoleKeys, ComposedValuesKeepTheirLowByte) {
    // Alt+3, 2, 1: 321 mod 256 = 65. Endless digits stay in range and stay nonzero.
    for (std::uint16_t vk : {0x63, 0x62, 0x61})
        press(0, 0x50, vk, ALT);
    console_key_record({false, 1, 0, 0x38, 0x12, 0});
    EXPECT_EQ(read_all(), std::vector<std::int32_t>{65});
    for (int i = 0; i < 40; ++i)
        press(0, 0x47, 0x67, ALT);  // 7777…7
    console_key_record({false, 1, 0, 0x38, 0x12, 0});
    EXPECT_EQ(read_all(), std::vector<std::int32_t>{0x71});  // 77…7 (40 digits) mod 256
}

TEST_F(ConsoleKeys, ANonDigitKeyEndsAComposition) {
    press(0, 0x4F, 0x61, ALT);  // Alt+keypad 1
    press('q', 0x10, 'Q', 0);   // a plain key: posted, and the composition is dropped
    console_key_record({false, 1, 0, 0x38, 0x12, 0});
    EXPECT_EQ(read_all(), std::vector<std::int32_t>{'q'});
}

TEST_F(ConsoleKeys, RepeatCountsPostOnceAndZeroNever) {
    console_key_record({true, 3, 'r', 0x13, 'R', 0});
    console_key_record({true, 0, 's', 0x1F, 'S', 0});
    console_key_record({false, 1, 'r', 0x13, 'R', 0});
    console_key_record({true, 1, 0, 0x48, 0x26, KS_ENHANCED});  // Up
    console_key_record({true, 1, 0, 0x2A, 0x10, KS_SHIFT});     // a lone Shift: no code
    EXPECT_EQ(read_all(), (std::vector<std::int32_t>{'r', 0x48FF}));
}

TEST_F(ConsoleKeys, CloseLogOffAndShutDownPostTheCloseCode) {
    for (std::uint32_t event : {2u, 5u, 6u}) {
        EXPECT_EQ(console_ctrl_event(event), 1) << event;
        EXPECT_EQ(console_key_read(), KEY_CLOSE_WINDOW) << event;
    }
    for (std::uint32_t event : {0u, 1u, 3u, 4u, 7u}) {  // Ctrl+C, Ctrl+Break and others
        EXPECT_EQ(console_ctrl_event(event), 0) << event;
        EXPECT_EQ(console_key_read(), -1) << event;
    }
}

TEST_F(ConsoleKeys, KeyDownOutsideTheScancodeRangeIsUp) {
    EXPECT_EQ(console_key_is_down(-1), 0);
    EXPECT_EQ(console_key_is_down(128), 0);
    EXPECT_EQ(key_is_down(1000), 0);
}

}  // namespace
}  // namespace zn
