// The console key queue that the platform's console poll fills, the console versions of
// the key operations, and the public key operations that choose between them and graphics.
#include "input/console_input.h"

#include <mutex>

#include "input/console_platform.h"
#include "input/translate_key.h"

namespace zn {

namespace {

ConsoleKeyQueue g_queue{};
// The console's control handler posts from a thread of its own (Windows); everything else
// runs on the program's thread.
std::mutex g_queue_lock;

// The character being composed with Alt and the keypad digits, 0 when none.
std::int32_t g_alt_code = 0;

constexpr std::uint16_t VK_KEYPAD_0 = 0x60;
constexpr std::uint16_t VK_KEYPAD_9 = 0x69;

constexpr std::uint32_t CTRL_CLOSE = 2;
constexpr std::uint32_t CTRL_LOGOFF = 5;
constexpr std::uint32_t CTRL_SHUTDOWN = 6;

// The last press and when it came, for console_recently_pressed.
constexpr double HELD_SECONDS = 0.15;
constexpr std::uint16_t SCANCODE_SHIFT = 42;  // SCANCODE_CTRL and SCANCODE_ALT: zngfx.h
std::uint16_t g_pressed[4];
int g_pressed_count = 0;
double g_pressed_at = 0.0;

void post_composed() {
    console_key_post(g_alt_code % 256);
    g_alt_code = 0;
}

}  // namespace

ConsoleKeyQueue& console_key_queue() {
    return g_queue;
}

void console_key_post(std::int32_t code) {
    std::lock_guard<std::mutex> hold(g_queue_lock);
    g_queue.codes[g_queue.tail] = code;
    const std::int32_t t = (g_queue.tail + 1) % CONSOLE_KEY_SLOTS;
    if (t == g_queue.head)
        g_queue.head = (t + 1) % CONSOLE_KEY_SLOTS;  // the oldest is lost
    g_queue.tail = t;
    g_queue.key_hit = 1;
}

std::int32_t console_key_hit_take() {
    console_poll();
    std::lock_guard<std::mutex> hold(g_queue_lock);
    const std::int32_t hit = g_queue.key_hit;
    g_queue.key_hit = 0;
    return hit;
}

std::int32_t console_key_read() {
    console_poll();
    std::int32_t code;
    {
        std::lock_guard<std::mutex> hold(g_queue_lock);
        if (g_queue.head == g_queue.tail)
            return -1;
        code = g_queue.codes[g_queue.head];
        g_queue.head = (g_queue.head + 1) % CONSOLE_KEY_SLOTS;
    }
    console_key_hit_take();  // reading a key also clears the flag
    return code;
}

std::int32_t console_key_peek() {
    console_poll();
    std::lock_guard<std::mutex> hold(g_queue_lock);
    return g_queue.head == g_queue.tail ? -1 : g_queue.codes[g_queue.head];
}

void console_key_record(const ConsoleKeyRecord& record) {
    const bool alt_only = (record.state & KS_ALT) && !(record.state & (KS_CTRL | KS_SHIFT));
    const bool keypad_digit = record.vk >= VK_KEYPAD_0 && record.vk <= VK_KEYPAD_9;
    if (!record.key_down) {
        // Releasing Alt (no longer Alt-only) ends a composition: Alt+6, 5 gives 'A'.
        if (alt_only)
            return;
        if (g_alt_code != 0)
            post_composed();
        return;
    }
    if (record.repeat_count == 0)
        return;  // a held key is posted once, whatever the count
    const std::int32_t code =
        translate_key(record.character, record.scancode, record.vk, record.state);
    if (keypad_digit && alt_only) {
        // Only the low byte is ever posted; folding large values back above 255 keeps
        // that byte and the value's being nonzero, without overflow on endless digits.
        g_alt_code = g_alt_code * 10 + (record.vk - VK_KEYPAD_0);
        if (g_alt_code >= 512)
            g_alt_code = 256 + g_alt_code % 256;
        if (code != -1)
            console_key_post(code);
    } else if (code != -1) {
        g_alt_code = 0;
        console_key_post(code);
    } else if (!alt_only && g_alt_code != 0) {
        post_composed();
    }
}

void console_note_press(std::uint16_t scancode, std::uint32_t state) {
    g_pressed_count = 0;
    if (scancode != 0)
        g_pressed[g_pressed_count++] = scancode;
    if (state & KS_SHIFT)
        g_pressed[g_pressed_count++] = SCANCODE_SHIFT;
    if (state & KS_CTRL)
        g_pressed[g_pressed_count++] = SCANCODE_CTRL;
    if (state & KS_ALT)
        g_pressed[g_pressed_count++] = SCANCODE_ALT;
    g_pressed_at = timer_seconds();
}

bool console_recently_pressed(std::int32_t scancode) {
    if (g_pressed_count == 0 || timer_seconds() - g_pressed_at >= HELD_SECONDS)
        return false;
    for (int i = 0; i < g_pressed_count; ++i) {
        if (g_pressed[i] == scancode)
            return true;
    }
    return false;
}

std::int32_t console_ctrl_event(std::uint32_t event) {
    if (event != CTRL_CLOSE && event != CTRL_LOGOFF && event != CTRL_SHUTDOWN)
        return 0;
    console_key_post(KEY_CLOSE_WINDOW);
    return 1;
}

std::int32_t console_key_pending() {
    return console_key_peek() != -1 ? 1 : 0;
}

std::int32_t console_key_wait() {
    for (;;) {
        const std::int32_t code = console_key_read();
        if (code != -1)
            return code;
        sleep_ms(-1);
    }
}

String* console_key_string() {
    const std::int32_t code = console_key_read();
    if (code == -1)
        return &runtime_context().empty_string;
    if (code < 256) {
        const char c = static_cast<char>(code);
        return string_temp(&c, 1);
    }
    const char pair[2] = {static_cast<char>(255), static_cast<char>((code >> 8) & 0xFF)};
    return string_temp(pair, 2);
}

std::int32_t console_key_is_down(std::int32_t scancode) {
    if (scancode < 0 || scancode > 127)
        return 0;
    return console_platform_key_down(scancode) ? -1 : 0;
}

// ---- public key operations: the hooked version while a mode is open ----------------------

String* key_string() {
    auto slot = runtime_context().hooks.key_string;
    return slot != nullptr ? slot() : console_key_string();
}

std::int32_t key_wait() {
    auto slot = runtime_context().hooks.key_wait;
    return slot != nullptr ? slot() : console_key_wait();
}

std::int32_t key_pending() {
    auto slot = runtime_context().hooks.key_pending;
    return slot != nullptr ? slot() : console_key_pending();
}

std::int32_t key_is_down(std::int32_t scancode) {
    auto slot = runtime_context().hooks.key_is_down;
    return slot != nullptr ? slot(scancode) : console_key_is_down(scancode);
}

}  // namespace zn
