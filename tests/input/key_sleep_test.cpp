// The sleeps a key cuts short: a sleep below 100 ms ignores keys, longer ones end at the
// next 50 ms slice after a key, -1 waits for one, and the key that ends a sleep stays
// queued. Only lower bounds on time are asserted, plus the key-hit flag's state, which says
// whether a sleep looked at it at all.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gfx/core/mode_set.h"
#include "input/console_input.h"
#include "input/console_platform.h"
#include "input/key_queue.h"
#include "input/key_sleep.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

template <typename Sleep>
double timed(Sleep sleep) {
    const auto start = Clock::now();
    sleep();
    return elapsed_ms(start);
}

void drain_graphics_keys() {
    while (gfx_key_pending() != 0)
        key_fetch();
    key_hit_take();
}

void drain_console_keys() {
    while (console_key_read() != -1) {
    }
    console_key_hit_take();
}

TEST(SleepEx, KindsZeroAndOneSleepOthersAreRefused) {
    EXPECT_EQ(sleep_ex(5, 2), 1);
    EXPECT_EQ(error_get(), 1);
    EXPECT_EQ(sleep_ex(5, -1), 1);
    EXPECT_GE(timed([] { EXPECT_EQ(sleep_ex(20, 1), 0); }), 19.0);
    EXPECT_EQ(error_get(), 0);
    EXPECT_EQ(sleep_ex(0, 0), 0);
    EXPECT_EQ(sleep_ex(-7, 1), 0);  // a negative plain sleep is no sleep, not an endless one
}

// The graphics sleep, with keys posted beforehand.
class GraphicsSleep : public ::testing::Test {
protected:
    void SetUp() override { drain_graphics_keys(); }
    void TearDown() override { drain_graphics_keys(); }
};

TEST_F(GraphicsSleep, NinetyNineMillisecondsIgnoreAKey) {
    key_post('k');
    EXPECT_GE(timed([] { gfx_sleep(99); }), 98.0);
    EXPECT_EQ(key_queue().key_hit, 1);  // never even looked at
}

TEST_F(GraphicsSleep, HundredMillisecondsEndAtOnceAfterAnUnreadKey) {
    key_post('k');
    EXPECT_LT(timed([] { gfx_sleep(100); }), 100.0);
    EXPECT_EQ(key_queue().key_hit, 0);  // the flag was taken
    EXPECT_EQ(key_fetch(), 'k');        // the key was not
}

TEST_F(GraphicsSleep, WaitForAKeyReturnsAtOnceAfterAnUnreadKey) {
    key_post(0x48FF);
    gfx_sleep(-1);  // would never return without the flag
    EXPECT_EQ(key_fetch(), 0x48FF);
}

TEST_F(GraphicsSleep, OtherNegativeDurationsReturnAtOnce) {
    key_post('k');
    EXPECT_LT(timed([] { gfx_sleep(-5); }), 50.0);
    EXPECT_EQ(key_queue().key_hit, 1);
}

TEST_F(GraphicsSleep, WithoutKeysTheWholeDurationIsSlept) {
    EXPECT_GE(timed([] { gfx_sleep(120); }), 119.0);  // 50 + 50 + 20
    EXPECT_GE(timed([] { gfx_sleep(0); }), 0.0);
}

// The console sleep, with keys arriving from another thread as the console's control
// handler posts them.
class ConsoleSleep : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(screen_mode(), nullptr);
        drain_console_keys();
    }
    void TearDown() override { drain_console_keys(); }
};

TEST_F(ConsoleSleep, AKeyDuringTheFirstSliceEndsAHundredMillisecondSleep) {
    // Uncut, the sleep takes at least 100 ms, so any attempt under that shows the cut; on
    // a busy machine the poster may come late, so a few attempts are allowed.
    bool cut = false;
    for (int attempt = 0; attempt < 3 && !cut; ++attempt) {
        drain_console_keys();
        std::thread poster([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            console_key_post('c');
        });
        const double ms = timed([] { sleep_ms(100); });
        poster.join();
        cut = ms < 100.0;
    }
    EXPECT_TRUE(cut);
    EXPECT_EQ(console_key_read(), 'c');
}

TEST_F(ConsoleSleep, WaitForAKeyEndsWhenOneArrives) {
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        console_key_post('w');
    });
    sleep_ms(-1);
    poster.join();
    EXPECT_EQ(console_key_read(), 'w');
}

TEST_F(ConsoleSleep, NinetyNineMillisecondsIgnoreAKey) {
    console_key_post('k');
    EXPECT_GE(timed([] { console_sleep(99); }), 98.0);
    EXPECT_EQ(console_key_queue().key_hit, 1);
    EXPECT_EQ(console_key_read(), 'k');
}

TEST_F(ConsoleSleep, SleepDispatchesToTheGraphicsSlotWhileAModeIsOpen) {
    screen_set_driver_name("null");
    ASSERT_EQ(screen_open_sized(32, 32, 8, 1, 0, 0), 0);
    screen_set_driver_name(nullptr);
    drain_graphics_keys();
    key_post('g');  // the graphics flag ends the wait
    sleep_ms(-1);
    EXPECT_EQ(key_fetch(), 'g');
    screen_close_at_exit();
}

}  // namespace
}  // namespace zn
