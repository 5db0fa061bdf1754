// What the X11 driver tests share: a mode opened on one of the private Xvfb servers, the
// test's own connection to that server, waiting for the driver thread, and the event ring.
#pragma once

// GoogleTest comes before Xlib, whose macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gfx/drivers/x11/shm/shm_surface.h"
#include "gfx/drivers/x11/x11_driver.h"
#include "input/key_queue.h"
#include "test_support/x11/xvfb_server.h"
#include "zn/zngfx.h"

namespace zn::test {

// Polls until the condition holds, at most `ms`; the condition is checked under the
// display lock so it reads what the driver thread wrote.
inline bool wait_until(const std::function<bool()>& condition, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        x11::x11_lock();
        const bool done = condition();
        x11::x11_unlock();
        if (done)
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Takes every event posted since the last call.
inline std::vector<ScreenEvent> take_events() {
    std::vector<ScreenEvent> out;
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return out;
    semaphore_wait(mode->event_lock);
    while (mode->event_head != mode->event_tail) {
        ScreenEvent ev;
        std::memcpy(&ev, mode->events + mode->event_head * sizeof(ScreenEvent), sizeof ev);
        out.push_back(ev);
        mode->event_head = (mode->event_head + 1) % EVENT_RING_SLOTS;
    }
    semaphore_release(mode->event_lock);
    return out;
}

// Collects events until one of `kind` arrives (kept in the result), at most `ms`.
inline std::vector<ScreenEvent> events_until(std::int32_t kind, int ms = 3000) {
    std::vector<ScreenEvent> all;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        for (const ScreenEvent& ev : take_events()) {
            all.push_back(ev);
            if (ev.kind == kind)
                return all;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return all;
}

// Collects events until `done` holds for what was collected, at most `ms`.
inline std::vector<ScreenEvent> collect_events(
    const std::function<bool(const std::vector<ScreenEvent>&)>& done, int ms = 3000) {
    std::vector<ScreenEvent> all;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done(all) && std::chrono::steady_clock::now() < end) {
        const std::vector<ScreenEvent> more = take_events();
        all.insert(all.end(), more.begin(), more.end());
        if (more.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return all;
}

// Every code in KeyQueue, oldest first.
inline std::vector<std::int32_t> take_keys() {
    std::vector<std::int32_t> codes;
    while (key_pending() != 0)
        codes.push_back(key_fetch());
    return codes;
}

// The driver's held mouse buttons, read under the display lock.
inline std::int32_t mouse_state_buttons() {
    x11::x11_lock();
    const std::int32_t buttons = x11::pointer_state().buttons;
    x11::x11_unlock();
    return buttons;
}

// A mode on the X11 driver on a private server of the given depth, and the test's own
// connection to that server.
class X11ModeTest : public ::testing::Test {
protected:
    // Opens the mode; false (with a failure recorded) if it could not be opened.
    bool open(std::int32_t server_depth, std::int32_t width, std::int32_t height,
              std::int32_t depth, std::int32_t flags = 0) {
        x11::xlib_setup();
        const XvfbServer* server = shared_xvfb(server_depth);
        if (server == nullptr) {
            ADD_FAILURE() << "Xvfb could not be started at depth " << server_depth;
            return false;
        }
        setenv("DISPLAY", server->name().c_str(), 1);
        setenv("ZAVEV", "X11", 1);
        if (display_ == nullptr)
            display_ = XOpenDisplay(server->name().c_str());
        if (display_ == nullptr) {
            ADD_FAILURE() << "no connection to " << server->name();
            return false;
        }
        if (screen_open_sized(width, height, depth, 1, flags, 0) != 0)
            return false;
        return screen_mode()->driver == &x11::x11_driver;
    }

    // Waits until the window has the focus, its first frame is shown, and the events of
    // the opening are read.
    bool settle() {
        const bool ok = wait_until([] { return x11::window_core().active.load() != 0; }) &&
                        wait_until([] { return screen_mode()->dirty[0] == 0; });
        XSync(display_, False);
        take_events();
        take_keys();
        return ok;
    }

    Window window() const { return x11::x11_window().window; }

    void TearDown() override {
        screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
        unsetenv("ZAVEV");
        if (display_ != nullptr)
            XCloseDisplay(display_);
        display_ = nullptr;
    }

    Display* display_ = nullptr;
};

}  // namespace zn::test
