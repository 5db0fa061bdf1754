// A private Xvfb server for tests, started with -displayfd so that parallel test programs
// never race for a display number.
#include "test_support/x11/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zn::test {

namespace {

constexpr int START_TIMEOUT_MS = 10000;

}  // namespace

XvfbServer::XvfbServer(std::int32_t width, std::int32_t height, std::int32_t depth) {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, START_TIMEOUT_MS) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    name_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

const XvfbServer* shared_xvfb(std::int32_t depth) {
    // Stopped at exit, after every test (and the mode closed at exit) that used them.
    static std::map<std::int32_t, std::unique_ptr<XvfbServer>> servers;
    auto& slot = servers[depth];
    if (!slot)
        slot = std::make_unique<XvfbServer>(1024, 768, depth);
    return slot->running() ? slot.get() : nullptr;
}

}  // namespace zn::test
