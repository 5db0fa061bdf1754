// The key queue record, what the window layer posts into it and into the event ring, the
// scancode/virtual-key pairs, and the graphics versions of the key slots that the mode set
// installs (key_queue.cpp).
#pragma once

#include <cstdint>

#include "zn/zngfx.h"

namespace zn {

inline constexpr std::int32_t KEY_QUEUE_SLOTS = 16;  // holds at most 15 codes

struct KeyQueue {
    std::int32_t codes[KEY_QUEUE_SLOTS];
    std::int32_t tail;
    std::int32_t head;
    std::int32_t key_hit;
};

KeyQueue& key_queue();

// Posting runs on the window's thread under the display lock; when the queue is full the
// oldest code is dropped. Every post sets the key-hit flag.
void key_post(std::int32_t code);
std::int32_t key_fetch();     // oldest code, 0 when none; clears the key-hit flag
std::int32_t key_hit_take();  // reads and clears the key-hit flag
// Takes the ring's semaphore; when the ring is full the oldest event is dropped.
void event_post(const ScreenEvent& event);

// (scancode, first virtual key, second virtual key or 0) entries, ended by scancode 0.
const std::uint8_t (*scancode_vk_table())[3];
std::int32_t vk_to_scancode(std::int32_t vk);  // 0 for a key with no scancode

String* gfx_key_string();
std::int32_t gfx_key_wait();
std::int32_t gfx_key_pending();
std::int32_t gfx_key_is_down(std::int32_t scancode);

}  // namespace zn
