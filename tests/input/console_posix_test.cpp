// The terminal as the console on Linux, on a real pseudo-terminal: a child process reads
// Escape in raw mode and sees it held, and the terminal's settings come back at exit and
// after a fatal signal; a stdin that is no terminal is never read.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "input/console_input.h"
#include "test_support/pseudo_terminal.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

using test::Clock;
using test::wait_for;
constexpr auto PATIENCE = test::PTY_PATIENCE;
constexpr const char* CHILD_ROLE = "ZNGFX_CONSOLE_CHILD";

struct ChildCommand : test::ChildCommand {
    explicit ChildCommand(const char* role)
        : test::ChildCommand("ConsoleTerminalChild.Run", CHILD_ROLE, role) {}
};

struct PseudoTerminal : test::PseudoTerminal {
    pid_t spawn(const char* role) const { return test::PseudoTerminal::spawn(ChildCommand(role)); }
    void type(const char* bytes) const { ASSERT_TRUE(test::PseudoTerminal::type(bytes)); }
};

// The child's side: poll the console as the demo's loop does until Escape reads as held.
int run_until_escape_held() {
    const auto give_up = Clock::now() + PATIENCE;
    while (key_is_down(1) == 0) {
        if (Clock::now() > give_up)
            return 3;
        sleep_ex(5, 1);
    }
    if (console_key_read() != 27)
        return 4;
    // Held only briefly: a terminal reports no release.
    sleep_ex(300, 1);
    if (key_is_down(1) != 0)
        return 5;
    return 0;
}

int wait_for_three_keys() {
    const std::int32_t expected[] = {0x48FF, 'a', 0x3BFF, 0x2DFF};
    for (std::int32_t code : expected) {
        if (console_key_wait() != code)
            return 6;
    }
    return 0;
}

int pause_forever() {
    console_key_pending();  // the first poll takes the terminal
    for (;;)
        pause();
}

int read_nothing_from_a_pipe() {
    if (console_key_read() != -1 || key_is_down(1) != 0)
        return 7;
    char bytes[2] = {};
    // The program's data is still all there.
    return read(STDIN_FILENO, bytes, 2) == 2 && bytes[1] == 'q' ? 0 : 8;
}

// What a child started by the tests below runs; in the ordinary test run it does nothing.
TEST(ConsoleTerminalChild, Run) {
    const char* role = std::getenv(CHILD_ROLE);
    if (role == nullptr)
        GTEST_SKIP() << "runs only as the child of a console test";
    const std::string r = role;
    std::exit(r == "escape"  ? run_until_escape_held()
              : r == "keys"  ? wait_for_three_keys()
              : r == "pause" ? pause_forever()
              : r == "pipe"  ? read_nothing_from_a_pipe()
                             : 99);
}

TEST(ConsoleTerminal, EscapeIsReadInRawModeAndTheTerminalComesBackAtExit) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    const termios before = pty.settings();
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    const pid_t child = pty.spawn("escape");
    ASSERT_TRUE(pty.wait_until_raw());
    EXPECT_EQ(pty.settings().c_lflag & ECHO, 0u);
    pty.type("\x1b");
    const int status = wait_for(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const termios after = pty.settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(ConsoleTerminal, TheTerminalComesBackAfterAFatalSignal) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    const termios before = pty.settings();
    const pid_t child = pty.spawn("pause");
    ASSERT_TRUE(pty.wait_until_raw());
    kill(child, SIGTERM);
    const int status = wait_for(child);
    ASSERT_TRUE(WIFSIGNALED(status));  // the signal still ends the process
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(pty.settings().c_lflag, before.c_lflag);
}

TEST(ConsoleTerminal, ExtendedKeysArriveAsTheirCodes) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    const pid_t child = pty.spawn("keys");
    ASSERT_TRUE(pty.wait_until_raw());
    pty.type("\x1b[Aa\x1bOP\x1bx");
    const int status = wait_for(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ConsoleTerminal, AStdinThatIsNoTerminalIsNeverRead) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ASSERT_EQ(write(pipe_fds[1], "\x1bq", 2), 2);
    close(pipe_fds[1]);
    const ChildCommand command("pipe");
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_fds[0], STDIN_FILENO);
        command.exec();
    }
    close(pipe_fds[0]);
    const int status = wait_for(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zn

#endif  // !_WIN32
