// The terminal as a key source while no graphics mode is open: raw mode for as long as the
// program runs (terminal_tty_posix.cpp restores it), non-blocking reads, keys held briefly.
#include "input/console_platform.h"
#include "input/terminal_keys.h"
#include "input/terminal_tty.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

// The rest of an escape sequence comes in the same write; a lone ESC waits this long.
constexpr int SEQUENCE_WAIT_MS = 20;

void deliver(const TerminalKey& key) {
    if (key.character == 0 && key.scancode == 0)
        return;  // a sequence naming no key
    console_key_record(ConsoleKeyRecord{
        .key_down = true,
        .repeat_count = 1,
        .character = key.character,
        .scancode = key.scancode,
        .vk = key.vk,
        .state = key.state,
    });
    // A terminal reports presses only: the key counts as held for a moment.
    console_note_press(key.scancode, key.state);
}

}  // namespace

void console_poll() {
    if (tty_input_begin())
        tty_read_keys(deliver, SEQUENCE_WAIT_MS);
}

bool console_platform_key_down(std::int32_t scancode) {
    console_poll();
    return console_recently_pressed(scancode);
}

}  // namespace zn
