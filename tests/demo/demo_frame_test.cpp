// The demo's own frame code run with a clock the test controls: golden CRC-32s of the page
// and palette along one timeline, the nine-second switch, and the picture traced circle by
// circle for its edge cases (first frame, reveal 1 and 2, spread 0, no segments).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "input/key_queue.h"
#include "demo/demo.h"
#include "gfx/core/mode_set.h"
#include "test_support/crc32.h"
#include "test_support/recording_driver.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

// The clock: readings from the script first, in order, then `g_now`.
std::vector<double> g_script;
std::size_t g_next = 0;
double g_now = 0.0;

double test_clock() {
    return g_next < g_script.size() ? g_script[g_next++] : g_now;
}

struct Circle {
    float x, y, radius;
    std::uint32_t colour;
    std::int32_t fill;
};

std::vector<Circle> trace(const DemoPath& path) {
    std::vector<Circle> circles;
    path_trace(
        path,
        CircleSink{
            [](void* user, float x, float y, float radius, std::uint32_t colour,
               std::int32_t fill) {
                static_cast<std::vector<Circle>*>(user)->push_back({x, y, radius, colour, fill});
            },
            &circles});
    return circles;
}

constexpr std::size_t CIRCLES_PER_POSITION = 8 * 4;  // eight groups of four rings
constexpr std::size_t MARKERS = 6;

// The base centre (group 1) of every drawn position.
std::vector<std::pair<float, float>> base_centres(const std::vector<Circle>& circles) {
    std::vector<std::pair<float, float>> centres;
    for (std::size_t i = 0; i + MARKERS < circles.size(); i += CIRCLES_PER_POSITION) {
        centres.emplace_back(circles[i].x, circles[i].y);
    }
    return centres;
}

// Parameters an evaluator was asked for (x calls only), answering as the chord.
std::vector<double> g_parameters;
std::int32_t recording_line(const ArrayDesc* points, double t, std::int32_t axis) {
    if (axis == 0)
        g_parameters.push_back(t);
    return eval_line(points, t, axis);
}

class DemoFrames : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_start(0, nullptr);
        g_script.clear();
        g_next = 0;
        g_now = 0.0;
        screen_set_driver_name("null");
        demo_start(state, test_clock);
        screen_set_driver_name(nullptr);
        ASSERT_NE(screen_mode(), nullptr);
    }
    void TearDown() override { screen_close_at_exit(); }

    void frame_at(double seconds) {
        g_now = seconds;
        demo_render(state);
    }

    DemoState state{};
};

TEST_F(DemoFrames, StartUpState) {
    EXPECT_EQ(state.path.segments, 30);
    EXPECT_EQ(state.path.reveal, 0.0);
    EXPECT_EQ(state.path.reveal_phase, -1.5707963);
    EXPECT_EQ(state.path.evaluate, &eval_line);
    EXPECT_EQ(state.path.points[0].x, 20);
    EXPECT_EQ(state.path.points[3].y, 450);
    EXPECT_EQ(state.path.points[5].x, 600);
    EXPECT_EQ(screen_mode()->width, 640);
    EXPECT_EQ(screen_mode()->height, 480);
    EXPECT_EQ(screen_mode()->depth, 8);
}

struct Golden {
    double seconds;
    const char* what;
    std::uint32_t page;
    std::uint32_t palette;
    PathEvaluator evaluator;
};

// The page and palette after each frame are fixed: both builds (x86-64 and 32-bit x87)
// must produce exactly these.
void expect_goldens(DemoState& state, const std::vector<Golden>& goldens) {
    for (const Golden& g : goldens) {
        g_now = g.seconds;
        demo_render(state);
        const ScreenMode* mode = screen_mode();
        EXPECT_EQ(
            test::crc32(mode->visible_buffer, static_cast<std::size_t>(mode->pitch) * mode->height),
            g.page)
            << g.what;
        EXPECT_EQ(test::crc32(mode->palette, 256 * sizeof(std::uint32_t)), g.palette) << g.what;
        EXPECT_EQ(state.path.evaluate, g.evaluator) << g.what;
    }
}

TEST_F(DemoFrames, GoldenFramesFromStart) {
    expect_goldens(
        state, {
                   {0.0, "first frame: every position at the first point", 0xA3C0361Cu, 0x99543002u,
                    eval_line},
                   {0.5, "reveal exactly 1: the chord floored at k/30", 0xEEAD1527u, 0xFE3A0800u,
                    eval_line},
                   {4.25, "line phase, the stretch shrinking", 0x4F2272C2u, 0xDD1B2252u, eval_line},
               });
}

