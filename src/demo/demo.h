// The demo: its one record of animation state, the frame that animates the palette and
// draws the mirrored rings, and the main routine that runs frames until Escape is held.
#pragma once

#include <cstdint>

#include "demo/path.h"

namespace zn {

inline constexpr std::int32_t DEMO_POINT_COUNT = 6;

struct DemoPath {
    std::int32_t segments;  // steps into which the parameter range 0..1 is cut
    double reveal;          // 0..2: which stretch of the path is drawn
    double spread;          // 0..1: distance of the circles from the screen centre
    double reveal_phase;
    double spread_phase;
    PathEvaluator evaluate;
    PathPoint points[DEMO_POINT_COUNT];
};

// Seconds on some monotonic clock; timer_seconds in the program, a script in tests.
using DemoClock = double (*)();

// Everything one run of the frame loop carries from frame to frame.
struct DemoState {
    DemoPath path;
    double palette_phase;
    double blend;
    double t_prev;
    double t_start;
    DemoClock clock;
    bool close_requested;  // the window's close code or close event was read
    bool key_seen;         // a key was read during the animation
};

// Zeroes the record, then sets segments, reveal 0 and the starting reveal phase.
void path_init(DemoPath& path, std::int32_t segments);
// Advances the two phases by dt seconds and recomputes reveal and spread.
void path_animate(DemoPath& path, double dt);

// Green and blue of palette entry `index` (red is 0) for a blend between them: each
// rounded to nearest, ties to even, so green + blue stays within one of the index.
struct DemoPaletteEntry {
    std::int32_t green;
    std::int32_t blue;
};
DemoPaletteEntry demo_palette_entry(std::int32_t index, double blend);

// One circle of the picture, as path_draw hands it to the ellipse primitive.
struct CircleSink {
    void (*circle)(void* user, float x, float y, float radius, std::uint32_t colour,
                   std::int32_t fill);
    void* user;
};

// Every circle of one frame's picture, in drawing order (later covers earlier).
void path_trace(const DemoPath& path, const CircleSink& sink);
// Draws the picture into the work page with draw_ellipse.
void path_draw(const DemoPath& path);

// Start-up after the runtime's own: the path and its points, the 640×480×8 screen (a
// failure only reported on stderr, as the console fallback relies on), the palette state
// and both reads of the clock. Says on stderr, once, which driver shows the picture.
void demo_start(DemoState& state, DemoClock clock);
// Frame steps up to the unlock: time step, palette, animation, the evaluator switch after
// nine seconds, and the picture.
void demo_render(DemoState& state);
// One whole frame: demo_render, the plain 5 ms sleep, the keys and events that came, and
// the Escape test. True when Escape is held or the window asked to close: the loop ends.
bool demo_frame(DemoState& state);

// Frames until demo_frame ends them, then the wait for a key (none after a close request;
// short and bounded when no key came at all).
void demo_run(DemoState& state);

// The program: runtime start-up, the run, exit status 0.
[[noreturn]] void demo_main(int argc, char** argv);

}  // namespace zn
