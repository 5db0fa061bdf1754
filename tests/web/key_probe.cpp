// A program for the browser tests: opens a small mode on the Canvas driver and reports what
// reaches the key queue and the key-down table, one line each on standard output.
//   "key N"       each code key_wait returns; q ends the program
//   after x:      "x down" once scancode 0x2D reads as held, "x released" once it no longer
//                 does (up to 5 s each)
//   after m:      "mouse X Y WHEEL BUTTONS" from gfx_get_mouse, or "mouse none"
#include <cstdio>

#include "zn/zngfx.h"

namespace {

constexpr std::int32_t SCANCODE_X = 0x2D;

// Waits up to five seconds for the key-down table to read `down` for scancode x.
bool wait_for_x(bool down) {
    const double until = zn::timer_seconds() + 5.0;
    while (zn::timer_seconds() < until) {
        if ((zn::key_is_down(SCANCODE_X) != 0) == down)
            return true;
        zn::sleep_ex(5, 1);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    zn::runtime_start(argc, argv);
    if (zn::screen_open_sized(320, 200, 8, 0, 0, 0) != 0) {
        std::printf("no mode\n");
        zn::program_end(1);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const std::int32_t code = zn::key_wait();
        std::printf("key %d\n", code);
        std::fflush(stdout);
        if (code == 'q')
            break;
        if (code == 'm') {
            std::int32_t x = 0, y = 0, wheel = 0, buttons = 0, clip = 0;
            if (zn::gfx_get_mouse(&x, &y, &wheel, &buttons, &clip) == 0) {
                std::printf("mouse %d %d %d %d\n", x, y, wheel, buttons);
            } else {
                std::printf("mouse none\n");
            }
            std::fflush(stdout);
        }
        if (code == 'x') {
            std::printf(wait_for_x(true) ? "x down\n" : "x never down\n");
            std::fflush(stdout);
            std::printf(wait_for_x(false) ? "x released\n" : "x never released\n");
            std::fflush(stdout);
        }
    }
    zn::program_end(0);
}
