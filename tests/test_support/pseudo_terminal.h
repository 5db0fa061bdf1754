// A pseudo-terminal for tests of the terminal code: a child process (this test program again,
// running one child role) gets the terminal's slave as its controlling terminal and stdin,
// and optionally as stdout; the test holds the master and types or reads through it.
#pragma once
#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace zn::test {

using Clock = std::chrono::steady_clock;
inline constexpr auto PTY_PATIENCE =
    std::chrono::seconds(10);  // only a stuck child takes this long

// This test program, started again to run only the test named by `filter` with `variable`
// set to the role: its command line and environment, made before fork so the child needs
// nothing but async-signal-safe calls.
class ChildCommand {
public:
    ChildCommand(const char* filter, const char* variable, const char* role,
                 const std::vector<std::string>& extra_env = {}) {
        for (char** e = environ; *e != nullptr; ++e)
            env_.emplace_back(*e);
        env_.push_back(std::string(variable) + "=" + role);
        for (const std::string& e : extra_env)
            env_.push_back(e);
        for (std::string& e : env_)
            envp_.push_back(e.data());
        envp_.push_back(nullptr);
        args_[1] = std::string("--gtest_filter=") + filter;
        argv_ = {args_[0].data(), args_[1].data(), nullptr};
    }
    // In the child: stdout to /dev/null unless it stays (the console clear and the child's
    // own test report), then the program again. A fresh process: no terminal state inherited.
    [[noreturn]] void exec(bool keep_stdout = false) const {
        if (!keep_stdout) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
        }
        execve("/proc/self/exe", argv_.data(), envp_.data());
        _exit(91);
    }

private:
    std::vector<std::string> env_;
    std::vector<char*> envp_;
    std::string args_[2] = {"zngfx_tests", ""};
    std::vector<char*> argv_;
};

// A pseudo-terminal whose slave becomes the controlling terminal and stdin of a child.
class PseudoTerminal {
public:
    PseudoTerminal(unsigned short cols = 80, unsigned short rows = 24) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            name_ = ptsname(master_);
            winsize ws{};
            ws.ws_col = cols;
            ws.ws_row = rows;
            ioctl(master_, TIOCSWINSZ, &ws);
        }
    }
    ~PseudoTerminal() {
        if (master_ >= 0)
            close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    bool ok() const { return !name_.empty(); }

    // Starts the child in a session of its own whose stdin (and stdout when asked) is the
    // terminal.
    pid_t spawn(const ChildCommand& command, bool stdout_too = false) const {
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        setsid();
        const int slave = open(name_.c_str(), O_RDWR);
        if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0)
            _exit(90);
        dup2(slave, STDIN_FILENO);
        if (stdout_too)
            dup2(slave, STDOUT_FILENO);
        command.exec(stdout_too);
    }

    termios settings() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }
    bool raw() const { return (settings().c_lflag & ICANON) == 0; }

    bool wait_until_raw() const {
        const auto give_up = Clock::now() + PTY_PATIENCE;
        while (!raw()) {
            if (Clock::now() > give_up)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    bool type(const char* bytes) const {
        const auto n = static_cast<ssize_t>(std::strlen(bytes));
        return write(master_, bytes, static_cast<std::size_t>(n)) == n;
    }
    // A new size; the foreground process group gets SIGWINCH.
    bool resize(unsigned short cols, unsigned short rows) const {
        winsize ws{};
        ws.ws_col = cols;
        ws.ws_row = rows;
        return ioctl(master_, TIOCSWINSZ, &ws) == 0;
    }
    // Appends what the child wrote within wait_ms to `out`; false once the slave is gone.
    bool read_output(std::string& out, int wait_ms) const {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, wait_ms) <= 0)
            return true;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        out.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

private:
    int master_ = -1;
    std::string name_;
};

inline int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace zn::test

#endif  // !_WIN32
