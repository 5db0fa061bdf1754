// The key queue with its key-hit flag, the key-down table lookups by scancode, the
// scancode/virtual-key pairs and the event ring of the open mode.
#include <cstring>
#include <mutex>

#include "gfx/core/lock.h"
#include "input/key_queue.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

// The open mode's key ring: tail is the slot the next code goes into and head the oldest code, so
// head == tail means empty. key_post, key_fetch, key_hit_take and gfx_key_pending read and change
// it only while holding g_keys_lock.
KeyQueue g_keys{};
// The queue's own lock: drivers post from their threads (some under the display lock, the
// null driver under none) and programs may post from any thread. Taken after the display
// lock, never before it.
std::mutex g_keys_lock;

// (scancode, first virtual key, second virtual key or 0), ended by scancode 0.
constexpr std::uint8_t SCANCODE_VK[][3] = {
    {1, 27, 0},    {2, 49, 0},    {3, 50, 0},    {4, 51, 0},   {5, 52, 0},     {6, 53, 0},
    {7, 54, 0},    {8, 55, 0},    {9, 56, 0},    {10, 57, 0},  {11, 48, 0},    {12, 189, 109},
    {13, 187, 0},  {14, 8, 0},    {15, 9, 0},    {16, 81, 0},  {17, 87, 0},    {18, 69, 0},
    {19, 82, 0},   {20, 84, 0},   {21, 89, 0},   {22, 85, 0},  {23, 73, 0},    {24, 79, 0},
    {25, 80, 0},   {26, 219, 0},  {27, 221, 0},  {28, 13, 0},  {29, 17, 0},    {30, 65, 0},
    {31, 83, 0},   {32, 68, 0},   {33, 70, 0},   {34, 71, 0},  {35, 72, 0},    {36, 74, 0},
    {37, 75, 0},   {38, 76, 0},   {39, 186, 0},  {40, 222, 0}, {41, 192, 0},   {42, 16, 0},
    {43, 220, 0},  {44, 90, 0},   {45, 88, 0},   {46, 67, 0},  {47, 86, 0},    {48, 66, 0},
    {49, 78, 0},   {50, 77, 0},   {51, 188, 0},  {52, 190, 0}, {53, 191, 111}, {54, 16, 0},
    {55, 106, 0},  {56, 18, 0},   {57, 32, 0},   {58, 20, 0},  {59, 112, 0},   {60, 113, 0},
    {61, 114, 0},  {62, 115, 0},  {63, 116, 0},  {64, 117, 0}, {65, 118, 0},   {66, 119, 0},
    {67, 120, 0},  {68, 121, 0},  {69, 144, 0},  {70, 145, 0}, {71, 36, 103},  {72, 38, 104},
    {73, 33, 105}, {75, 37, 100}, {77, 39, 102}, {78, 107, 0}, {79, 35, 97},   {80, 40, 98},
    {81, 34, 99},  {82, 45, 96},  {83, 46, 110}, {87, 122, 0}, {88, 123, 0},   {125, 91, 0},
    {126, 92, 0},  {127, 93, 0},  {0, 0, 0},
};
// Counts the rows, the end row included, so adding or removing a pair in the table must change
// this number too.
static_assert(sizeof SCANCODE_VK / sizeof SCANCODE_VK[0] == 87, "86 pairs and the end entry");

}  // namespace

// Callers walk the rows until they reach scancode 0, as console_platform_key_down does.
const std::uint8_t (*scancode_vk_table())[3] {
    return SCANCODE_VK;
}

KeyQueue& key_queue() {
    return g_keys;
}

// The ring holds at most KEY_QUEUE_SLOTS - 1 codes; when full, the oldest is dropped. With 4
// slots, head 0 and tail 3, a post writes slot 3, moves tail to 0 and pushes head to 1. The flag
// is set even when no one reads it.
void key_post(std::int32_t code) {
    std::lock_guard<std::mutex> hold(g_keys_lock);
    g_keys.codes[g_keys.tail] = code;
    const std::int32_t t = (g_keys.tail + 1) % KEY_QUEUE_SLOTS;
    if (t == g_keys.head)
        g_keys.head = (t + 1) % KEY_QUEUE_SLOTS;
    g_keys.tail = t;
    g_keys.key_hit = 1;
}

