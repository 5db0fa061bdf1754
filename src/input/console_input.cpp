// Console versions of the key operations over the console key queue, which the
// platform's console poll (console_posix.cpp / console_win32.cpp) fills.
#include "input/console_input.h"

#include "input/console_platform.h"

namespace zn {

namespace {

KeyQueue g_console_keys{};

}  // namespace

void console_key_post(std::int32_t code) {
    KeyQueue& q = g_console_keys;
    q.codes[q.tail] = code;
    const std::int32_t t = (q.tail + 1) % KEY_QUEUE_SLOTS;
    if (t == q.head) q.head = (t + 1) % KEY_QUEUE_SLOTS;
    q.tail = t;
    q.key_hit = 1;
}

std::int32_t console_key_hit_take() {
    console_poll();
    const std::int32_t hit = g_console_keys.key_hit;
    g_console_keys.key_hit = 0;
    return hit;
}

namespace {
std::int32_t console_key_fetch() {
    console_poll();
    KeyQueue& q = g_console_keys;
    std::int32_t code = 0;
    if (q.head != q.tail) {
        code = q.codes[q.head];
        q.head = (q.head + 1) % KEY_QUEUE_SLOTS;
    }
    q.key_hit = 0;
    return code;
}
}  // namespace

std::int32_t console_key_pending() {
    console_poll();
    return g_console_keys.head != g_console_keys.tail ? 1 : 0;
}

std::int32_t console_key_wait() {
    std::int32_t code;
    while ((code = console_key_fetch()) == 0) console_sleep(20);
    return code;
}

String* console_key_string() {
    const std::int32_t code = console_key_fetch();
    if (code == 0) return &runtime_context().empty_string;
    if (code <= 255) {
        const char c = static_cast<char>(code);
        return string_temp(&c, 1);
    }
    const char pair[2] = {static_cast<char>(255), static_cast<char>((code >> 8) & 0xFF)};
    return string_temp(pair, 2);
}

std::int32_t console_key_is_down(std::int32_t scancode) {
    if (scancode < 0 || scancode > 127) return 0;
    return console_platform_key_down(scancode) ? -1 : 0;
}

// ---- public key operations ------------------------------------------------------------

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
