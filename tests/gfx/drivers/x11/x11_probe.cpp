// The X11 driver in the driver contract suite: a private 24-bit Xvfb, and the window read back
// through the test's own connection.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include "gfx/drivers/contract/driver_probe.h"
#include "gfx/drivers/x11/x11_driver.h"
#include "gfx/drivers/x11/x11_window.h"
#include "test_support/x11/xvfb_server.h"

namespace zn::test {

namespace {

Display* g_viewer = nullptr;

bool prepare() {
    x11::xlib_setup();
    const XvfbServer* server = shared_xvfb(24);
    if (server == nullptr)
        return false;
    setenv("DISPLAY", server->name().c_str(), 1);
    if (g_viewer == nullptr)
        g_viewer = XOpenDisplay(server->name().c_str());
    return g_viewer != nullptr;
}

bool read_rgb(std::int32_t x, std::int32_t y, std::uint32_t* rgb) {
    x11::x11_lock();
    const Window window = x11::x11_window().window;
    const std::int32_t left = x11::x11_window().offset_x, top = x11::x11_window().offset_y;
    x11::x11_unlock();
    if (window == 0)
        return false;
    XSync(g_viewer, False);
    XImage* image = XGetImage(g_viewer, window, left + x, top + y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    *rgb = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return true;
}

// Windows on the server: a leaked window or connection shows here.
std::int64_t resources() {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(g_viewer, DefaultRootWindow(g_viewer), &root, &parent, &children, &count);
    if (children != nullptr)
        XFree(children);
    return count;
}

const bool g_registered = register_driver_probe({&x11::x11_driver, prepare, read_rgb, resources});

}  // namespace

}  // namespace zn::test
