// The terminal driver on a real pseudo-terminal: a child process opens a mode on it, and the
// test reads what reaches the terminal: the screen taken, cells drawn, Escape read as held,
// a resize re-fitted, and the screen and settings given back when the mode closes and after
// a fatal signal.
// A stdout that is no terminal, or an OpenGL request, is refused.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/drivers/terminal/terminal_driver.h"
#include "test_support/pseudo_terminal.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

using test::Clock;
// The variable that carries a child's role; in an ordinary test run it is unset, so
// TerminalDriverChild.Run skips instead of drawing on the real terminal.
constexpr const char* CHILD_ROLE = "ZNGFX_TERMINAL_CHILD";
// What the driver writes on taking the screen: the alternate screen, the cursor hidden and line
// wrapping turned off, matched as one exact string.
constexpr char ENTER[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// The give-back undoes ENTER in reverse order, after ending any open frame and resetting
// attributes; matching it whole means a partial restore fails the tests.
constexpr char LEAVE[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char BLOCK[] = "\xE2\x96\x80";
// Each frame is bracketed by these two markers, so the resize test can cut out one complete frame
// written after the resize.
constexpr char BEGIN_FRAME[] = "\x1b[?2026h";
constexpr char END_FRAME[] = "\x1b[?2026l";
// The child writes this after closing the mode, so the parent can check that LEAVE came before it
// and can stop reading once it arrives.
constexpr char CLOSED[] = "<closed>";

// Runs this same test binary, limited to TerminalDriverChild.Run, with the role in CHILD_ROLE;
// COLORTERM=truecolor makes the cells use the direct-colour sequences the tests look for.
test::ChildCommand child(const char* role) {
    return test::ChildCommand("TerminalDriverChild.Run", CHILD_ROLE, role,
                              {"ZAVEV=terminal", "TERM=xterm-256color", "COLORTERM=truecolor"});
}

// A white square on the 64 × 48 page, shown for a moment.
int open_and_draw() {
    // 48 lines make exactly 24 half-cell rows and 64 pixels fit in 80 columns, so on the 80 × 24
    // terminal the page is shown 1:1.
    if (screen_open_sized(64, 48, 8, 0, 0, 0) != 0)
        return 3;
    // Index 15 is the colour of the square written below; making it white yields the 255;255;255
    // cells the close test expects.
    palette_set(15, 255, 255, 255);
    screen_lock();
    ScreenMode* mode = screen_mode();
    for (std::int32_t y = 20; y < 28; ++y) {
        // Each of rows 20 to 27 gets 16 bytes of index 15 from column 24, and is marked dirty so
        // the unlock presents it.
        std::memset(mode->visible_buffer + y * mode->pitch + 24, 15, 16);
        mode->dirty[y] = 1;
    }
    screen_unlock(-1, -1);
    // Leaves the driver time to write frames before the role goes on.
    sleep_ms(200);
    return 0;
}

int frames_then_close() {
    // The OpenGL request must be refused with -1; any other result ends the child with 4.
    if (terminal::terminal_driver.init("t", 64, 48, 8, 0, SCREEN_OPENGL) != -1)
        return 4;
    if (const int failed = open_and_draw())
        return failed;
    // Closing the mode is what writes LEAVE; CLOSED goes straight to stdout afterwards, so in the
    // output it can only follow LEAVE.
    screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
    (void)!write(STDOUT_FILENO, CLOSED, sizeof CLOSED - 1);
    return 0;
}

int frames_then_signal() {
    if (const int failed = open_and_draw())
        return failed;
    // The child only returns 5 if SIGTERM fails to kill it; the parent requires death by the
    // signal.
    raise(SIGTERM);
    return 5;
}

int until_escape_held() {
    if (const int failed = open_and_draw())
        return failed;
    const auto give_up = Clock::now() + test::PTY_PATIENCE;
    // Key 1 reads as held only once the parent has typed Escape after the first frame; polling
    // every 5 ms gives up with 6 after PTY_PATIENCE.
    while (key_is_down(1) == 0) {
        if (Clock::now() > give_up)
            return 6;
        sleep_ms(5);
    }
    String* key = key_string();
    // The held key must also have produced exactly one character of text.
    const bool one_character = key->length == 1;
    string_release(key);
    return one_character ? 0 : 7;
}

// Escape down, then up once its moment has passed: a key-down and a key-up event.
int escape_events() {
    if (const int failed = until_escape_held())
        return failed;
    const auto give_up = Clock::now() + test::PTY_PATIENCE;
    while (key_is_down(1) != 0) {
        if (Clock::now() > give_up)
            return 9;
        sleep_ms(5);
    }
    std::vector<ScreenEvent> events;
    screen_lock();
    ScreenMode* mode = screen_mode();
    // Drains the event ring under the lock, from head to tail modulo EVENT_RING_SLOTS; events are
    // copied out by bytes and advancing the head consumes them.
    for (; mode->event_head != mode->event_tail;
         mode->event_head = (mode->event_head + 1) % EVENT_RING_SLOTS) {
        ScreenEvent ev{};
        std::memcpy(&ev, mode->events + mode->event_head * sizeof(ScreenEvent), sizeof ev);
        events.push_back(ev);
    }
    screen_unlock(-1, -1);
    // Exactly two events are expected, key 1 down and then key 1 up; 10 and 11 tell a wrong count
    // from wrong contents.
    if (events.size() != 2)
        return 10;
    return events[0].kind == EV_KEY_DOWN && events[0].values[0] == 1 &&
                   events[1].kind == EV_KEY_UP && events[1].values[0] == 1
               ? 0
               : 11;
}

int refused_without_a_terminal() {
    // Run with stdout on a pipe, so init must return -1 for the child to exit with 0.
    return terminal::terminal_driver.init("t", 64, 48, 8, 0, 0) == -1 ? 0 : 8;
}

TEST(TerminalDriverChild, Run) {
    const char* role = std::getenv(CHILD_ROLE);
    if (role == nullptr)
        GTEST_SKIP() << "runs only as the child of a terminal driver test";
    const std::string r = role;
    // The role's result becomes the child's exit status; an unknown role exits with 99.
    std::exit(r == "close"    ? frames_then_close()
              : r == "signal" ? frames_then_signal()
              : r == "escape" ? escape_events()
              : r == "pipe"   ? refused_without_a_terminal()
                              : 99);
}

// Reads the child's output until it ends; its wait status.
int run_reading(const test::PseudoTerminal& pty, pid_t pid, std::string& out,
                const char* type_after_first_frame = nullptr) {
    // Reads in 20 ms slices for up to twice the patience; the key text is typed once, only after
    // the first drawn cell shows the mode is open.
    const auto give_up = Clock::now() + 2 * test::PTY_PATIENCE;
    int status = 0;
    bool typed = false;
    while (Clock::now() < give_up) {
        if (!pty.read_output(out, 20))
            break;
        if (type_after_first_frame != nullptr && !typed && out.find(BLOCK) != std::string::npos) {
            typed = pty.type(type_after_first_frame);
        }
        // After the child exits, the remaining output is drained until CLOSED appears, a read
        // fails or 16 MiB (1 << 24) have been collected.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            while (pty.read_output(out, 50) && out.size() < (1u << 24)) {
                if (out.find(CLOSED) != std::string::npos)
                    break;
            }
            return status;
        }
    }
    // On a timeout or a failed read, the child is killed and reaped so none is left behind.
    kill(pid, SIGKILL);
    return test::wait_for(pid);
}

