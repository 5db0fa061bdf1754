// Mode set: the numbered table, sized modes and depth rules, refusals that leave the open
// mode alone, the driver search passes, closing, the title and failed allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/core/mode_set.h"
#include "runtime/console.h"
#include "runtime/os.h"
#include "test_support/recording_driver.h"
#include "gfx/drivers/display_driver.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

using test::driver_log;
using test::DriverListGuard;

// The runtime's console hooks are copied as an array of CONSOLE_HOOK_COUNT function pointers, and
// the non-null ones are counted. This relies on the hooks being laid out as exactly that many
// pointers. The tests expect all of them set while a mode is open and none otherwise.
int hooks_set() {
    void (*slots[CONSOLE_HOOK_COUNT])();
    std::memcpy(slots, &runtime_context().hooks, sizeof slots);
    int n = 0;
    for (auto* s : slots)
        n += s != nullptr;
    return n;
}

class ModeSetTest : public ::testing::Test {
protected:
    // Both ways of naming a driver are cleared, so each test starts with the unnamed driver
    // search.
    void SetUp() override {
        test::set_zavev(nullptr);
        screen_set_driver_name(nullptr);
    }
    void TearDown() override { screen_close_at_exit(); }
};

// These are the expected values for one table row. line_repeat multiplies the height given to the
// driver, palette is the palette_desc count, and font is the glyph height.
struct NumberedCase {
    std::int32_t mode, width, height, depth, line_repeat, palette, font, cols, rows;
};

TEST_F(ModeSetTest, NumberedModesFollowTheTable) {
    const NumberedCase cases[] = {
        {1, 320, 200, 2, 1, 16, 8, 40, 25},       {2, 640, 200, 1, 2, 16, 8, 80, 25},
        {7, 320, 200, 4, 1, 16, 8, 40, 25},       {8, 640, 200, 4, 2, 16, 8, 80, 25},
        {9, 640, 350, 4, 1, 64, 14, 80, 25},      {10, 640, 350, 1, 1, 2, 14, 80, 25},
        {11, 640, 480, 1, 1, 2, 16, 80, 30},      {12, 640, 480, 4, 1, 256, 16, 80, 30},
        {13, 320, 200, 8, 1, 256, 8, 40, 25},     {14, 320, 240, 8, 1, 256, 8, 40, 30},
        {15, 400, 300, 8, 1, 256, 8, 50, 37},     {16, 512, 384, 8, 1, 256, 16, 64, 24},
        {17, 640, 400, 8, 1, 256, 16, 80, 25},    {18, 640, 480, 8, 1, 256, 16, 80, 30},
        {19, 800, 600, 8, 1, 256, 16, 100, 37},   {20, 1024, 768, 8, 1, 256, 16, 128, 48},
        {21, 1280, 1024, 8, 1, 256, 16, 160, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A depth of 0 and pages of 0 take the row's depth and one page. Under SCREEN_HEADLESS the
        // mode runs on null_driver.
        ASSERT_EQ(screen_open_numbered(c.mode, 0, 0, SCREEN_HEADLESS, 0), 0);
        const ScreenMode* m = screen_mode();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->mode_number, c.mode);
        EXPECT_EQ(m->width, c.width);
        EXPECT_EQ(m->height, c.height);
        EXPECT_EQ(m->depth, c.depth);
        EXPECT_EQ(m->line_repeat, c.line_repeat);
        EXPECT_EQ(m->palette_desc->count, c.palette);
        EXPECT_EQ(m->font->glyph_height, c.font);
        EXPECT_EQ(m->text_cols, c.cols);
        EXPECT_EQ(m->text_rows, c.rows);
        EXPECT_EQ(m->page_count, 1);
        EXPECT_EQ(m->driver, &null_driver);
        // Every page is cleared to the background.
        for (std::int32_t i = 0; i < m->pitch * m->height; ++i) {
            // Only page 0 is checked, across pitch*height bytes. The background is expected to be
            // byte 0.
            ASSERT_EQ(m->pages[0][i], 0) << i;
        }
    }
}

