// Screen lock and DirtyLines: the explicit and automatic lock against a counting driver,
// unlock ranges, the three kinds of clear, text-cell read-back and the mouse pass-through.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/core/draw_context.h"
#include "gfx/core/lock.h"
#include "gfx/core/mode_set.h"
#include "gfx/core/text_cells.h"
#include "test_support/recording_driver.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

using test::driver_log;

// Counts lock and unlock calls that reach the driver, through driver_log(), across the fixture's
// screen operations.
class LockTest : public ::testing::Test {
protected:
    void open(std::int32_t w, std::int32_t h, std::int32_t depth) {
        ASSERT_EQ(screen_open_sized(w, h, depth, 1, 0, 0), 0);
        // Opening a screen marks lines and may call the driver, so both are reset for each test to
        // count only its own effects.
        clean();
    }
    void clean() {
        // dirty holds one byte per screen line, so height bytes are cleared.
        std::memset(screen_mode()->dirty, 0, static_cast<std::size_t>(screen_mode()->height));
        driver_log().locks = driver_log().unlocks = 0;
    }
    int dirty_count() {
        int n = 0;
        for (int y = 0; y < screen_mode()->height; ++y)
            n += screen_mode()->dirty[y];
        return n;
    }
    void TearDown() override { screen_close_at_exit(); }
    // Set up with the fixture, before any open() call, so the screens opened here use the driver
    // it lists.
    test::DriverListGuard guard{{&test::recording_alpha}};
};

TEST_F(LockTest, ExplicitLockIsTakenOnceAndCoversEveryOperation) {
    open(64, 48, 8);
    screen_lock();
    // The second call neither calls the driver again nor nests: one screen_unlock later releases
    // it.
    screen_lock();  // not re-entrant: nothing more
    EXPECT_EQ(driver_log().locks, 1);
    EXPECT_EQ(screen_mode()->flags & (SM_LOCKED | SM_AUTO_LOCKED), SM_LOCKED);
    // Both operations run under the explicit lock, so the counts stay at one lock and no unlock.
    screen_clear(0);
    palette_set(1, 1, 2, 3);
    EXPECT_EQ(driver_log().locks, 1);
    EXPECT_EQ(driver_log().unlocks, 0);
    screen_unlock(-1, -1);
    EXPECT_EQ(driver_log().unlocks, 1);
    // Unlocking with -1, -1 marks all 48 lines.
    EXPECT_EQ(dirty_count(), 48);
    EXPECT_EQ(screen_mode()->flags & (SM_LOCKED | SM_AUTO_LOCKED), 0u);
}

TEST_F(LockTest, OperationsWithoutTheLockTakeOnePairEach) {
    open(64, 48, 8);
    screen_clear(0);
    EXPECT_EQ(driver_log().locks, 1);
    EXPECT_EQ(driver_log().unlocks, 1);
    // Nested automatic locks reach the driver once: two auto_lock and two auto_unlock calls raise
    // each count by only one.
    auto_lock();
    auto_lock();
    auto_unlock();
    auto_unlock();
    EXPECT_EQ(driver_log().locks, 2);
    EXPECT_EQ(driver_log().unlocks, 2);
}

TEST_F(LockTest, UnlockRanges) {
    open(64, 48, 8);
    struct Case {
        std::int32_t first, last, marked;
        bool locked;
    };
    const Case cases[] = {
        {-1, -1, 48, true},
        {10, 5, 0, true},
        {5, 48, 0, true},
        {5, 47, 43, true},
        {7, 7, 1, false},  // without a lock the range is marked and the driver
                           // not called
        {-5, 3, 4, true},
    };
    for (const auto& c : cases) {
        // The pair is packed as first * 100 + last, so 5, 47 shows as 547.
        SCOPED_TRACE(c.first * 100 + c.last);
        clean();
        if (c.locked)
            screen_lock();
        screen_unlock(c.first, c.last);
        EXPECT_EQ(dirty_count(), c.marked);
        EXPECT_EQ(driver_log().unlocks, c.locked ? 1 : 0);
        EXPECT_EQ(screen_mode()->flags & SM_LOCKED, 0u);
    }
}

TEST_F(LockTest, ClearWholePageResetsCellsCursorAndLastPoint) {
    open(640, 480, 8);
    DrawContext* ctx = get_draw_context();
    // The page starts as 7 so every cleared pixel is told apart from an untouched one.
    std::memset(screen_mode()->pages[0], 7, 640 * 480);
    ctx->bg = 3;
    fill_cells(0, 0, 80, 60, 0, 'A', 1, 2);
    set_cursor(10, 10);
    screen_clear(0);
    const std::uint8_t* page = screen_mode()->pages[0];
    for (int i = 0; i < 640 * 480; ++i)
        ASSERT_EQ(page[i], 3) << i;
    EXPECT_EQ(dirty_count(), 480);
    // Cells are addressed from 1; mode 0 reads the character and mode 1 the colours, packed here
    // as foreground + 256 * background.
    EXPECT_EQ(read_screen_cell(1, 1, 0), 32);
    EXPECT_EQ(read_screen_cell(80, 60, 1), 15 + 256 * 3);
    EXPECT_EQ(screen_mode()->cursor_row, 0);
    EXPECT_EQ(screen_mode()->cursor_col, 0);
    // The last point returns to the screen's centre, 640 / 2 and 480 / 2.
    EXPECT_EQ(ctx->last_x, 320.0f);
    EXPECT_EQ(ctx->last_y, 240.0f);
}

