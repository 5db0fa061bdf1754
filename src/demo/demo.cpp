// The demo's main routine and frame: palette animation from elapsed time, the two phases
// of the path, the switch to the Bézier curve after nine seconds, and the frame loop.
#include "demo/demo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "demo/extended.h"
#include "input/key_queue.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

constexpr Extended PI_APPROX = 3.1415926L;  // this literal, not the full-precision π
constexpr double REVEAL_PHASE_START = -1.5707963;
constexpr Extended PALETTE_SPEED = 17.0L;  // radians per second
constexpr Extended BEZIER_AFTER = 9.0L;    // seconds
constexpr std::int32_t SEGMENTS = 30;
constexpr std::int32_t FRAME_SLEEP_MS = 5;
// The wait for a key after the loop, when no key came during it (Escape went down while
// another window had focus): long enough to take a key, never a hang.
constexpr std::int32_t FINAL_WAIT_MS = 500;

constexpr PathPoint CONTROL_POINTS[DEMO_POINT_COUNT] = {
    {20, 20}, {125, 350}, {250, 80}, {375, 450}, {500, 120}, {600, 480},
};

// Each clock read is rounded to double as it is stored: on i686 a returned double may
// still carry extended bits.
double read_clock(const DemoState& state) {
    return stored(state.clock());
}

void animate_palette(DemoState& state, double dt) {
    state.palette_phase = stored(PALETTE_SPEED * dt + state.palette_phase);
    const double c = stored(std::cos(state.palette_phase));
    state.blend = stored((c + 1.0L) / 2.0L);
    for (std::int32_t i = 0; i < 256; ++i) {
        const DemoPaletteEntry entry = demo_palette_entry(i, state.blend);
        palette_set(i, 0, entry.green, entry.blue);
    }
}

// Keys typed during the animation: the window's close code ends the demo, any other key
// counts as the key the final wait is for. A queue's worth per frame, so a key storm cannot
// hold the frame up.
void read_keys(DemoState& state) {
    for (std::int32_t n = 0; n < KEY_QUEUE_SLOTS && key_pending() != 0; ++n) {
        String* key = key_string();
        const bool close = key->length == 2 && static_cast<std::uint8_t>(key->data[0]) == 0xFF &&
                           key->data[1] == static_cast<char>(KEY_CLOSE_WINDOW >> 8);
        if (close) {
            state.close_requested = true;
        } else if (key->length > 0) {
            state.key_seen = true;
        }
        string_release(key);
    }
}

// The demo uses no other event: the ring is emptied, and a close request noted.
void read_events(DemoState& state) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || mode->events == nullptr)
        return;
    semaphore_wait(mode->event_lock);
    for (; mode->event_head != mode->event_tail;
         mode->event_head = (mode->event_head + 1) % EVENT_RING_SLOTS) {
        ScreenEvent event;
        std::memcpy(&event, mode->events + mode->event_head * sizeof(ScreenEvent), sizeof event);
        if (event.kind == EV_CLOSE_REQUEST)
            state.close_requested = true;
    }
    semaphore_release(mode->event_lock);
}

// Without a screen the demo runs in the console, which it clears every frame: the reason is
// said at the start and again at the end, where it stays readable.
std::string g_no_screen_reason;

void report_driver() {
    const ScreenMode* mode = screen_mode();
    if (mode != nullptr && screen_driver_name() != nullptr) {
        std::fprintf(stderr, "zndemo: %dx%dx%d on the %s driver\n", mode->width, mode->height,
                     mode->depth, screen_driver_name());
        g_no_screen_reason.clear();
    } else {
        g_no_screen_reason = std::string("zndemo: no display driver opened (") + error_text() +
                             "); running in the console without a picture until Escape\n";
        std::fputs(g_no_screen_reason.c_str(), stderr);
    }
}

}  // namespace

DemoPaletteEntry demo_palette_entry(std::int32_t index, double blend) {
    const Extended b = blend;
    return DemoPaletteEntry{round_to_int32(index * (1.0L - b)), round_to_int32(index * b)};
}

void path_init(DemoPath& path, std::int32_t segments) {
    std::memset(static_cast<void*>(&path), 0, sizeof path);
    path.segments = segments;
    path.reveal = 0.0;
    path.reveal_phase = REVEAL_PHASE_START;
}

void path_animate(DemoPath& path, double dt) {
    path.reveal_phase = stored(PI_APPROX * dt + path.reveal_phase);
    path.spread_phase = stored(PI_APPROX * dt / 2.0L + path.spread_phase);
    const double reveal_sine = stored(std::sin(path.reveal_phase));
    path.reveal = stored(reveal_sine + 1.0L);
    const double spread_sine = stored(std::sin(path.spread_phase));
    const double base = stored((spread_sine + 1.0L) / 2.0L);
    const double cube = stored(std::pow(base, 3.0));  // a general power, as the formula has it
    path.spread = stored(1.0L - cube);
}

void demo_start(DemoState& state, DemoClock clock) {
    state.clock = clock != nullptr ? clock : timer_seconds;
    path_init(state.path, SEGMENTS);
    std::memcpy(state.path.points, CONTROL_POINTS, sizeof CONTROL_POINTS);
    state.path.evaluate = eval_line;
    screen_open_sized(640, 480, 8, 0, 0, 0);
    report_driver();
    state.close_requested = false;
    state.key_seen = false;
    state.palette_phase = 0.0;
    state.blend = 0.0;
    state.t_prev = read_clock(state);
    state.t_start = read_clock(state);
}

void demo_render(DemoState& state) {
    const double now = read_clock(state);
    const double dt = stored(now - static_cast<Extended>(state.t_prev));
    animate_palette(state, dt);
    path_animate(state.path, dt);
    state.t_prev = read_clock(state);
    // A fresh read, not t_prev: the switch happens on the first frame that measures more
    // than nine seconds, and never goes back.
    if (read_clock(state) - static_cast<Extended>(state.t_start) > BEZIER_AFTER) {
        state.path.evaluate = eval_bezier;
    }
    screen_lock();
    clear_screen(CLEAR_AUTO);
    path_draw(state.path);
    screen_unlock(-1, -1);
}

bool demo_frame(DemoState& state) {
    demo_render(state);
    sleep_ex(FRAME_SLEEP_MS, 1);
    read_keys(state);
    read_events(state);
    return state.close_requested || key_is_down(SCANCODE_ESCAPE) != 0;
}

void demo_run(DemoState& state) {
    while (!demo_frame(state)) {
    }
    // Escape pressed in the window was read as a key above, as was any key typed during the
    // animation: the wait for a key is over. Escape held without a key press (it went down
    // while another window had focus) leaves a short wait that a key cuts shorter. A closed
    // window wants no wait at all.
    if (!state.close_requested && !state.key_seen)
        sleep_ms(FINAL_WAIT_MS);
    if (!g_no_screen_reason.empty())
        std::fputs(g_no_screen_reason.c_str(), stderr);
}

void demo_main(int argc, char** argv) {
    runtime_start(argc, argv);
    DemoState state;
    demo_start(state, timer_seconds);
    demo_run(state);
    // A display that went away under the demo is a failure the caller should see.
    program_end(screen_display_lost() != 0 ? 1 : 0);
}

}  // namespace zn
