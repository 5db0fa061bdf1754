// Messages of failed opens: each refusal says why, a driver's own reason reaches the
// program, an unknown driver name is named (on stderr once), and no message outlives its
// error.
#include <gtest/gtest.h>

#include <string>

#include "gfx/core/mode_set.h"
#include "gfx/drivers/display_driver.h"
#include "runtime/error_text.h"
#include "test_support/recording_driver.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

using test::DriverListGuard;

// Two drivers that refuse every open and leave their reason, as a windowed driver does.
std::int32_t no_display_init(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t) {
    // The reason is left through error_set_text before returning -1, and the tests expect that
    // exact text as the open's message: alone when this is the only driver with a reason, and
    // prefixed with "Window: " when other drivers leave reasons too.
    error_set_text("DISPLAY is not set");
    return -1;
}
std::int32_t no_server_init(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                            std::int32_t) {
    // The reason is built through error_format_text, so the tests also check that formatted text
    // reaches the program, here as "cannot connect to display :99".
    error_format_text("cannot connect to display %s", ":99");
    return -1;
}
// This is shared as exit, lock and unlock. Each of these drivers refuses in init, so only exit
// matters: it runs after the failed init.
void nothing() {}

// Only name and init differ between the two refusing drivers. Every optional entry is null, which
// is enough because neither driver ever gets a mode open.
constexpr DisplayDriver refusing_driver(const char* name,
                                        std::int32_t (*init)(const char*, std::int32_t,
                                                             std::int32_t, std::int32_t,
                                                             std::int32_t, std::int32_t)) {
    return DisplayDriver{.name = name,
                         .init = init,
                         .exit = nothing,
                         .lock = nothing,
                         .unlock = nothing,
                         .set_palette = nullptr,
                         .wait_vsync = nullptr,
                         .get_mouse = nullptr,
                         .set_mouse = nullptr,
                         .set_window_title = nullptr,
                         .set_window_pos = nullptr,
                         .fetch_modes = nullptr,
                         .flip = nullptr,
                         .poll_events = nullptr};
}
// The name "Window" is the prefix of this driver's reason when several reasons are joined.
const DisplayDriver no_display = refusing_driver("Window", no_display_init);
// The name "Remote" is the prefix of this driver's reason in the joined message.
const DisplayDriver no_server = refusing_driver("Remote", no_server_init);

// TearDown closes any mode a test left open and clears the driver name given through set_zavev, so
// the next test starts with no mode and no name.
class ModeSetErrorTest : public ::testing::Test {
protected:
    void TearDown() override {
        screen_close_at_exit();
        test::set_zavev(nullptr);
    }
};

struct Refusal {
    const char* what;
    // Any value of 0 or more takes screen_open_numbered instead, with width and height unused.
    std::int32_t mode;  // -1: sized open
    std::int32_t width, height, depth, pages;
    const char* text;
};

// Each refusal returns 1, sets error 1, and its text names the rejected value together with what
// is allowed. The last check shows that a later success clears that text.
TEST_F(ModeSetErrorTest, RefusedRequestsSayWhy) {
    const Refusal cases[] = {
        {"depth", -1, 320, 200, 7, 1, "unsupported depth 7 (1, 2, 4, 8, 15, 16, 24 or 32)"},
        {"too wide", -1, 100000, 100000, 8, 1,
         "size 100000x100000 too large (at most 65535 each way)"},
        {"empty", -1, 0, 10, 8, 1, "size 0x10 is empty"},
        {"pages beyond memory", -1, 65535, 65535, 32, 1, "size 65535x65535x32 too large"},
        {"too many pages", -1, 640, 480, 8, 5000, "size 640x480x8, 5000 pages too large"},
        {"empty table row", 3, 0, 0, 8, 1, "no screen mode 3 (there are 1, 2 and 7 to 21)"},
        {"past the table", 22, 0, 0, 8, 1, "no screen mode 22 (there are 1, 2 and 7 to 21)"},
    };
    for (const Refusal& c : cases) {
        const std::int32_t result =
            c.mode < 0 ? screen_open_sized(c.width, c.height, c.depth, c.pages, SCREEN_HEADLESS, 0)
                       : screen_open_numbered(c.mode, c.depth, c.pages, SCREEN_HEADLESS, 0);
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(error_get(), 1) << c.what;
        EXPECT_STREQ(error_text(), c.text) << c.what;
    }
    // The row for mode 13 is copied and its height is set to 0, then it is passed straight to
    // screen_set_mode. The message takes its 320 width from the table row.
    ModeSpec flat = mode_table(13);
    flat.height = 0;
    EXPECT_EQ(screen_set_mode(&flat, 13, 8, 1, 0, SCREEN_HEADLESS), 1);
    EXPECT_STREQ(error_text(), "mode 320x0x8 is not valid");

    // The success comes after refusals that each left a message, so an empty text shows that
    // opening clears it.
    ASSERT_EQ(screen_open_sized(64, 64, 8, 1, SCREEN_HEADLESS, 0), 0);
    EXPECT_STREQ(error_text(), "") << "a success leaves no message";
}

