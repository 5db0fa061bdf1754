// A mode opened through the real GDI driver for the Windows driver tests, with the ways to
// wait for the driver thread's passes and to read what the window procedure delivered.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/core/mode_set.h"
#include "gfx/drivers/win32/gdi/gdi.h"
#include "gfx/drivers/win32/window.h"
#include "input/key_queue.h"
#include "test_support/recording_driver.h"
#include "zn/zngfx.h"

namespace zn::test {

// Holds the display lock for a scope: the driver thread is between passes meanwhile.
class HeldLock {
public:
    HeldLock() { window_lock(); }
    ~HeldLock() { window_unlock(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
};

class GdiFixture : public ::testing::Test {
protected:
    void TearDown() override { screen_close_at_exit(); }

    // Opens a sized mode on the GDI driver and lets the first frame go out.
    void open_sized(std::int32_t width, std::int32_t height, std::int32_t depth,
                    std::int32_t flags = 0) {
        ASSERT_EQ(screen_open_sized(width, height, depth, 1, flags, 0), 0);
        ASSERT_EQ(screen_mode()->driver, &gdi_driver);
        wait_passes(2);
    }

    // Returns once the driver thread has finished n whole passes after the call.
    static void wait_passes(int n) {
        for (int i = 0; i < n + 1; ++i) {
            {
                HeldLock lock;
                screen_mode()->dirty[0] = 1;
            }
            for (int tries = 0; tries < 2500; ++tries) {
                Sleep(2);
                HeldLock lock;
                if (screen_mode()->dirty[0] == 0)
                    break;
            }
        }
    }

    // Events the window procedure posted since the last call, oldest first.
    static std::vector<ScreenEvent> take_events() {
        ScreenMode* mode = screen_mode();
        std::vector<ScreenEvent> events;
        semaphore_wait(mode->event_lock);
        while (mode->event_head != mode->event_tail) {
            ScreenEvent ev;
            std::memcpy(&ev, mode->events + mode->event_head * sizeof(ScreenEvent), sizeof ev);
            events.push_back(ev);
            mode->event_head = (mode->event_head + 1) % EVENT_RING_SLOTS;
        }
        semaphore_release(mode->event_lock);
        return events;
    }

    static std::vector<std::int32_t> event_kinds(const std::vector<ScreenEvent>& events) {
        std::vector<std::int32_t> kinds;
        for (const ScreenEvent& ev : events)
            kinds.push_back(ev.kind);
        return kinds;
    }

    // Key codes queued since the last call (a queued 0 is kept, unlike key_fetch's).
    static std::vector<std::int32_t> take_keys() {
        HeldLock lock;
        KeyQueue& keys = key_queue();
        std::vector<std::int32_t> codes;
        while (keys.head != keys.tail) {
            codes.push_back(keys.codes[keys.head]);
            keys.head = (keys.head + 1) % KEY_QUEUE_SLOTS;
        }
        keys.key_hit = 0;
        return codes;
    }

    static LRESULT send(UINT message, WPARAM wparam, LPARAM lparam) {
        return SendMessageA(window_handle(), message, wparam, lparam);
    }

    static POINT client_to_screen(std::int32_t x, std::int32_t y) {
        POINT p{x, y};
        ClientToScreen(window_handle(), &p);
        return p;
    }

    DriverListGuard guard_{{&gdi_driver}};
};

}  // namespace zn::test