TEST(TerminalDriver, DrawsCellsAndGivesTheScreenBackWhenTheModeCloses) {
    test::PseudoTerminal pty(80, 24);
    ASSERT_TRUE(pty.ok());
    std::string out;
    const int status = run_reading(pty, pty.spawn(child("close"), true), out);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::size_t entered = out.find(ENTER);
    const std::size_t left = out.find(LEAVE);
    ASSERT_NE(entered, std::string::npos);
    ASSERT_NE(left, std::string::npos);
    EXPECT_LT(entered, left);
    // ENTER must come before LEAVE, and LEAVE before the child's CLOSED marker.
    EXPECT_LT(left, out.find(CLOSED));
    // The square in white cells between them (the page is small enough to show 1:1).
    const std::string shown = out.substr(entered, left - entered);
    EXPECT_NE(shown.find(std::string("\x1b[38;2;255;255;255;48;2;255;255;255m") + BLOCK),
              std::string::npos);
    EXPECT_EQ(out.find(LEAVE, left + 1), std::string::npos) << "given back twice";
}

TEST(TerminalDriver, AFatalSignalGivesTheScreenAndTheSettingsBack) {
    test::PseudoTerminal pty(80, 24);
    ASSERT_TRUE(pty.ok());
    // The settings taken before the child runs must be back in c_lflag after the child dies of the
    // signal.
    const termios before = pty.settings();
    std::string out;
    const int status = run_reading(pty, pty.spawn(child("signal"), true), out);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    const std::size_t cells = out.rfind(BLOCK);
    ASSERT_NE(cells, std::string::npos);
    // The give-back must follow the last cell drawn, i.e. it was written while the signal was
    // handled.
    EXPECT_NE(out.find(LEAVE, cells), std::string::npos);
    EXPECT_EQ(pty.settings().c_lflag, before.c_lflag);
}

