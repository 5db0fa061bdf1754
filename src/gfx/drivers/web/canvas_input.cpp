// The page's keys, pointer and focus: the browser's main thread queues each event as it comes
// (routines the page side calls), the driver thread's pump turns them into key codes, events
// and pointer state, as the other window layers do with their platform's messages.
#include <emscripten/emscripten.h>

#include <atomic>
#include <cstring>

#include "input/key_queue.h"
#include "gfx/drivers/web/canvas_keymap.h"
#include "gfx/drivers/web/canvas_window.h"
#include "input/translate_key.h"

namespace zn::web {

namespace {

enum InputKind : std::int32_t {
    IN_KEY = 1,   // a scancode | extended << 8 | vk << 16, b character, c KS_* state, d flags
    IN_MOVE = 2,  // a, b picture position; c, d screen position
    IN_LEAVE = 3,
    IN_BUTTON = 4,  // a button bit, b press, c double click
    IN_WHEEL = 5,   // a: 1 away from the user
    IN_FOCUS = 6,   // a: 1 gained
    IN_CLOSE = 7,
};

// Flags of zn_canvas_key, as the page side sets them.
constexpr std::int32_t PAGE_KEY_DOWN = 1;
constexpr std::int32_t PAGE_KEY_REPEAT = 2;
constexpr std::int32_t KEY_SHIFT = 4;
constexpr std::int32_t KEY_CTRL = 8;
constexpr std::int32_t KEY_ALT = 16;
constexpr std::int32_t KEY_ALT_GRAPH = 32;

struct InputRecord {
    std::int32_t kind;
    std::int32_t a, b, c, d;
};

// One producer (the browser's main thread), one consumer (the driver thread): the main thread
// must never wait, so neither side takes a lock. When the ring is full the newest event is
// dropped.
constexpr std::uint32_t RING_SIZE = 512;
InputRecord g_ring[RING_SIZE];
std::atomic<std::uint32_t> g_head{0};  // next to read
std::atomic<std::uint32_t> g_tail{0};  // next to write

// Main thread only: the right-hand modifiers held, which the event's flags do not tell.
bool g_right_ctrl = false;
bool g_right_alt = false;
// Main thread only: the virtual key each position was pressed with, so its release lets go
// of the same one (a keypad key's digit or movement form follows Num Lock at the press).
std::uint8_t g_pressed_vk[512];

// Driver thread only: virtual keys held, for the key-down table.
bool g_vk_down[256];

void queue(const InputRecord& record) {
    const std::uint32_t tail = g_tail.load(std::memory_order_relaxed);
    if (tail - g_head.load(std::memory_order_acquire) >= RING_SIZE)
        return;
    g_ring[tail % RING_SIZE] = record;
    g_tail.store(tail + 1, std::memory_order_release);
}

// --- the pump ---------------------------------------------------------------------------------

void handle_key(const InputRecord& r) {
    const auto scancode = static_cast<std::uint16_t>(r.a & 0xFF);
    const auto vk = static_cast<std::uint8_t>(r.a >> 16 & 0xFF);
    const auto character = static_cast<std::uint8_t>(r.b);
    const auto state = static_cast<std::uint32_t>(r.c);
    const bool press = (r.d & PAGE_KEY_DOWN) != 0;
    const bool repeat = press && ((r.d & PAGE_KEY_REPEAT) != 0 || g_vk_down[vk]);
    g_vk_down[vk] = press;

    const std::int32_t code = translate_key(character, scancode, vk, state);
    // Alt+F4 closes windows elsewhere and gives no key; the page's tab is the browser's.
    if (code == KEY_CLOSE_WINDOW)
        return;
    const bool alt_only = (state & KS_ALT) != 0 && (state & KS_CTRL) == 0;
    std::int32_t kind = EV_KEY_UP;
    if (press) {
        kind = repeat ? EV_KEY_AUTOREPEAT : EV_KEY_DOWN;
        // Characters typed with Alt alone are Windows' system characters: never queued.
        if (code > 255 || (code >= 0 && !alt_only))
            key_post(code);
    }
    post_event(kind, vk_to_scancode(vk), code >= 0 && code <= 255 ? code : 0);
}

void handle_move(const InputRecord& r) {
    PointerState& p = pointer_state();
    const WindowCore& core = window_core();
    const bool active = core.active.load() != 0;
    ScreenEvent ev = pointer_move(p, r.a, r.b, r.c, r.d, active);
    p.in_client = r.a >= 0 && r.b >= 0 && r.a < core.request.width && r.b < core.request.height;
    if (!p.in_client) {
        if (active && p.inside) {
            post_event(EV_POINTER_LEAVE);
            p.inside = 0;
        }
        return;
    }
    pointer_enter(p, active, ev);
    if (ev.kind != 0)
        event_post(ev);
}

void handle_leave() {
    PointerState& p = pointer_state();
    p.in_client = 0;
    if (window_core().active.load() != 0 && p.inside) {
        post_event(EV_POINTER_LEAVE);
        p.inside = 0;
    }
}

void handle_focus(bool in) {
    WindowCore& core = window_core();
    const std::int32_t active = in ? 1 : 0;
    if (active == core.active.load())
        return;
    core.active.store(active);
    std::memset(g_vk_down, 0, sizeof g_vk_down);
    PointerState& p = pointer_state();
    pointer_activation_changed(p, in);
    post_event(in ? EV_FOCUS_IN : EV_FOCUS_OUT);
    if (in && p.in_client) {
        ScreenEvent ev{0, {0, 0, 0, 0}};
        pointer_enter(p, true, ev);
        if (ev.kind != 0)
            event_post(ev);
    }
}

void dispatch(const InputRecord& r) {
    PointerState& p = pointer_state();
    switch (r.kind) {
        case IN_KEY:
            handle_key(r);
            break;
        case IN_MOVE:
            handle_move(r);
            break;
        case IN_LEAVE:
            handle_leave();
            break;
        case IN_BUTTON:
            event_post(pointer_button(p, r.a, r.b != 0, r.c != 0));
            break;
        case IN_WHEEL:
            event_post(pointer_wheel(p, r.a != 0));
            break;
        case IN_FOCUS:
            handle_focus(r.a != 0);
            break;
        case IN_CLOSE:
            post_close_request();
            break;
        default:
            break;
    }
}

}  // namespace

void input_reset() {
    g_head.store(g_tail.load());
    std::memset(g_vk_down, 0, sizeof g_vk_down);
    g_right_ctrl = g_right_alt = false;
    std::memset(g_pressed_vk, 0, sizeof g_pressed_vk);
}

void input_pump() {
    std::uint32_t head = g_head.load(std::memory_order_relaxed);
    const std::uint32_t tail = g_tail.load(std::memory_order_acquire);
    for (; head != tail; ++head) {
        dispatch(g_ring[head % RING_SIZE]);
        g_head.store(head + 1, std::memory_order_release);
    }
}

// As on Windows, a scancode reads as down while a key with one of its virtual keys is held:
// both Shift keys are the one Shift, and Home shares its entry with keypad 7.
void input_sync_key_down() {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || mode->key_down == nullptr)
        return;
    std::memset(mode->key_down, 0, 128);
    for (const auto* entry = scancode_vk_table(); (*entry)[0] != 0; ++entry) {
        const std::uint8_t s = (*entry)[0], vk1 = (*entry)[1], vk2 = (*entry)[2];
        if (s < 128 && (g_vk_down[vk1] || (vk2 != 0 && g_vk_down[vk2])))
            mode->key_down[s] = 1;
    }
}

}  // namespace zn::web