// After a good open, each refused call returns 1, sets the error, and leaves the same mode (same
// id) with every hook still set.
TEST_F(ModeSetTest, RefusalsLeaveTheOpenModeUntouched) {
    ASSERT_EQ(screen_open_sized(320, 200, 8, 1, SCREEN_HEADLESS, 0), 0);
    const std::uint32_t id = screen_mode()->id;
    struct Refusal {
        const char* what;
        std::int32_t (*call)();
    };
    // Capture-free lambdas convert to the plain function pointers that Refusal holds.
    const Refusal refusals[] = {
        {"mode 3", [] { return screen_open_numbered(3, 0, 0, SCREEN_HEADLESS, 0); }},
        {"mode 6", [] { return screen_open_numbered(6, 0, 0, SCREEN_HEADLESS, 0); }},
        {"mode 22", [] { return screen_open_numbered(22, 0, 0, SCREEN_HEADLESS, 0); }},
        {"mode -1", [] { return screen_open_numbered(-1, 0, 0, SCREEN_HEADLESS, 0); }},
        {"depth 3", [] { return screen_open_sized(64, 64, 3, 1, SCREEN_HEADLESS, 0); }},
        {"width 0", [] { return screen_open_sized(0, 64, 8, 1, SCREEN_HEADLESS, 0); }},
        {"height -1", [] { return screen_open_sized(64, -1, 8, 1, SCREEN_HEADLESS, 0); }},
        {"100000 wide",
         [] { return screen_open_sized(100000, 100000, 32, 1, SCREEN_HEADLESS, 0); }},
        {"40000 square", [] { return screen_open_sized(40000, 40000, 32, 1, SCREEN_HEADLESS, 0); }},
        {"too many pages",
         [] { return screen_open_sized(640, 480, 32, 100000, SCREEN_HEADLESS, 0); }},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        // Clearing the error first means an error_get of 1 can only have come from this call.
        error_set(0);
        EXPECT_EQ(r.call(), 1);
        EXPECT_EQ(error_get(), 1);
        ASSERT_NE(screen_mode(), nullptr);
        EXPECT_EQ(screen_mode()->id, id);
        EXPECT_EQ(hooks_set(), CONSOLE_HOOK_COUNT);
    }
}

// Requested depths round up to a stored size: 15 becomes 16 with 2 bytes and mask 0xFFFF, and 24
// becomes 32 with 4 bytes, so the pitch is 100*4 = 400. A pages value of 0 still opens.
TEST_F(ModeSetTest, SizedModesNormaliseTheirDepth) {
    struct Case {
        std::int32_t requested, depth, bytes, flags;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {1, 1, 1, 0, 1},
        {2, 2, 1, 0, 3},
        {4, 4, 1, 0, 15},
        {8, 8, 1, 0, 255},
        {15, 16, 2, 0, 0xFFFF},
        {16, 16, 2, 0, 0xFFFF},
        {24, 32, 4, 0, 0xFFFFFFFF},
        {32, 32, 4, 0, 0xFFFFFFFF},
        {8, 16, 2, SCREEN_OPENGL, 0xFFFF},  // OpenGL raises the depth to at least 16
    };
    // The null driver is selected by name instead of through SCREEN_HEADLESS, so the flag bits are
    // applied. This lets the SCREEN_OPENGL row raise 8 to 16.
    test::set_zavev("null");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        ASSERT_EQ(screen_open_sized(100, 30, c.requested, 0, c.flags, 0), 0);
        const ScreenMode* m = screen_mode();
        EXPECT_EQ(m->depth, c.depth);
        EXPECT_EQ(m->bytes_per_pixel, c.bytes);
        EXPECT_EQ(m->pitch, 100 * c.bytes);
        EXPECT_EQ(m->colour_mask, c.mask);
        EXPECT_EQ((m->flags & SM_OPENGL) != 0, c.flags == SCREEN_OPENGL);
    }
}

// With an 8-pixel font, 640x480 gives an 80x60 text grid. A mode_number of -1 marks a sized open,
// and the page-0 buffer is the visible one.
TEST_F(ModeSetTest, DemoModeLayout) {
    ASSERT_EQ(screen_open_sized(640, 480, 8, 0, SCREEN_HEADLESS, 0), 0);
    const ScreenMode* m = screen_mode();
    EXPECT_EQ(m->page_count, 1);
    EXPECT_EQ(m->pitch, 640);
    EXPECT_EQ(m->colour_mask, 255u);
    EXPECT_EQ(m->palette_desc->count, 256);
    EXPECT_EQ(m->font->glyph_height, 8);
    EXPECT_EQ(m->text_cols, 80);
    EXPECT_EQ(m->text_rows, 60);
    EXPECT_EQ(m->mode_number, -1);
    EXPECT_EQ(m->visible_buffer, m->pages[0]);
}