TEST_F(DemoFrames, GoldenFramesAroundTheNineSecondSwitch) {
    // Start-up reads half a second apart: the phases run from the first read and the switch
    // from the second, so at nine seconds the whole path is out (from a single start it
    // would have shrunk to its end point, where chord and curve meet).
    g_script = {-0.5, 0.0};
    g_next = 0;
    screen_set_driver_name("null");
    demo_start(state, test_clock);
    screen_set_driver_name(nullptr);
    expect_goldens(
        state,
        {
            {9.0, "nine seconds exactly: still the chord", 0x0F6BAF6Au, 0x28679FFDu, eval_line},
            {9.015625, "just past nine seconds: the curve", 0x5F7A089Fu, 0xA6C4F404u, eval_bezier},
            {10.75, "curve phase with reveal above 1", 0x75C3C0C9u, 0xD96C1A2Fu, eval_bezier},
        });
    EXPECT_GT(state.path.reveal, 1.0);
}

TEST_F(DemoFrames, FirstFrameDrawsEveryPositionAtTheFirstPoint) {
    frame_at(0.0);
    EXPECT_LT(state.path.reveal, 1e-12);
    EXPECT_EQ(state.path.spread, 0.875);
    EXPECT_EQ(state.blend, 1.0);
    const std::vector<Circle> circles = trace(state.path);
    ASSERT_EQ(circles.size(), 29 * CIRCLES_PER_POSITION + MARKERS);
    // (20, 20) pulled by 0.875: 320 + 300 × 0.875 = 582.5 and 240 + 220 × 0.875 = 432.5,
    // both ties, both to the even neighbour.
    for (const auto& [x, y] : base_centres(circles)) {
        EXPECT_EQ(x, 582.0f);
        EXPECT_EQ(y, 432.0f);
    }
}

TEST_F(DemoFrames, EightMirroredGroupsOfFourRingsThenTheMarkers) {
    frame_at(0.0);
    const std::vector<Circle> circles = trace(state.path);
    // Base (582, 432): 4·432/3 = 576, 3·582/4 = 436.5, mirrored about 640 and 480.
    const float expected[8][2] = {{582, 432}, {576, 436.5f}, {58, 432}, {64, 436.5f},
                                  {582, 48},  {576, 43.5f},  {58, 48},  {64, 43.5f}};
    for (std::size_t group = 0; group < 8; ++group) {
        for (std::size_t ring = 0; ring < 4; ++ring) {
            const Circle& c = circles[group * 4 + ring];
            EXPECT_EQ(c.x, expected[group][0]) << "group " << group + 1;
            EXPECT_EQ(c.y, expected[group][1]) << "group " << group + 1;
            EXPECT_EQ(c.radius, 13.0f - 3.0f * static_cast<float>(ring));
            EXPECT_EQ(c.colour, 111u + 32u * ring);
            EXPECT_EQ(c.fill, -1);
        }
    }
    for (std::size_t i = 0; i < MARKERS; ++i) {
        const Circle& m = circles[circles.size() - MARKERS + i];
        EXPECT_EQ(m.x, static_cast<float>(state.path.points[i].x));
        EXPECT_EQ(m.y, static_cast<float>(state.path.points[i].y));
        EXPECT_EQ(m.radius, 3.0f);
        EXPECT_EQ(m.colour, 65280u);
        EXPECT_EQ(m.fill, 0);
    }
}

TEST_F(DemoFrames, RevealOneDrawsTheWholeParameterRange) {
    // Half a second after start the reveal phase is exactly 0, so reveal is exactly 1.
    frame_at(0.5);
    ASSERT_EQ(state.path.reveal, 1.0);
    state.path.evaluate = recording_line;
    g_parameters.clear();
    trace(state.path);
    ASSERT_EQ(g_parameters.size(), 29u);
    // s = 1, o = 0: the parameters are the loop's own accumulated steps.
    volatile double t = 1.0 / 30;
    for (double p : g_parameters) {
        EXPECT_EQ(p, t);
        t = t + 1.0 / 30;
    }
}