// --- called by the page side on the browser's main thread ----------------------------------

extern "C" {

EMSCRIPTEN_KEEPALIVE void zn_canvas_key(const char* code, const char* key, std::int32_t flags) {
    using namespace zn;
    using namespace zn::web;
    const WebKey* k = web_key(code);
    if (k == nullptr)
        return;
    const bool down = (flags & PAGE_KEY_DOWN) != 0;
    if (k->vk == 0x11 && k->extended)
        g_right_ctrl = down;
    if (k->vk == 0x12 && k->extended)
        g_right_alt = down;

    std::uint32_t state = 0;
    if (flags & KEY_SHIFT)
        state |= KS_SHIFT;
    if (flags & KEY_CTRL)
        state |= g_right_ctrl ? KS_RIGHT_CTRL : KS_LEFT_CTRL;
    if (flags & KEY_ALT)
        state |= g_right_alt ? KS_RIGHT_ALT : KS_LEFT_ALT;
    // AltGr: Windows reports it as right Alt with a left Ctrl.
    const bool alt_graph = (flags & KEY_ALT_GRAPH) != 0;
    if (alt_graph)
        state |= KS_RIGHT_ALT | KS_LEFT_CTRL;
    if (k->extended)
        state |= KS_ENHANCED;

    const bool ctrl_only = (flags & KEY_CTRL) != 0 && !alt_graph;
    const std::uint8_t character = down ? web_key_character(key, ctrl_only) : 0;
    std::uint8_t& pressed = g_pressed_vk[k->scancode | (k->extended ? 0x100 : 0)];
    std::uint8_t vk = web_key_vk(*k, character);
    if (down)
        pressed = vk;
    else if (pressed != 0)
        vk = pressed;
    queue({IN_KEY, k->scancode | (k->extended ? 1 : 0) << 8 | vk << 16, character,
           static_cast<std::int32_t>(state), flags & (PAGE_KEY_DOWN | PAGE_KEY_REPEAT)});
}

EMSCRIPTEN_KEEPALIVE void zn_canvas_pointer(std::int32_t kind, std::int32_t a, std::int32_t b,
                                            std::int32_t c, std::int32_t d) {
    using namespace zn::web;
    if (kind < IN_MOVE || kind > IN_CLOSE)
        return;
    queue({kind, a, b, c, d});
}

}  // extern "C"
