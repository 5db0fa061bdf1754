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
#include "zn/zngfx.h"

namespace zn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PATIENCE = std::chrono::seconds(10);  // only a stuck child takes this long
constexpr const char* CHILD_ROLE = "ZNGFX_CONSOLE_CHILD";

// This test program, started again to run only the child role named: its command line and
// environment, made before fork so the child needs nothing but async-signal-safe calls.
class ChildCommand {
public:
    explicit ChildCommand(const char* role) {
        for (char** e = environ; *e != nullptr; ++e)
            env_.emplace_back(*e);
        env_.push_back(std::string(CHILD_ROLE) + "=" + role);
        for (std::string& e : env_)
            envp_.push_back(e.data());
        envp_.push_back(nullptr);
        argv_ = {args_[0].data(), args_[1].data(), nullptr};
    }
    // In the child: stdout to /dev/null (the console clear and the child's own test report),
    // then the program again. A fresh process: no console state inherited.
    [[noreturn]] void exec() const {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execve("/proc/self/exe", argv_.data(), envp_.data());
        _exit(91);
    }

private:
    std::vector<std::string> env_;
    std::vector<char*> envp_;
    std::string args_[2] = {"zngfx_tests", "--gtest_filter=ConsoleTerminalChild.Run"};
    std::vector<char*> argv_;
};

// A pseudo-terminal whose slave becomes the controlling terminal and stdin of a child.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            name_ = ptsname(master_);
        }
    }
    ~PseudoTerminal() {
        if (master_ >= 0)
            close(master_);
    }
    bool ok() const { return !name_.empty(); }

    // Starts the child role in a session of its own whose stdin is the terminal.
    pid_t spawn(const char* role) const {
        const ChildCommand command(role);
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        setsid();
        const int slave = open(name_.c_str(), O_RDWR);
        if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0)
            _exit(90);
        dup2(slave, STDIN_FILENO);
        command.exec();
    }

    termios settings() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }
    bool raw() const { return (settings().c_lflag & ICANON) == 0; }

    bool wait_until_raw() const {
        const auto give_up = Clock::now() + PATIENCE;
        while (!raw()) {
            if (Clock::now() > give_up)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void type(const char* bytes) const {
        ASSERT_EQ(write(master_, bytes, std::strlen(bytes)),
                  static_cast<ssize_t>(std::strlen(bytes)));
    }

private:
    int master_ = -1;
    std::string name_;
};

int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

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