TEST(TerminalDriver, EscapeIsHeldForAMomentAndPostsItsEvents) {
    test::PseudoTerminal pty(80, 24);
    ASSERT_TRUE(pty.ok());
    std::string out;
    const int status = run_reading(pty, pty.spawn(child("escape"), true), out, "\x1b");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(out.find(LEAVE), std::string::npos);  // at exit
}

TEST(TerminalDriver, AResizedTerminalIsRedrawnAtItsNewSize) {
    test::PseudoTerminal pty(80, 24);
    ASSERT_TRUE(pty.ok());
    std::string out;
    // The escape role keeps the mode open until Escape is typed, which leaves time for the resize.
    const pid_t pid = pty.spawn(child("escape"), true);
    const auto give_up = Clock::now() + test::PTY_PATIENCE;
    while (out.find(BLOCK) == std::string::npos && Clock::now() < give_up)
        pty.read_output(out, 20);
    // Smaller: the page no longer fits 1:1 and is scaled into 40 × 12 cells. The first frame
    // begun after the resize writes every cell again: its last row's first cell is placed
    // at row 12, and nothing lies below.
    const std::size_t before = out.size();
    // At 40 × 12 the 48 lines need 24 rows, so the page is scaled down.
    ASSERT_TRUE(pty.resize(40, 12));
    std::string frame;
    while (frame.empty() && Clock::now() < give_up) {
        pty.read_output(out, 20);
        // Searching from the size before the resize ignores earlier frames; a frame counts only
        // once both of its markers have arrived.
        const std::size_t begin = out.find(BEGIN_FRAME, before);
        const std::size_t end = begin == std::string::npos ? begin : out.find(END_FRAME, begin);
        if (end != std::string::npos)
            frame = out.substr(begin, end - begin);
    }
    // Row 12 is placed, while rows 13 and 24 from the old size are not.
    EXPECT_NE(frame.find("\x1b[12H"), std::string::npos);
    EXPECT_EQ(frame.find("\x1b[13H"), std::string::npos);
    EXPECT_EQ(frame.find("\x1b[24H"), std::string::npos);
    // Typing Escape lets the child finish its role and exit with 0.
    const int status = run_reading(pty, pid, out, "\x1b");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalDriver, AStdoutThatIsNoTerminalIsRefused) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const test::ChildCommand command = child("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's stdout becomes the pipe's write end; the parent closes its own copy and only
        // waits for the exit status.
        dup2(pipe_fds[1], STDOUT_FILENO);
        command.exec(true);
    }
    close(pipe_fds[1]);
    const int status = test::wait_for(pid);
    close(pipe_fds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zn

#endif  // !_WIN32
