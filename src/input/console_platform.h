// The meeting point of the console key queue and the platform's console: what the
// platform provides (console_<os>.cpp) and the shared handling it feeds its input into.
#pragma once

#include <cstdint>

namespace zn {

// Provided by the platform ----------------------------------------------------------------

// Moves every pending console keystroke into the console key queue.
void console_poll();

// True while the key with this PC scancode is held, as far as the console can tell.
bool console_platform_key_down(std::int32_t scancode);

// Shared, platform-neutral ----------------------------------------------------------------

void console_key_post(std::int32_t code);

// One key record as the Windows console reports it.
struct ConsoleKeyRecord {
    bool key_down;
    std::uint16_t repeat_count;
    std::uint8_t character;
    std::uint16_t scancode;
    std::uint16_t vk;
    std::uint32_t state;  // KS_* bits
};

// Translates a key record and posts its code, composing Alt + keypad digit characters.
void console_key_record(const ConsoleKeyRecord& record);

// A key whose press arrived a moment ago (about 150 ms, or until the next press) counts as
// held: a terminal reports no releases, and some consoles (a pseudo-console, Wine's terminal
// console) have no key state to ask. Modifier bits in `state` count their keys too.
void console_note_press(std::uint16_t scancode, std::uint32_t state);
bool console_recently_pressed(std::int32_t scancode);

// The console's control events: close (2), log-off (5) and shut-down (6) post
// KEY_CLOSE_WINDOW and answer 1 (handled); every other event answers 0.
std::int32_t console_ctrl_event(std::uint32_t event);

}  // namespace zn
