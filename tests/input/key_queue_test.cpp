// Key queue and event ring: the ring keeps its newest 15 codes (127 events), a queued
// character 0 is pending yet reads as 0, extended keys read back as two-character strings,
// the key-down test's bounds, and the scancode of a virtual key.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gfx/core/mode_set.h"
#include "input/key_queue.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

// The queue lives for the whole process: start each test from an empty one.
void drain_keys() {
    while (gfx_key_pending() != 0)
        key_fetch();
    key_hit_take();
}

std::string take_string(String* s) {
    std::string text(s->data, static_cast<std::size_t>(s->length));
    string_release(s);
    return text;
}

class KeyQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        drain_keys();
        screen_set_driver_name("null");
        ASSERT_EQ(screen_open_sized(64, 48, 8, 1, 0, 0), 0);
        screen_set_driver_name(nullptr);
    }
    void TearDown() override {
        screen_close_at_exit();
        drain_keys();
    }
};

TEST_F(KeyQueueTest, SixteenPostsKeepTheLastFifteen) {
    for (std::int32_t code = 1; code <= 16; ++code)
        key_post(code);
    EXPECT_EQ(key_hit_take(), 1);
    for (std::int32_t code = 2; code <= 16; ++code)
        EXPECT_EQ(key_fetch(), code);
    EXPECT_EQ(key_fetch(), 0);
    EXPECT_EQ(gfx_key_pending(), 0);
}

TEST_F(KeyQueueTest, CharacterZeroIsPendingButReadsAsEmpty) {
    key_post(0);
    EXPECT_EQ(gfx_key_pending(), 1);
    EXPECT_EQ(key_fetch(), 0);
    EXPECT_EQ(gfx_key_pending(), 0);
    EXPECT_EQ(key_fetch(), 0);
}

TEST_F(KeyQueueTest, FetchingClearsTheKeyHitFlagPendingDoesNot) {
    key_post('a');
    EXPECT_EQ(gfx_key_pending(), 1);
    EXPECT_EQ(key_queue().key_hit, 1);
    EXPECT_EQ(key_fetch(), 'a');
    EXPECT_EQ(key_queue().key_hit, 0);
}

TEST_F(KeyQueueTest, KeyStringsOfCharactersAndExtendedKeys) {
    struct Case {
        std::int32_t code;
        std::string text;
    };
    const Case cases[] = {
        {'x', "x"},
        {0x48FF, std::string("\xFF"
                             "H",
                             2)},  // cursor up
        {KEY_CLOSE_WINDOW, std::string("\xFF"
                                       "k",
                                       2)},  // close button
        {0x3BFF, std::string("\xFF"
                             ";",
                             2)},  // F1
        {255, std::string("\xFF", 1)},
    };
    for (const Case& c : cases) {
        key_post(c.code);
        EXPECT_EQ(take_string(gfx_key_string()), c.text) << c.code;
    }
    EXPECT_EQ(take_string(gfx_key_string()), "");  // empty queue: the empty string
}

TEST_F(KeyQueueTest, WaitReturnsTheQueuedKey) {
    key_post(0x50FF);
    EXPECT_EQ(gfx_key_wait(), 0x50FF);
}

TEST_F(KeyQueueTest, KeyIsDownReadsTheTableWithinItsBounds) {
    ScreenMode* mode = screen_mode();
    mode->key_down[1] = 1;
    mode->key_down[127] = 1;
    EXPECT_EQ(gfx_key_is_down(1), -1);
    EXPECT_EQ(gfx_key_is_down(127), -1);
    EXPECT_EQ(gfx_key_is_down(2), 0);
    EXPECT_EQ(gfx_key_is_down(128), 0);
    EXPECT_EQ(gfx_key_is_down(-1), 0);
    EXPECT_EQ(gfx_key_is_down(0x7FFFFFFF), 0);
    EXPECT_EQ(key_is_down(1), -1);  // the public operation goes through the graphics slot
}