TEST_F(LockTest, ClearWithoutArgumentClearsOnlyASetViewAndKeepsCells) {
    open(100, 80, 8);
    DrawContext* ctx = get_draw_context();
    set_view(10, 20, 19, 24, 0, 0, 0xC0000000u);
    std::memset(screen_mode()->pages[0], 7, 100 * 80);
    fill_cells(0, 0, 12, 10, 0, 'A', 1, 2);
    clean();
    // This argument is the no-argument form: only the set view is cleared, and the cells stay as
    // they were.
    screen_clear(static_cast<std::int32_t>(0xFFFF0000u));
    const std::uint8_t* page = screen_mode()->pages[0];
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 10 && x <= 19 && y >= 20 && y <= 24;
            ASSERT_EQ(page[y * 100 + x], inside ? 0 : 7) << x << "," << y;
        }
        EXPECT_EQ(screen_mode()->dirty[y], (y >= 20 && y <= 24) ? 1 : 0);
    }
    EXPECT_EQ(read_screen_cell(1, 1, 0), 'A');
    EXPECT_EQ(ctx->last_x, 15.0f);                    // 10 + 10 / 2
    EXPECT_EQ(ctx->last_y, 22.0f);                    // 20 + 5 / 2, rounded down
    // Starting at 200, 200 the view lies wholly outside the 100 × 80 screen, so the clear touches
    // no line.
    set_view(200, 200, 300, 300, 0, 0, 0xC0000000u);  // empty view: nothing at all
    clean();
    screen_clear(1);
    EXPECT_EQ(dirty_count(), 0);
}

TEST_F(LockTest, ClearTextViewWithTheSmallFont) {
    open(640, 480, 8);  // the 8 × 8 font
    // With 8-line cells, text rows 3 to 5 cover pixel lines (3 - 1) * 8 = 16 through 5 * 8 - 1 =
    // 39.
    set_text_view(3, 5, 0);
    std::memset(screen_mode()->pages[0], 7, 640 * 480);
    fill_cells(0, 0, 80, 60, 0, 'A', 1, 2);
    clean();
    screen_clear(static_cast<std::int32_t>(0xFFFF0000u));  // the view is not the whole screen
    const std::uint8_t* page = screen_mode()->pages[0];
    for (int y = 0; y < 480; ++y) {
        const bool inside = y >= 16 && y <= 39;
        EXPECT_EQ(page[y * 640 + 5], inside ? 0 : 7) << y;
        EXPECT_EQ(screen_mode()->dirty[y], inside ? 1 : 0) << y;
    }
    EXPECT_EQ(read_screen_cell(1, 2, 0), 'A');
    EXPECT_EQ(read_screen_cell(1, 3, 0), 32);
    EXPECT_EQ(read_screen_cell(80, 5, 0), 32);
    EXPECT_EQ(read_screen_cell(1, 6, 0), 'A');
    // The cursor goes to the view's first row, counted from 0.
    EXPECT_EQ(screen_mode()->cursor_row, 2);
    EXPECT_EQ(screen_mode()->cursor_col, 0);
}

TEST_F(LockTest, ReadScreenCellBoundsAndColourPacking) {
    open(64, 48, 8);  // 8 × 6 cells
    // Columns outside 1..8 and rows outside 1..6 read as 0.
    EXPECT_EQ(read_screen_cell(0, 1, 0), 0);
    EXPECT_EQ(read_screen_cell(9, 1, 0), 0);
    EXPECT_EQ(read_screen_cell(1, 7, 0), 0);
    EXPECT_EQ(read_screen_cell(8, 6, 0), 32);
    EXPECT_EQ(read_screen_cell(8, 6, 1), 15);  // foreground 15 on background 0

    // In this numbered mode the colours are packed as foreground + 16 * background.
    ASSERT_EQ(screen_open_numbered(7, 0, 0, 0, 0), 0);
    fill_cells(0, 0, 1, 1, 0, 'x', 14, 1);
    EXPECT_EQ(read_screen_cell(1, 1, 1), 14 + 16 * 1);

    ASSERT_EQ(screen_open_sized(64, 48, 32, 1, 0, 0), 0);
    // At 32 bits each colour comes back whole: mode 1 gives the foreground and mode 2 the
    // background.
    fill_cells(0, 0, 1, 1, 0, 'x', 0xFF112233, 0xFF445566);
    EXPECT_EQ(static_cast<std::uint32_t>(read_screen_cell(1, 1, 1)), 0xFF112233u);
    EXPECT_EQ(static_cast<std::uint32_t>(read_screen_cell(1, 1, 2)), 0xFF445566u);
}

TEST_F(LockTest, ScreenPointerIsTheWorkPage) {
    // With no screen open there is no work page.
    EXPECT_EQ(screen_pointer(), nullptr);
    open(64, 48, 16);
    EXPECT_EQ(screen_pointer(), screen_mode()->pages[0]);
}

TEST_F(LockTest, MouseWithoutADriverMouseFails) {
    std::int32_t x = 5, y = 5, wheel = 5, buttons = 5, clip = 5;
    EXPECT_EQ(gfx_get_mouse(&x, &y, &wheel, &buttons, &clip), 1);  // no mode
    EXPECT_EQ(x, -1);
    open(64, 48, 8);
    error_set(0);
    // Outputs that are not wanted may be null; the failure also sets the error code to 1.
    EXPECT_EQ(gfx_get_mouse(&x, &y, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(error_get(), 1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(gfx_set_mouse(1, 1, 1, 0), 1);
}

}  // namespace
}  // namespace zn
