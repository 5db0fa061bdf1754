// event_next: the program's side of the event ring, in order, after overflow, and against
// a posting thread.
#include <gtest/gtest.h>

#include <thread>

#include "input/key_queue.h"
#include "gfx/core/mode_set.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

class EventNextTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(screen_open_sized(64, 48, 8, 1, SCREEN_HEADLESS, 0), 0); }
    void TearDown() override { screen_close_at_exit(); }
};

TEST_F(EventNextTest, TakesEventsOldestFirstAndKeepsTheNewest127) {
    ScreenEvent ev{};
    EXPECT_EQ(event_next(&ev), 0);
    EXPECT_EQ(event_next(nullptr), 0);
    for (std::int32_t i = 0; i < 130; ++i) {
        event_post(ScreenEvent{EV_POINTER_MOVE, {i, 2 * i, 1, -1}});
    }
    for (std::int32_t i = 3; i < 130; ++i) {
        ASSERT_EQ(event_next(&ev), 1) << i;
        EXPECT_EQ(ev.kind, EV_POINTER_MOVE);
        EXPECT_EQ(ev.values[0], i);
        EXPECT_EQ(ev.values[1], 2 * i);
    }
    EXPECT_EQ(event_next(&ev), 0);
    screen_close_at_exit();
    EXPECT_EQ(event_next(&ev), 0) << "no screen, no events";
}

// A window's thread posts while the program takes: every event arrives whole and in order
// (some may be dropped when the ring is full, none repeated).
TEST_F(EventNextTest, EventsFromAnotherThreadArriveWholeAndInOrder) {
    constexpr std::int32_t COUNT = 20000;
    std::thread poster([] {
        for (std::int32_t i = 1; i <= COUNT; ++i) {
            event_post(ScreenEvent{EV_KEY_DOWN, {i, -i, i ^ 0x5A5A, ~i}});
        }
    });
    std::int32_t last = 0;
    ScreenEvent ev{};
    bool whole = true;
    while (last < COUNT) {
        if (event_next(&ev) == 0) {
            std::this_thread::yield();
            continue;
        }
        whole = whole && ev.kind == EV_KEY_DOWN && ev.values[1] == -ev.values[0] &&
                ev.values[2] == (ev.values[0] ^ 0x5A5A) && ev.values[3] == ~ev.values[0];
        if (ev.values[0] <= last)
            break;
        last = ev.values[0];
    }
    poster.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(last, COUNT);
}

}  // namespace
}  // namespace zn