// Mode 14 takes the deeper request of 16 while keeping its 320x240 size. Mode 7 keeps its table
// depth of 4 despite the same request.
TEST_F(ModeSetTest, NumberedModesAboveThirteenTakeADeeperRequest) {
    ASSERT_EQ(screen_open_numbered(14, 16, 0, SCREEN_HEADLESS, 0), 0);
    EXPECT_EQ(screen_mode()->width, 320);
    EXPECT_EQ(screen_mode()->height, 240);
    EXPECT_EQ(screen_mode()->depth, 16);
    ASSERT_EQ(screen_open_numbered(7, 16, 0, SCREEN_HEADLESS, 0), 0);
    EXPECT_EQ(screen_mode()->depth, 4);
}

// SCREEN_HEADLESS drops the other flag bits. Selecting the null driver by name instead lets
// SCREEN_BLEND through as SM_BLEND.
TEST_F(ModeSetTest, HeadlessAppliesNoFlagBits) {
    ASSERT_EQ(screen_open_sized(64, 64, 32, 1, SCREEN_HEADLESS, 0), 0);
    EXPECT_EQ(screen_mode()->flags & (SM_BLEND | SM_OPENGL), 0u);
    test::set_zavev("null");
    ASSERT_EQ(screen_open_sized(64, 64, 32, 1, SCREEN_BLEND, 0), 0);
    EXPECT_NE(screen_mode()->flags & SM_BLEND, 0u);
}

// Both grid dimensions that 4000x3000 would give exceed 255, so both are clamped to 255.
TEST_F(ModeSetTest, LargeSizedModesClampTheTextGrid) {
    ASSERT_EQ(screen_open_sized(4000, 3000, 8, 1, SCREEN_HEADLESS, 0), 0);
    EXPECT_EQ(screen_mode()->text_cols, 255);
    EXPECT_EQ(screen_mode()->text_rows, 255);
}

// ---- the driver search ------------------------------------------------------------------

std::vector<std::string> names(const std::vector<test::InitCall>& calls) {
    // Each init call is recorded as "driver/refresh/flags", so the order of tries can be compared
    // as plain strings.
    std::vector<std::string> out;
    for (const auto& c : calls)
        out.push_back(c.driver + "/" + std::to_string(c.refresh) + "/" + std::to_string(c.flags));
    return out;
}

TEST_F(ModeSetTest, UnknownNameSearchesEveryPassThenFails) {
    DriverListGuard guard({&test::recording_alpha, &test::recording_beta});
    test::refuse_init("Alpha", true);
    test::refuse_init("Beta", true);
    test::set_zavev("Zeta");
    // The flags are 0x20 and the refresh is 60. Each driver is tried with refresh 60 and then with
    // 0. After pass 2, the fullscreen bit (1) is inverted, giving 0x21 = 33 for pass 1.
    EXPECT_EQ(screen_open_sized(640, 480, 8, 0, 0x20, 60), 1);
    EXPECT_EQ(error_get(), 1);
    // Passes 4 and 2 try only drivers named Zeta (none); pass 3 tries all; after pass 2 the
    // fullscreen bit is inverted for pass 1.
    const std::vector<std::string> expected = {
        "Alpha/60/32", "Alpha/0/32", "Beta/60/32", "Beta/0/32",
        "Alpha/60/33", "Alpha/0/33", "Beta/60/33", "Beta/0/33",
    };
    EXPECT_EQ(names(driver_log().inits), expected);
    // Eight inits and eight exits: every refused init is followed by exit.
    EXPECT_EQ(driver_log().exits.size(), 8u);  // every failed init is followed by exit
    // After a search that fails completely, no mode is open and no hook is set.
    EXPECT_EQ(screen_mode(), nullptr);
    EXPECT_EQ(hooks_set(), 0);
}

TEST_F(ModeSetTest, NoNameInvertsFullscreenAfterEveryFailedPass) {
    DriverListGuard guard({&test::recording_alpha, &test::recording_beta});
    test::refuse_init("Alpha", true);
    test::refuse_init("Beta", true);
    // Even at refresh 0 each driver is tried twice. Fullscreen 1 is used first, then 0 after the
    // failed pass.
    EXPECT_EQ(screen_open_sized(320, 200, 8, 0, SCREEN_FULLSCREEN, 0), 1);
    const std::vector<std::string> expected = {
        "Alpha/0/1", "Alpha/0/1", "Beta/0/1", "Beta/0/1",
        "Alpha/0/0", "Alpha/0/0", "Beta/0/0", "Beta/0/0",
    };
    EXPECT_EQ(names(driver_log().inits), expected);
}

