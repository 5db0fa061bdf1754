// The process's terminal, shared by the console input and the terminal display driver: raw
// keyboard mode, the bytes that give the screen back, and both restored at exit and on the
// signals that end or stop the process.
#pragma once

#include <cstdint>

#include "input/terminal_keys.h"

namespace zn {

// Raw mode on stdin when it is a terminal in the foreground, taken once per process (later
// calls only report); also installs the guard below. True while keys can be read.
bool tty_input_begin();

// The restoring handlers (exit, SIGINT, SIGTERM, SIGHUP, fatal signals, SIGTSTP/SIGCONT),
// installed once; a signal someone else already handles is left to them.
void tty_guard_install();

// A screen taken over by a display: `enter` is written again when the process continues
// after a stop, `leave` whenever the terminal is given back (a signal, exit, or
// tty_screen_release). Both must stay valid until released; enter_count is how often enter
// has been written since, so the display knows to draw everything again.
void tty_screen_take(const char* enter, const char* leave);
void tty_screen_release();
std::int32_t tty_screen_enter_count();

// Reads the pending keystrokes and hands each to deliver. A sequence begun but not finished
// waits up to wait_ms here for its rest; with 0 it waits until the next call instead, and is
// taken as it stands if nothing more came by then (a lone ESC is the Escape key).
void tty_read_keys(void (*deliver)(const TerminalKey& key), int wait_ms);

// Writes all of bytes to the taken screen, retrying after interruptions; nothing once the
// screen has been given back (exit gives it back before the display closes). False when the
// terminal failed (closed, hung up).
bool tty_screen_write(const char* bytes, std::size_t count);

}  // namespace zn
