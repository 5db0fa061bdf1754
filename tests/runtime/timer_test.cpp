// The clock never runs backwards and sees a sleep; the sliced sleep looks for a key once per
// 50 ms slice and nowhere else.
#include <gtest/gtest.h>

#include "runtime/os.h"
#include "runtime/timer.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

TEST(Timer, NeverRunsBackwards) {
    double last = timer_seconds();
    for (int i = 0; i < 100000; ++i) {
        const double now = timer_seconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Timer, MeasuresASleep) {
    const double start = timer_seconds();
    os::sleep_plain(30);
    EXPECT_GE(timer_seconds() - start, 0.029);
}

// The key test reports a key at its third look.
std::int32_t g_looks = 0;
std::int32_t key_at_third_look() {
    return ++g_looks >= 3 ? 1 : 0;
}

TEST(SleepSliced, LooksForTheKeyOncePerSlice) {
    struct Case {
        std::int32_t ms;
        std::int32_t looks;  // how often the key test runs
        double at_least_ms;  // the slept slices before the key
    };
    const Case cases[] = {
        {-1, 3, 99.0},   // until the key: two slices, then the third look finds it
        {99, 0, 98.0},   // below 100 ms keys are never looked at
        {120, 3, 99.0},  // 50 + 50, then the look before the last piece finds the key
        {-5, 0, 0.0},    // other negative durations return at once
    };
    for (const Case& c : cases) {
        g_looks = 0;
        const double start = timer_seconds();
        sleep_sliced(c.ms, key_at_third_look, false);
        EXPECT_EQ(g_looks, c.looks) << c.ms;
        EXPECT_GE((timer_seconds() - start) * 1000.0, c.at_least_ms) << c.ms;
    }
}

}  // namespace
}  // namespace zn
