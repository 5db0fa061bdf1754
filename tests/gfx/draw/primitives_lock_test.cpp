// Lock discipline of the primitives against the counting driver: one pair per primitive,
// none while the program holds the screen lock, none for a line or box wholly clipped away.
#include <functional>

#include "gfx/core/draw_context.h"
#include "gfx/draw/draw_fixture.h"
#include "test_support/recording_driver.h"

namespace zn::test {
namespace {

class PrimitiveLockTest : public DrawTest {
protected:
    void SetUp() override {
        // Flags 0 instead of SCREEN_HEADLESS picks a driver from the list. The guard member is
        // built before SetUp runs, so recording_alpha is the only driver in that list.
        ASSERT_EQ(screen_open_sized(160, 120, 8, 1, 0, 0), 0);  // the counting driver
        ctx = get_draw_context();
        // The view spans x 40..119 and y 30..89 with view flags 0xC0000001u. The cases below sit
        // inside it, across it, or just outside its edges.
        set_view(40, 30, 119, 89, 0, 0, 0xC0000001u);
        // Opening the screen may already have counted locks, so the counters start from zero for
        // each test.
        reset();
    }
    static void reset() { driver_log().locks = driver_log().unlocks = 0; }
    DriverListGuard guard{{&recording_alpha}};
};

struct Case {
    const char* name;
    std::function<void()> draw;
    // The number of lock/unlock pairs the driver must see for this case.
    int pairs;
};

// draw_line with shape 1 draws a box and shape 2 a filled box. Line (0,0)-(39,200) ends at x 39,
// one short of the view. Line (20,40)-(50,10) is at y 20 when x reaches 40, so it passes above the
// corner (40,30). The box from x 120 and the filled box from y 90 each start just past the view's
// far edge.
const Case cases[] = {
    {"line", [] { draw_line(nullptr, 50, 40, 90, 70, 1, 0, 0xFFFF, 0); }, 1},
    {"line cut by the view", [] { draw_line(nullptr, 0, 0, 90, 70, 1, 0, 0xF0F0, 0); }, 1},
    {"horizontal line", [] { draw_line(nullptr, 50, 40, 90, 40, 1, 0, 0xFFFF, 0); }, 1},
    {"box", [] { draw_line(nullptr, 50, 40, 90, 70, 1, 1, 0xFFFF, 0); }, 1},
    {"filled box", [] { draw_line(nullptr, 0, 0, 200, 200, 1, 2, 0xFFFF, 0); }, 1},
    {"ellipse", [] { draw_ellipse(nullptr, 80, 60, 13, 1, 0, 0, ELLIPSE_WHOLE_END, -1, 4); }, 1},
    {"ellipse outside", [] { draw_ellipse(nullptr, 5, 5, 3, 1); }, 1},
    {"arc", [] { draw_ellipse(nullptr, 80, 60, 13, 1, 0, 0.5f, 2.0f, 0, 4); }, 1},
    // Radius lines lock for themselves before the arc does.
    {"arc with radius lines", [] { draw_ellipse(nullptr, 80, 60, 13, 1, 0, -0.5f, -2.0f, 0, 4); },
     3},
    {"line outside", [] { draw_line(nullptr, 0, 0, 39, 200, 1, 0, 0xFFFF, 0); }, 0},
    {"line missing a corner", [] { draw_line(nullptr, 20, 40, 50, 10, 1, 0, 0xFFFF, 0); }, 0},
    {"box outside", [] { draw_line(nullptr, 120, 0, 300, 200, 1, 1, 0xFFFF, 0); }, 0},
    {"filled box outside", [] { draw_line(nullptr, 0, 90, 300, 200, 1, 2, 0xFFFF, 0); }, 0},
};

TEST_F(PrimitiveLockTest, OnePairPerPrimitiveNoneWhenClippedAway) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.draw();
        EXPECT_EQ(driver_log().locks, c.pairs);
        EXPECT_EQ(driver_log().unlocks, c.pairs);
        // Neither flag may be left set after a primitive, so no lock outlives its call.
        EXPECT_EQ(screen_mode()->flags & (SM_LOCKED | SM_AUTO_LOCKED), 0u);
    }
}

TEST_F(PrimitiveLockTest, NoneWhileTheProgramHoldsTheLock) {
    screen_lock();
    reset();
    for (const Case& c : cases) {
        c.draw();
    }
    EXPECT_EQ(driver_log().locks, 0);
    EXPECT_EQ(driver_log().unlocks, 0);
    // Only SM_LOCKED, set by screen_lock, remains. The primitives added no automatic lock.
    EXPECT_EQ(screen_mode()->flags & (SM_LOCKED | SM_AUTO_LOCKED), SM_LOCKED);
    screen_unlock(-1, -1);
    // The counters were reset after screen_lock, so the single unlock seen here is the program's
    // own release.
    EXPECT_EQ(driver_log().unlocks, 1);
}

TEST_F(PrimitiveLockTest, EmptyViewLocksOnlyForTheEllipse) {
    // The whole rectangle lies past 160×120, so the view clips to zero width.
    set_view(200, 150, 300, 300, 0, 0, 0xC0000001u);  // off the screen: an empty view
    ASSERT_EQ(ctx->view_w, 0);
    reset();
    draw_line(nullptr, 0, 0, 50, 50, 1, 0, 0xFFFF, 0);
    draw_line(nullptr, 0, 0, 50, 50, 1, 2, 0xFFFF, 0);
    EXPECT_EQ(driver_log().locks, 0);
    draw_ellipse(nullptr, 0, 0, 5, 1);
    EXPECT_EQ(driver_log().locks, 1);
    // The ellipse locked once but drew nothing into the empty view.
    EXPECT_TRUE(drawn().empty());
}

}  // namespace
}  // namespace zn::test
