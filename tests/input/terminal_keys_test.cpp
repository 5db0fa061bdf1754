// Terminal input decoding: what each byte sequence of xterm-like and Linux consoles turns
// into once translated, how much of the input it takes, and waiting for the rest of one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/terminal_keys.h"
#include "input/translate_key.h"

namespace zn {
namespace {

struct Decoded {
    std::size_t used;
    std::int32_t code;  // translate_key of the keystroke; -1 names no key
    std::uint16_t scancode;
};

Decoded decode(const std::string& bytes, bool complete = true) {
    TerminalKey key{};
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t used = terminal_decode(p, bytes.size(), complete, &key);
    return {used, translate_key(key.character, key.scancode, key.vk, key.state), key.scancode};
}

struct Case {
    const char* bytes;
    std::int32_t code;
};

TEST(TerminalKeys, WholeSequences) {
    const Case cases[] = {
        {"a", 'a'},
        {"Z", 'Z'},
        {"~", '~'},
        {" ", ' '},
        {"\r", 13},
        {"\n", 10},  // Ctrl+Enter
        {"\t", 9},
        {"\x7f", 8},  // Backspace
        {"\x08", 8},
        {"\x01", 1},  // Ctrl+A
        {"\x1b", 27},
        {"\x1b[A", 0x48FF},
        {"\x1b[B", 0x50FF},
        {"\x1b[C", 0x4DFF},
        {"\x1b[D", 0x4BFF},
        {"\x1bOA", 0x48FF},  // application cursor mode
        {"\x1b[H", 0x47FF},
        {"\x1b[F", 0x4FFF},
        {"\x1b[1~", 0x47FF},
        {"\x1b[4~", 0x4FFF},
        {"\x1b[2~", 0x52FF},
        {"\x1b[3~", 0x53FF},
        {"\x1b[5~", 0x49FF},
        {"\x1b[6~", 0x51FF},
        {"\x1b[1;5A", 0x8DFF},   // Ctrl+Up
        {"\x1b[1;3D", 0x9BFF},   // Alt+Left
        {"\x1b[3;5~", 0x93FF},   // Ctrl+Delete
        {"\x1bOP", 0x3BFF},      // F1
        {"\x1bOS", 0x3EFF},      // F4
        {"\x1b[1;2P", 0x54FF},   // Shift+F1
        {"\x1b[15~", 0x3FFF},    // F5
        {"\x1b[17~", 0x40FF},    // F6
        {"\x1b[21~", 0x44FF},    // F10
        {"\x1b[23~", 0x85FF},    // F11
        {"\x1b[24~", 0x86FF},    // F12
        {"\x1b[24;5~", 0x8AFF},  // Ctrl+F12
        {"\x1b[[A", 0x3BFF},     // the Linux console's F1
        {"\x1b[[E", 0x3FFF},
        {"\x1b[Z", 0x0FFF},  // Shift+Tab
        {"\x1b[E", 0x4CFF},  // keypad 5
        {"\x1bOM", 13},      // keypad Enter
        {"\x1bx", 0x2DFF},   // Alt+x
        {"\x1b"
         "7",
         0x7EFF},               // Alt+7
        {"\x1b-", 0x82FF},      // Alt+minus
        {"\xc3\xa9", 130},      // é in code page 437
        {"\xe2\x96\x91", 176},  // light shade
        {"\xe2\x82\xac", -1},   // the euro sign has no code page 437 character
        {"\x1b[200~", -1},      // bracketed paste marker: no key
        {"\x1b[I", -1},         // focus report: no key
    };
    for (const Case& c : cases) {
        const std::string bytes = c.bytes;
        const Decoded d = decode(bytes);
        EXPECT_EQ(d.used, bytes.size()) << "bytes of " << testing::PrintToString(bytes);
        EXPECT_EQ(d.code, c.code) << "code of " << testing::PrintToString(bytes);
    }
}

TEST(TerminalKeys, ScancodesForTheHeldKey) {
    EXPECT_EQ(decode("\x1b").scancode, 1);
    EXPECT_EQ(decode("q").scancode, 16);
    EXPECT_EQ(decode("Q").scancode, 16);
    EXPECT_EQ(decode("!").scancode, 2);
    EXPECT_EQ(decode(" ").scancode, 57);
    EXPECT_EQ(decode("\x1b[A").scancode, 0x48);
    EXPECT_EQ(decode("\x03").scancode, 46);  // Ctrl+C on the C key
}

TEST(TerminalKeys, IncompleteSequencesWaitUnlessComplete) {
    const char* starts[] = {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\xc3", "\xe2\x96"};
    for (const char* s : starts) {
        EXPECT_EQ(decode(s, false).used, 0u) << testing::PrintToString(std::string(s));
    }
    // Once nothing more comes, the bytes count as they are: a lone ESC is Escape, ESC [
    // is Alt+[, a cut UTF-8 character is dropped.
    EXPECT_EQ(decode("\x1b", true).code, 27);
    EXPECT_EQ(decode("\x1b[", true).code, 0x1AFF);
    EXPECT_EQ(decode("\xc3", true).code, -1);
    EXPECT_EQ(decode("\xc3", true).used, 1u);
}

TEST(TerminalKeys, KeysOneAfterAnother) {
    const std::string input = "a\x1b[Ab\x1b\x1b[1;5Cz\xc3\xbc";
    std::vector<std::int32_t> codes;
    std::size_t at = 0;
    while (at < input.size()) {
        const Decoded d = decode(input.substr(at), false);
        ASSERT_GT(d.used, 0u);
        codes.push_back(d.code);
        at += d.used;
    }
    EXPECT_EQ(codes, (std::vector<std::int32_t>{'a', 0x48FF, 'b', 27, 0x74FF, 'z', 129}));
}

TEST(TerminalKeys, BrokenBytesAreSkipped) {
    EXPECT_EQ(decode("\x80").used, 1u);  // a stray continuation byte
    EXPECT_EQ(decode("\x80").code, -1);
    EXPECT_EQ(decode("\xff").used, 1u);
    EXPECT_EQ(decode("\xc3"
                     "a")
                  .used,
              1u);                             // a lead byte without its continuation
    EXPECT_EQ(decode("\x1b[1\x01").used, 3u);  // a control byte ends a sequence early
}

TEST(Cp437, CharactersOfTheUpperHalf) {
    EXPECT_EQ(cp437_from_unicode(U'A'), 'A');
    EXPECT_EQ(cp437_from_unicode(0x00C7), 0x80);  // Ç
    EXPECT_EQ(cp437_from_unicode(0x00A0), 0xFF);  // no-break space
    EXPECT_EQ(cp437_from_unicode(0x2588), 0xDB);  // full block
    EXPECT_EQ(cp437_from_unicode(0x03C0), 0xE3);  // π
    EXPECT_EQ(cp437_from_unicode(0x20AC), 0);
}

}  // namespace
}  // namespace zn
