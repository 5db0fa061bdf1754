// screen_wait_vsync: the driver's wait, outside the lock only, and nothing on the null driver.
#include <gtest/gtest.h>

#include "gfx/core/mode_set.h"
#include "gfx/drivers/display_driver.h"
#include "test_support/recording_driver.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

// Checks that screen_wait_vsync returns 1 with an error text when no screen is open or while it is
// locked, calls the driver's wait_vsync once when unlocked, and returns 0 on a headless screen
// without touching the driver. A stub driver counts waits in g_waits, and a guard installs it as
// the only driver.
int g_waits = 0;
// Returning 0 lets screen_open_sized succeed with the stub driver.
std::int32_t open_ok(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t) {
    return 0;
}
void nothing() {}
void count_wait() {
    ++g_waits;
}

const DisplayDriver waiting_driver = {.name = "Waiting",
                                      .init = open_ok,
                                      .exit = nothing,
                                      .lock = nothing,
                                      .unlock = nothing,
                                      .set_palette = nullptr,
                                      .wait_vsync = count_wait,
                                      .get_mouse = nullptr,
                                      .set_mouse = nullptr,
                                      .set_window_title = nullptr,
                                      .set_window_pos = nullptr,
                                      .fetch_modes = nullptr,
                                      .flip = nullptr,
                                      .poll_events = nullptr};

TEST(ScreenWaitVsync, WaitsThroughTheDriverOnlyOutsideTheLock) {
    // Closes any screen left open, so the first call finds none.
    screen_close_at_exit();
    EXPECT_EQ(screen_wait_vsync(), 1);
    EXPECT_STREQ(error_text(), "no screen is open");

    test::DriverListGuard guard({&waiting_driver});
    ASSERT_EQ(screen_open_sized(64, 48, 8, 1, 0, 0), 0);
    // Reset after opening, so only waits from screen_wait_vsync count.
    g_waits = 0;
    EXPECT_EQ(screen_wait_vsync(), 0);
    EXPECT_EQ(g_waits, 1);

    screen_lock();
    EXPECT_EQ(screen_wait_vsync(), 1);
    EXPECT_STREQ(error_text(), "screen_wait_vsync while the screen is locked");
    screen_unlock(-1, -1);
    // Still 1: the locked call never reached the driver.
    EXPECT_EQ(g_waits, 1);

    // Reopening headless leaves waiting_driver out, so the count stays 1.
    ASSERT_EQ(screen_open_sized(64, 48, 8, 1, SCREEN_HEADLESS, 0), 0);  // the null driver
    EXPECT_EQ(screen_wait_vsync(), 0);
    EXPECT_EQ(g_waits, 1);
}

}  // namespace
}  // namespace zn