// auto_lock is taken before g_keys_lock and released after it, so the two locks always nest in the
// same order.
std::int32_t key_hit_take() {
    auto_lock();
    std::int32_t hit;
    {
        std::lock_guard<std::mutex> hold(g_keys_lock);
        hit = g_keys.key_hit;
        g_keys.key_hit = 0;
    }
    auto_unlock();
    return hit;
}

// An empty ring gives 0, not the console's -1, and the key-hit flag is cleared whether or not a
// code came out.
std::int32_t key_fetch() {
    auto_lock();
    std::int32_t code = 0;
    {
        // Fetching clears the flag too, in the same step.
        std::lock_guard<std::mutex> hold(g_keys_lock);
        if (g_keys.head != g_keys.tail) {
            code = g_keys.codes[g_keys.head];
            g_keys.head = (g_keys.head + 1) % KEY_QUEUE_SLOTS;
        }
        g_keys.key_hit = 0;
    }
    auto_unlock();
    return code;
}

std::int32_t gfx_key_pending() {
    auto_lock();
    std::int32_t pending;
    {
        std::lock_guard<std::mutex> hold(g_keys_lock);
        pending = g_keys.head != g_keys.tail ? 1 : 0;
    }
    auto_unlock();
    return pending;
}

// Without a mode it returns 0 at once; otherwise it tries every 20 ms until a nonzero code
// arrives.
std::int32_t gfx_key_wait() {
    if (screen_mode() == nullptr)
        return 0;
    std::int32_t code;
    do {
        code = key_fetch();
        sleep_ms(20);
    } while (code == 0);
    return code;
}

// Codes up to 255 become one character; larger ones become 255 followed by bits 8 to 15 of the
// code. For example, 0x4B00 gives the bytes 255 and 0x4B.
String* gfx_key_string() {
    String* empty = &runtime_context().empty_string;
    if (screen_mode() == nullptr)
        return empty;
    const std::int32_t code = key_fetch();
    if (code == 0)
        return empty;
    if (code <= 255) {
        const char c = static_cast<char>(code);
        return string_temp(&c, 1);
    }
    const char pair[2] = {static_cast<char>(255), static_cast<char>((code >> 8) & 0xFF)};
    return string_temp(pair, 2);
}

// Answers -1 for held and 0 for not held; scancodes outside 0 to 127 and the state with no mode
// open answer 0.
std::int32_t gfx_key_is_down(std::int32_t scancode) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || scancode < 0 || scancode > 127)
        return 0;
    auto_lock();
    const std::int32_t down = mode->key_down[scancode] != 0 ? -1 : 0;
    auto_unlock();
    return down;
}

// Returns the first row whose first or second virtual key matches. Virtual key 109 gives 12, and
// 16 gives 42, never 54. No match gives 0.
std::int32_t vk_to_scancode(std::int32_t vk) {
    for (const auto& entry : SCANCODE_VK) {
        if (entry[0] == 0)
            break;
        if ((entry[2] != 0 && entry[2] == vk) || entry[1] == vk)
            return entry[0];
    }
    return 0;
}

// events is a byte buffer, so slot i starts at i * sizeof(ScreenEvent). A full ring drops its
// oldest event, as key_post does. With no mode open or no ring, the event is discarded.
void event_post(const ScreenEvent& event) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || mode->events == nullptr)
        return;
    semaphore_wait(mode->event_lock);
    std::memcpy(mode->events + mode->event_tail * sizeof(ScreenEvent), &event, sizeof(ScreenEvent));
    const std::int32_t t = (mode->event_tail + 1) % EVENT_RING_SLOTS;
    if (t == mode->event_head)
        mode->event_head = (t + 1) % EVENT_RING_SLOTS;
    mode->event_tail = t;
    semaphore_release(mode->event_lock);
}

// On success the oldest event is copied into *event and 1 is returned; when the ring is empty,
// *event is left untouched and 0 is returned.
std::int32_t event_next(ScreenEvent* event) {
    ScreenMode* mode = screen_mode();
    if (event == nullptr || mode == nullptr || mode->events == nullptr)
        return 0;
    semaphore_wait(mode->event_lock);
    const bool any = mode->event_head != mode->event_tail;
    if (any) {
        std::memcpy(event, mode->events + mode->event_head * sizeof(ScreenEvent),
                    sizeof(ScreenEvent));
        mode->event_head = (mode->event_head + 1) % EVENT_RING_SLOTS;
    }
    semaphore_release(mode->event_lock);
    return any ? 1 : 0;
}

}  // namespace zn
