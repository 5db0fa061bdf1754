// The process's terminal on POSIX: raw mode for as long as the program runs, the screen a
// display took, both given back at exit and on signals; non-blocking key reads.
#include "input/terminal_tty.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace zn {

namespace {

// Signals after which the terminal must not stay raw. SIGTSTP stops the process and
// SIGCONT takes the terminal again; the others end it.
constexpr int RESTORING_SIGNALS[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP, SIGABRT,
                                     SIGSEGV, SIGBUS,  SIGFPE,  SIGILL, SIGTSTP};

// Flags and texts the signal handlers read and write, on whichever thread a signal lands:
// lock-free atomics, which are safe in a handler.
template <typename T>
using SignalShared = std::atomic<T>;
static_assert(SignalShared<int>::is_always_lock_free &&
              SignalShared<const char*>::is_always_lock_free);

termios g_saved{};
termios g_raw_settings{};
SignalShared<int> g_raw{0};
bool g_input_started = false;
bool g_reading = false;  // stdin is a terminal we own
bool g_guarded = false;

// The screen a display took.
SignalShared<const char*> g_enter_text{nullptr};
SignalShared<const char*> g_leave_text{nullptr};
SignalShared<int> g_screen_taken{0};
SignalShared<int> g_enter_count{0};

std::uint8_t g_pending[64];
std::size_t g_pending_count = 0;
bool g_pending_stale = false;  // an unfinished sequence already waited one call

bool is_foreground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// The rest run inside signal handlers too: only async-signal-safe calls.
void write_text(const char* text) {
    if (text == nullptr)
        return;
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void restore_terminal() {
    if (g_screen_taken.exchange(0) != 0)
        write_text(g_leave_text);
    if (g_raw == 0)
        return;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_raw = 0;
}

void enter_raw() {
    if (g_reading && is_foreground() && tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_settings) == 0)
        g_raw = 1;
}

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
    if (g_enter_text.load() != nullptr && g_screen_taken.load() == 0) {
        write_text(g_enter_text);
        g_screen_taken = 1;
        g_enter_count.fetch_add(1);
    }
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

void read_available() {
    while (g_pending_count < sizeof g_pending) {
        const ssize_t n =
            read(STDIN_FILENO, g_pending + g_pending_count, sizeof g_pending - g_pending_count);
        if (n > 0) {
            g_pending_count += static_cast<std::size_t>(n);
            g_pending_stale = false;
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

}  // namespace

void tty_guard_install() {
    if (g_guarded)
        return;
    g_guarded = true;
    std::atexit(restore_at_exit);
    for (int signal_number : RESTORING_SIGNALS) {
        install_if_default(signal_number, on_restoring_signal);
    }
    install_if_default(SIGCONT, on_continue);
}

// Nothing is read unless stdin is a terminal in the foreground: a redirected stdin is
// the program's data, and a background process may not change the terminal.
bool tty_input_begin() {
    if (g_input_started)
        return g_reading && g_raw != 0;
    g_input_started = true;
    if (!isatty(STDIN_FILENO) || !is_foreground())
        return false;
    if (tcgetattr(STDIN_FILENO, &g_saved) != 0)
        return false;
    g_raw_settings = g_saved;
    // Keys one by one without echo; Enter as CR like a console; Ctrl+C still interrupts.
    g_raw_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    g_raw_settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    g_raw_settings.c_cc[VMIN] = 0;
    g_raw_settings.c_cc[VTIME] = 0;
    tty_guard_install();
    g_reading = true;
    enter_raw();
    g_reading = g_raw != 0;
    return g_reading;
}

void tty_screen_take(const char* enter, const char* leave) {
    tty_guard_install();
    g_leave_text = leave;
    g_enter_text = enter;
    write_text(enter);
    g_screen_taken = 1;
}

void tty_screen_release() {
    // Taken first, so a signal arriving meanwhile cannot write the leave text twice.
    g_enter_text = nullptr;
    if (g_screen_taken.exchange(0) != 0)
        write_text(g_leave_text);
    g_leave_text = nullptr;
}

std::int32_t tty_screen_enter_count() {
    return g_enter_count;
}

void tty_read_keys(void (*deliver)(const TerminalKey& key), int wait_ms) {
    if (!g_reading || g_raw == 0)
        return;        // not ours, or handed back while stopped
    read_available();  // new bytes clear the staleness
    bool complete = g_pending_stale;
    while (g_pending_count > 0) {
        TerminalKey key{};
        const std::size_t used = terminal_decode(g_pending, g_pending_count, complete, &key);
        if (used == 0) {
            if (wait_ms <= 0) {
                g_pending_stale = true;  // taken as it stands next time unless more comes
                return;
            }
            // The start of a sequence: wait briefly for its rest, then take what is there.
            if (wait_readable(wait_ms))
                read_available();
            complete = true;
            continue;
        }
        deliver(key);
        std::memmove(g_pending, g_pending + used, g_pending_count - used);
        g_pending_count -= used;
        complete = false;
    }
    g_pending_stale = false;
}

bool tty_screen_write(const char* bytes, std::size_t count) {
    while (count > 0) {
        if (g_screen_taken == 0)
            return true;
        const ssize_t n = write(STDOUT_FILENO, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Someone made the terminal non-blocking: wait until it takes more.
            pollfd fd{STDOUT_FILENO, POLLOUT, 0};
            if (poll(&fd, 1, -1) < 0 && errno != EINTR)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace zn