// Posting from several threads at once while the program reads: the null driver takes no
// lock, so the queue must keep itself consistent. Each code is fetched at most once, only
// codes that were posted come out, and each thread's codes come out in the order posted.
TEST_F(KeyQueueTest, PostsFromSeveralThreadsStayWhole) {
    constexpr std::int32_t THREADS = 4, POSTS = 20000;
    std::atomic<std::int32_t> running{THREADS};
    std::vector<std::thread> posters;
    for (std::int32_t t = 0; t < THREADS; ++t) {
        posters.emplace_back([t, &running] {
            for (std::int32_t i = 1; i <= POSTS; ++i)
                key_post((t + 1) << 16 | i);
            running.fetch_sub(1);
        });
    }
    std::vector<std::int32_t> last_seen(THREADS, 0);
    std::string fault;
    auto take = [&](std::int32_t code) {
        if (code == 0 || !fault.empty())
            return;
        const std::int32_t t = (code >> 16) - 1, i = code & 0xFFFF;
        if (t < 0 || t >= THREADS || i < 1 || i > POSTS) {
            fault = "a code never posted: " + std::to_string(code);
        } else if (i <= last_seen[static_cast<std::size_t>(t)]) {
            fault = "out of order or twice: " + std::to_string(code);
        } else {
            last_seen[static_cast<std::size_t>(t)] = i;
        }
    };
    while (running.load() > 0) {
        take(key_fetch());
        gfx_key_pending();
        key_hit_take();
    }
    for (std::thread& p : posters)
        p.join();
    for (std::int32_t code; (code = key_fetch()) != 0;)
        take(code);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(gfx_key_pending(), 0);
}

TEST(KeyQueueWithoutMode, GraphicsReadersAnswerNothing) {
    drain_keys();
    ASSERT_EQ(screen_mode(), nullptr);
    key_post('q');
    EXPECT_EQ(gfx_key_is_down(1), 0);
    EXPECT_EQ(take_string(gfx_key_string()), "");
    EXPECT_EQ(gfx_key_wait(), 0);
    EXPECT_EQ(gfx_key_pending(), 1);  // the queue itself outlives modes
    drain_keys();
}

TEST(VkToScancode, FirstMatchingEntryWins) {
    struct Case {
        std::int32_t vk, scancode;
    };
    const Case cases[] = {
        {109, 12},            // keypad minus shares the main minus key's scancode
        {189, 12}, {16, 42},  // the generic Shift is the left one, never 54
        {27, 1},   {48, 11},  {13, 28}, {111, 53}, {103, 71}, {110, 83},
        {123, 88}, {93, 127}, {0, 0},   {255, 0},  {-1, 0},   {1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vk_to_scancode(c.vk), c.scancode) << c.vk;
}

TEST(ScancodeTable, EightySixPairsThenTheEnd) {
    int pairs = 0;
    for (auto entry = scancode_vk_table(); (*entry)[0] != 0; ++entry)
        ++pairs;
    EXPECT_EQ(pairs, 86);
}

TEST_F(KeyQueueTest, EventRingKeepsTheNewest127) {
    ScreenMode* mode = screen_mode();
    for (std::int32_t i = 0; i < 128; ++i) {
        event_post(ScreenEvent{EV_KEY_DOWN, {i, -i, 2 * i, 7}});
    }
    const auto held = (mode->event_tail - mode->event_head + EVENT_RING_SLOTS) % EVENT_RING_SLOTS;
    EXPECT_EQ(held, 127);
    ScreenEvent oldest;
    std::memcpy(&oldest, mode->events + mode->event_head * sizeof(ScreenEvent), sizeof oldest);
    EXPECT_EQ(oldest.kind, EV_KEY_DOWN);
    EXPECT_EQ(oldest.values[0], 1);  // event 0 was dropped
    ScreenEvent newest;
    const std::int32_t last = (mode->event_tail + EVENT_RING_SLOTS - 1) % EVENT_RING_SLOTS;
    std::memcpy(&newest, mode->events + last * sizeof(ScreenEvent), sizeof newest);
    EXPECT_EQ(newest.values[0], 127);
    EXPECT_EQ(newest.values[1], -127);
    EXPECT_EQ(newest.values[3], 7);
}

}  // namespace
}  // namespace zn