TEST_F(ModeSetTest, NamedDriverIsTriedFirstIgnoringCase) {
    DriverListGuard guard({&test::recording_alpha, &test::recording_beta});
    test::set_zavev("bEtA");
    // The name matches regardless of case, so Beta is the one init. Mode 2 is 640x200 with
    // line_repeat 2, and the numbered open adds SCREEN_FIXED and SCREEN_BORDERLESS to the
    // requested SCREEN_LAYERED.
    ASSERT_EQ(screen_open_numbered(2, 0, 0, SCREEN_LAYERED, 70), 0);
    ASSERT_EQ(driver_log().inits.size(), 1u);
    const auto& call = driver_log().inits[0];
    EXPECT_EQ(call.driver, "Beta");
    EXPECT_EQ(call.width, 640);
    EXPECT_EQ(call.height, 400);  // height × line_repeat
    EXPECT_EQ(call.depth, 1);
    EXPECT_EQ(call.refresh, 70);
    EXPECT_EQ(call.flags, SCREEN_LAYERED | SCREEN_FIXED | SCREEN_BORDERLESS);
    EXPECT_EQ(screen_mode()->driver, &test::recording_beta);
}

TEST_F(ModeSetTest, RefusingDriverIsRetriedWithoutRefreshThenTheNextIsTaken) {
    DriverListGuard guard({&test::recording_alpha, &test::recording_beta});
    test::refuse_init("Alpha", true);
    // Alpha refuses at 85 and at 0, and exit follows each refusal. Beta then accepts at the
    // requested 85.
    ASSERT_EQ(screen_open_sized(320, 200, 8, 0, 0, 85), 0);
    const std::vector<std::string> expected = {"Alpha/85/0", "Alpha/0/0", "Beta/85/0"};
    EXPECT_EQ(names(driver_log().inits), expected);
    EXPECT_EQ(driver_log().exits, (std::vector<std::string>{"Alpha", "Alpha"}));
    EXPECT_EQ(screen_mode()->driver, &test::recording_beta);
    // Replacing the mode stops the driver first.
    ASSERT_EQ(screen_open_numbered(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(driver_log().exits.back(), "Beta");
}

TEST_F(ModeSetTest, NullInCapitalsSelectsTheNullDriver) {
    DriverListGuard guard({&test::recording_alpha});
    test::set_zavev("NULL");
    // "NULL" selects null_driver directly, so no listed driver's init runs. The driver reports its
    // name as "Null".
    ASSERT_EQ(screen_open_sized(320, 200, 8, 0, 0, 0), 0);
    EXPECT_TRUE(driver_log().inits.empty());
    EXPECT_EQ(screen_mode()->driver, &null_driver);
    EXPECT_STREQ(screen_mode()->driver->name, "Null");
    // Drawing still works in memory; lock and unlock do nothing.
    screen_lock();
    screen_clear(0);
    screen_unlock(-1, -1);
    // unlock(-1, -1) after clearing marks rows as dirty, including row 199, the last of 200.
    EXPECT_EQ(screen_mode()->dirty[199], 1);
}

TEST_F(ModeSetTest, DriverNameSettingTakesPrecedenceOverTheEnvironment) {
    DriverListGuard guard({&test::recording_alpha, &test::recording_beta});
    test::set_zavev("Alpha");
    // This name wins over the one given through set_zavev. The name is cleared at the end, as
    // SetUp also does.
    screen_set_driver_name("beta");
    ASSERT_EQ(screen_open_sized(320, 200, 8, 0, 0, 0), 0);
    EXPECT_EQ(screen_mode()->driver, &test::recording_beta);
    screen_set_driver_name(nullptr);
}

// ---- closing --------------------------------------------------------------------------

TEST_F(ModeSetTest, HooksAreAllSetExactlyWhileAModeIsOpen) {
    EXPECT_EQ(hooks_set(), 0);
    ASSERT_EQ(screen_open_sized(64, 64, 8, 1, SCREEN_HEADLESS, 0), 0);
    EXPECT_EQ(hooks_set(), CONSOLE_HOOK_COUNT);
    ASSERT_EQ(screen_open_numbered(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(hooks_set(), 0);
    EXPECT_EQ(screen_mode(), nullptr);
}

TEST_F(ModeSetTest, ModeZeroResetsTheConsoleAndTheExitHandlerDoesNot) {
    std::int32_t c = 0, r = 0;
    // When os::console_size reports a real terminal, the test is skipped because the terminal's
    // size cannot be forced.
    if (os::console_size(&c, &r))
        GTEST_SKIP() << "a real terminal decides its own size";
    auto size = [] {
        std::int32_t columns = 0, rows = 0;
        text_size(&columns, &rows);
        return std::make_pair(columns, rows);
    };
    set_text_size(100, 40);
    ASSERT_EQ(screen_open_sized(64, 64, 8, 1, SCREEN_HEADLESS, 0), 0);
    // screen_close_at_exit removes every hook but leaves the 100x40 text size alone.
    screen_close_at_exit();
    EXPECT_EQ(hooks_set(), 0);
    EXPECT_EQ(size(), std::make_pair(100, 40));

    ASSERT_EQ(screen_open_sized(64, 64, 8, 1, SCREEN_HEADLESS, 0), 0);
    // Closing through mode 0 instead resets the console to 80x25, with the view spanning rows 0 to
    // 24.
    ASSERT_EQ(screen_open_numbered(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(size(), std::make_pair(80, 25));
    EXPECT_EQ(text_view_top(), 0);
    EXPECT_EQ(text_view_bottom(), 24);
}

// ---- title ----------------------------------------------------------------------------

TEST_F(ModeSetTest, TitleDefaultsToTheExecutableNameAndSurvivesModeChanges) {
    DriverListGuard guard({&test::recording_alpha});
    // After the title is forgotten, the next open derives it from the executable name.
    screen_forget_title();
    ASSERT_EQ(screen_open_sized(64, 64, 8, 1, 0, 0), 0);
    EXPECT_STREQ(screen_title(), "zngfx_tests");  // no directory, no extension
    EXPECT_EQ(driver_log().last_title, "zngfx_tests");

    // A new title goes to the open driver at once and is given again to the driver at the next
    // open.
    screen_set_title("first title");
    EXPECT_EQ(driver_log().last_title, "first title");  // told to the open driver at once
    ASSERT_EQ(screen_open_sized(32, 32, 8, 1, 0, 0), 0);
    EXPECT_EQ(driver_log().inits.back().driver, "Alpha");
    EXPECT_EQ(driver_log().last_title, "first title");

    const std::string longer(200, 'x');
    // A 200-character title is cut to 127 characters.
    screen_set_title(longer.c_str());
    EXPECT_EQ(std::string(screen_title()), std::string(127, 'x'));
}

// ---- failed allocations ---------------------------------------------------------------

TEST_F(ModeSetTest, EveryFailedAllocationLeavesNoModeAndLeaksNothing) {
    // Allocations of one open: record, page array, two pages, dirty, two palettes,
    // attribute map, key table, events, conversion block.
    for (std::int32_t nth = 1; nth <= 11; ++nth) {
        SCOPED_TRACE(nth);
        ASSERT_EQ(screen_open_sized(64, 64, 8, 1, SCREEN_HEADLESS, 0), 0);
        // mode_set_fail_allocation makes the nth allocation of the next open fail, for each of the
        // eleven allocations. Unlike a refusal, this failed open also leaves the earlier 64x64
        // mode gone.
        mode_set_fail_allocation(nth);
        error_set(0);
        EXPECT_EQ(screen_open_sized(320, 200, 16, 2, SCREEN_HEADLESS, 0), 1);
        // The failure is switched off before the checks, so later opens allocate normally.
        mode_set_fail_allocation(0);
        EXPECT_EQ(error_get(), 1);
        EXPECT_EQ(screen_mode(), nullptr);
        EXPECT_EQ(hooks_set(), 0);
        EXPECT_EQ(conversion_block(), nullptr);
    }
    // And the next open works again.
    ASSERT_EQ(screen_open_sized(320, 200, 16, 2, SCREEN_HEADLESS, 0), 0);
    // The successful retry allocates a conversion block again.
    EXPECT_NE(conversion_block(), nullptr);
}

}  // namespace
}  // namespace zn