TEST_F(ModeSetErrorTest, TheDriversOwnReasonReachesTheProgram) {
    // no_display is the only listed driver, so its reason is the whole message, with no
    // driver-name prefix.
    DriverListGuard guard({&no_display});
    EXPECT_EQ(screen_open_sized(320, 200, 8, 1, 0, 0), 1);
    EXPECT_STREQ(error_text(), "DISPLAY is not set");
}

TEST_F(ModeSetErrorTest, SeveralReasonsAreNamedByDriver) {
    // Alpha refuses without a reason and is left out. The two reasons are joined by "; ", and each
    // is prefixed with its driver's name.
    DriverListGuard guard({&no_display, &test::recording_alpha, &no_server});
    test::refuse_init("Alpha", true);  // refuses without a word
    EXPECT_EQ(screen_open_sized(320, 200, 8, 1, 0, 0), 1);
    EXPECT_STREQ(error_text(), "Window: DISPLAY is not set; Remote: cannot connect to display :99");
}

// When no driver leaves a reason, the message names the requested width, height and depth.
TEST_F(ModeSetErrorTest, DriversWithoutAReasonGetAGeneralOne) {
    DriverListGuard guard({&test::recording_alpha});
    test::refuse_init("Alpha", true);
    EXPECT_EQ(screen_open_sized(320, 200, 8, 1, 0, 0), 1);
    EXPECT_STREQ(error_text(), "no display driver could open a 320x200x8 screen");
}

TEST_F(ModeSetErrorTest, UnknownDriverNameIsSaidOnceAndTheOthersAreTried) {
    DriverListGuard guard({&no_display, &test::recording_alpha});
    // "null" appears in the available list even though the guard lists only Window and Alpha.
    test::set_zavev("nosuch-once");
    // On both attempts Alpha still opens. Only the first attempt writes the unknown-name notice to
    // stderr.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ::testing::internal::CaptureStderr();
        const std::int32_t result = screen_open_sized(320, 200, 8, 1, 0, 0);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << "another driver still opens";
        EXPECT_EQ(screen_mode()->driver, &test::recording_alpha);
        EXPECT_EQ(said, attempt == 0 ? "zngfx: unknown driver 'nosuch-once' (available: "
                                       "Window, Alpha, null); trying the others\n"
                                     : "")
            << "attempt " << attempt;
    }
    // Once Alpha also refuses, the unknown-name text leads the message. It is followed by Window's
    // reason without a prefix, since only one driver left a reason.
    test::refuse_init("Alpha", true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(screen_open_sized(320, 200, 8, 1, 0, 0), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(error_text(),
                 "unknown driver 'nosuch-once' (available: Window, Alpha, null); "
                 "DISPLAY is not set");
}

TEST_F(ModeSetErrorTest, AReasonLeftByAFailedTryDoesNotOutliveTheOpen) {
    // no_display fails first and leaves its text, then Alpha opens. The open must clear that
    // leftover.
    DriverListGuard guard({&no_display, &test::recording_alpha});
    ASSERT_EQ(screen_open_sized(320, 200, 8, 1, 0, 0), 0);
    EXPECT_STREQ(error_text(), "");
    // The next error without a message of its own must not borrow the driver's old one.
    std::int32_t x, y;
    // This call fails with 1 and no message of its own. It therefore gets the general text, not
    // "DISPLAY is not set".
    EXPECT_EQ(gfx_get_mouse(&x, &y, nullptr, nullptr, nullptr), 1);
    EXPECT_STREQ(error_text(), "bad argument, or not possible in the current state");
}

}  // namespace
}  // namespace zn
