// The terminal as a key source while no graphics mode is open: raw mode for as long as the
// program runs (restored at exit and on signals), non-blocking reads, keys held briefly.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "input/console_platform.h"
#include "input/terminal_keys.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

// The rest of an escape sequence comes in the same write; a lone ESC waits this long.
constexpr int SEQUENCE_WAIT_MS = 20;

// Signals after which the terminal must not stay raw. SIGTSTP stops the process and
// SIGCONT brings raw mode back; the others end it.
constexpr int RESTORING_SIGNALS[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP, SIGABRT,
                                     SIGSEGV, SIGBUS,  SIGFPE,  SIGILL, SIGTSTP};

termios g_saved{};
termios g_raw_settings{};
volatile std::sig_atomic_t g_raw = 0;
bool g_started = false;
bool g_reading = false;  // stdin is a terminal we own

std::uint8_t g_pending[64];
std::size_t g_pending_count = 0;

bool is_foreground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Both run inside signal handlers: only async-signal-safe calls.
void restore_terminal() {
    if (g_raw == 0)
        return;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_raw = 0;
}

void enter_raw() {
    if (is_foreground() && tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_settings) == 0)
        g_raw = 1;
}

void on_continue(int);
void on_restoring_signal(int signal_number);

void set_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void on_restoring_signal(int signal_number) {
    const int saved_errno = errno;
    restore_terminal();
    // Let the signal do what it would have done; raise() takes effect when this returns.
    set_handler(signal_number, SIG_DFL);
    raise(signal_number);
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    enter_raw();
    set_handler(SIGTSTP, on_restoring_signal);
    errno = saved_errno;
}

// Handlers go only where nothing else has claimed the signal (an ignored SIGHUP under
// nohup stays ignored; a sanitizer's SIGSEGV handler stays in place).
void install_if_default(int signal_number, void (*handler)(int)) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) != 0)
        return;
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL)
        return;
    set_handler(signal_number, handler);
}

void restore_at_exit() {
    restore_terminal();
}

// Nothing is read unless stdin is a terminal in the foreground: a redirected stdin is
// the program's data, and a background process may not change the terminal.
void start_terminal() {
    g_started = true;
    if (!isatty(STDIN_FILENO) || !is_foreground())
        return;
    if (tcgetattr(STDIN_FILENO, &g_saved) != 0)
        return;
    g_raw_settings = g_saved;
    // Keys one by one without echo; Enter as CR like a console; Ctrl+C still interrupts.
    g_raw_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    g_raw_settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    g_raw_settings.c_cc[VMIN] = 0;
    g_raw_settings.c_cc[VTIME] = 0;
    std::atexit(restore_at_exit);
    for (int signal_number : RESTORING_SIGNALS) {
        install_if_default(signal_number, on_restoring_signal);
    }
    install_if_default(SIGCONT, on_continue);
    enter_raw();
    g_reading = g_raw != 0;
}

void read_available() {
    while (g_pending_count < sizeof g_pending) {
        const ssize_t n =
            read(STDIN_FILENO, g_pending + g_pending_count, sizeof g_pending - g_pending_count);
        if (n > 0) {
            g_pending_count += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            g_reading = false;  // the terminal has gone
        return;
    }
}

bool wait_readable(int ms) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, ms) > 0;
}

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

void decode_pending() {
    bool complete = false;
    while (g_pending_count > 0) {
        TerminalKey key{};
        const std::size_t used = terminal_decode(g_pending, g_pending_count, complete, &key);
        if (used == 0) {
            // The start of a sequence: wait briefly for its rest, then take what is there.
            if (wait_readable(SEQUENCE_WAIT_MS))
                read_available();
            complete = true;
            continue;
        }
        deliver(key);
        std::memmove(g_pending, g_pending + used, g_pending_count - used);
        g_pending_count -= used;
        complete = false;
    }
}

}  // namespace

void console_poll() {
    if (!g_started)
        start_terminal();
    if (!g_reading || g_raw == 0)
        return;  // not ours, or handed back while stopped
    read_available();
    decode_pending();
}

bool console_platform_key_down(std::int32_t scancode) {
    console_poll();
    return console_recently_pressed(scancode);
}

}  // namespace zn
