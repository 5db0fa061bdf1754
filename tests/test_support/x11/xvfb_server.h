// A private Xvfb server for tests: started at a depth and size of the test's choosing, on a
// display number the server picks itself, and stopped with the object.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zn::test {

class XvfbServer {
public:
    // Starts "Xvfb -screen 0 WxHxD"; name() is empty when it could not be started.
    XvfbServer(std::int32_t width, std::int32_t height, std::int32_t depth);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& name() const { return name_; }  // ":N"
    bool running() const { return !name_.empty(); }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// One server per depth for the whole test program (1024×768), started at first use.
// Null when Xvfb cannot be started here.
const XvfbServer* shared_xvfb(std::int32_t depth);

}  // namespace zn::test