TEST_F(DemoFrames, RevealAboveOneShrinksTowardTheEnd) {
    struct Case {
        double reveal;
        double first, last;  // parameter of the first and last drawn position
    };
    const Case cases[] = {
        {2.0, 1.0, 1.0},  // s = 0, o = 1: every position at the end
        {1.5, 0.5 + 0.5 / 30, 0.5 + 0.5 * 29 / 30},
        {0.5, 0.5 / 30, 0.5 * 29 / 30},
    };
    for (const Case& c : cases) {
        state.path.reveal = c.reveal;
        state.path.evaluate = recording_line;
        g_parameters.clear();
        const std::vector<Circle> circles = trace(state.path);
        ASSERT_EQ(g_parameters.size(), 29u) << c.reveal;
        EXPECT_NEAR(g_parameters.front(), c.first, 1e-12) << c.reveal;
        EXPECT_NEAR(g_parameters.back(), c.last, 1e-12) << c.reveal;
        if (c.reveal == 2.0) {
            for (double p : g_parameters)
                EXPECT_EQ(p, 1.0);
            const auto centres = base_centres(circles);
            for (const auto& centre : centres)
                EXPECT_EQ(centre, centres.front());
        }
    }
}

TEST_F(DemoFrames, SpreadZeroCollapsesEveryGroupOntoTheCentre) {
    frame_at(1.25);
    state.path.spread = 0.0;
    const std::vector<Circle> circles = trace(state.path);
    ASSERT_EQ(circles.size(), 29 * CIRCLES_PER_POSITION + MARKERS);
    for (std::size_t i = 0; i + MARKERS < circles.size(); ++i) {
        EXPECT_EQ(circles[i].x, 320.0f);
        EXPECT_EQ(circles[i].y, 240.0f);
    }
}

TEST_F(DemoFrames, NoSegmentsOrNegativeSegmentsDrawOnlyTheMarkers) {
    frame_at(0.75);
    for (std::int32_t segments : {0, -1, -30}) {
        state.path.segments = segments;
        EXPECT_EQ(trace(state.path).size(), MARKERS) << segments;
    }
    state.path.segments = 1;  // the first step reaches t = 1, already past 0.99
    EXPECT_EQ(trace(state.path).size(), MARKERS);
    state.path.segments = 2;
    EXPECT_EQ(trace(state.path).size(), CIRCLES_PER_POSITION + MARKERS);
}

TEST_F(DemoFrames, BezierTakesOverOnAFreshReadPastNineSeconds) {
    // The frame's first clock read gives 8.5, the read it keeps as t_prev 8.9, and the
    // switch test's own fresh read 9.1.
    g_script = {8.5, 8.9, 9.1};
    demo_render(state);
    EXPECT_EQ(state.t_prev, 8.9);
    EXPECT_EQ(state.path.evaluate, &eval_bezier);
    frame_at(9.2);
    EXPECT_EQ(state.path.evaluate, &eval_bezier);  // and it stays
}

TEST_F(DemoFrames, TimeStepRunsFromTheLastStoredReading) {
    // dt of the second frame is 2.0 − 1.5 (its first clock read minus the first frame's
    // t_prev): the palette phase is 17 × (1.0 + 0.5).
    g_script = {1.0, 1.5, 1.5, 2.0, 2.0, 2.0};
    demo_render(state);
    demo_render(state);
    EXPECT_EQ(state.palette_phase, 25.5);
}

TEST_F(DemoFrames, EscapeHeldEndsTheLoop) {
    ScreenMode* mode = screen_mode();
    g_now = 0.25;
    EXPECT_FALSE(demo_frame(state));
    mode->key_down[1] = 1;
    EXPECT_TRUE(demo_frame(state));
    mode->key_down[1] = 0;
    mode->key_down[57] = 1;  // any other key: no effect
    EXPECT_FALSE(demo_frame(state));
    mode->key_down[57] = 0;
}

// The whole run on a thread of its own. A run that has not ended after a few seconds fails
// the test, and is then ended (Escape held, keys typed) so the test can go on.
bool run_ends(DemoState& state) {
    auto run = std::async(std::launch::async, [&state] { demo_run(state); });
    if (run.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    screen_mode()->key_down[1] = 1;
    while (run.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        key_post(' ');
    return false;
}

void drain_keys() {
    while (key_fetch() != 0 || key_pending() != 0) {
    }
    key_hit_take();
}

// What the window manager's close button and a destroyed window leave: the close code in the
// key queue and a close event; each alone ends the run, without waiting for a key.
TEST_F(DemoFrames, CloseRequestsEndTheRun) {
    g_now = 0.25;
    struct Case {
        const char* what;
        bool key, event;
    };
    for (const Case& c : {Case{"close code", true, false}, Case{"close event", false, true},
                          Case{"both", true, true}}) {
        SCOPED_TRACE(c.what);
        drain_keys();
        state.close_requested = false;
        key_post('a');  // a key typed before does not hide the close code behind it
        if (c.key)
            key_post(KEY_CLOSE_WINDOW);
        if (c.event)
            event_post(ScreenEvent{EV_CLOSE_REQUEST, {0, 0, 0, 0}});
        EXPECT_TRUE(run_ends(state));
        EXPECT_TRUE(state.close_requested);
        screen_mode()->key_down[1] = 0;
    }
    drain_keys();
}

// Escape held without a key press (it went down while another window had focus): no key-hit
// was recorded, and the final wait still ends by itself.
TEST_F(DemoFrames, EscapeWithoutAKeyPressStillEndsTheRun) {
    g_now = 0.25;
    drain_keys();
    screen_mode()->key_down[1] = 1;
    EXPECT_TRUE(run_ends(state));
    EXPECT_FALSE(state.close_requested);
    screen_mode()->key_down[1] = 0;
    drain_keys();
}

// Run as it would be with neither a display nor a terminal: one line on stderr says which
// driver shows the picture, or that none opened.
TEST(DemoDriverReport, SaysOnceWhichDriverOrNone) {
    runtime_start(0, nullptr);
    g_script.clear();
    g_now = 0.0;
    DemoState state{};
    {
        test::DriverListGuard no_drivers({});
        testing::internal::CaptureStderr();
        demo_start(state, test_clock);
        demo_frame(state);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind("zndemo: no display driver opened (", 0), 0u) << said;
        EXPECT_NE(said.find("); running in the console without a picture until Escape\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "said more than once: " << said;
    }
    screen_set_driver_name("null");
    testing::internal::CaptureStderr();
    demo_start(state, test_clock);
    demo_frame(state);
    const std::string said = testing::internal::GetCapturedStderr();
    screen_set_driver_name(nullptr);
    screen_close_at_exit();
    EXPECT_EQ(said, "zndemo: 640x480x8 on the Null driver\n");
}

TEST(DemoPalette, BlendOneHalfRoundsTiesToEven) {
    EXPECT_EQ(demo_palette_entry(1, 0.5).green, 0);
    EXPECT_EQ(demo_palette_entry(1, 0.5).blue, 0);
    EXPECT_EQ(demo_palette_entry(3, 0.5).green, 2);
    EXPECT_EQ(demo_palette_entry(3, 0.5).blue, 2);
    EXPECT_EQ(demo_palette_entry(5, 0.5).green, 2);
    EXPECT_EQ(demo_palette_entry(0, 0.3).green, 0);  // entry 0 is always black
    EXPECT_EQ(demo_palette_entry(0, 0.3).blue, 0);
    EXPECT_EQ(demo_palette_entry(255, 1.0).blue, 255);
    EXPECT_EQ(demo_palette_entry(255, 1.0).green, 0);
}

TEST(DemoPalette, GreenPlusBlueStaysWithinOneOfTheIndex) {
    for (double blend = 0.0; blend <= 1.0; blend += 1.0 / 97) {
        for (std::int32_t i = 0; i < 256; ++i) {
            const DemoPaletteEntry e = demo_palette_entry(i, blend);
            EXPECT_LE(std::abs(e.green + e.blue - i), 1) << i << " at " << blend;
            EXPECT_GE(e.green, 0);
            EXPECT_GE(e.blue, 0);
        }
    }
}

TEST_F(DemoFrames, PalettePhaseOfHalfPiBlendsExactlyHalf) {
    // cos(π/2 as a double) is 6e-17: (c + 1) / 2 rounds to exactly 0.5.
    state.palette_phase = 1.5707963267948966;
    frame_at(0.0);
    EXPECT_EQ(state.blend, 0.5);
}

// Without a screen the drawing calls do nothing, the clear and the key test fall back to
// the console, and the loop still runs.
TEST(DemoConsoleFallback, FramesRunWithoutAScreen) {
    runtime_start(0, nullptr);
    test::DriverListGuard no_drivers({});
    g_script.clear();
    g_next = 0;
    g_now = 0.0;
    DemoState state{};
    demo_start(state, test_clock);
    ASSERT_EQ(screen_mode(), nullptr);
    g_now = 9.5;
    EXPECT_FALSE(demo_frame(state));  // no terminal to hold Escape on
    EXPECT_EQ(state.path.evaluate, &eval_bezier);
}

}  // namespace
}  // namespace zn
