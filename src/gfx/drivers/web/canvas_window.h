// The Canvas driver's parts as they see each other: the window core and pointer, the input
// the page queues for the driver thread, and the page side (canvas_page.js), whose routines
// run on the browser's main thread while the calling thread waits.
#pragma once

#include <cstdint>

#include "gfx/drivers/common/pointer_state.h"
#include "gfx/drivers/common/window_core.h"

namespace zn::web {

WindowCore& window_core();
PointerState& pointer_state();  // outlives a mode

// --- canvas_input.cpp: the page's input, queued on the main thread, pumped by the driver --

// Empties the queue and forgets every key held; only while the page queues nothing.
void input_reset();
// Driver thread, under the display lock: queued input into the key queue, the event ring and
// the pointer.
void input_pump();
// Driver thread, under the display lock: the key-down table from the keys held.
void input_sync_key_down();

}  // namespace zn::web

// --- canvas_page.js -------------------------------------------------------------------------
extern "C" {
// Sizes the canvas for a picture of width × height and starts listening to the page; 0 when
// the page has no canvas (as under Node).
std::int32_t zn_canvas_open(std::int32_t width, std::int32_t height, const char* title);
void zn_canvas_close();
// Lines first..first+count-1 of an RGBA picture width pixels wide, and the frame meter:
// frames the program finished, and its mean frame and drawing time in microseconds.
void zn_canvas_blit(const std::uint8_t* pixels, std::int32_t width, std::int32_t first,
                    std::int32_t count, std::int32_t frames, std::int32_t frame_us,
                    std::int32_t draw_us);
void zn_canvas_title(const char* title);
void zn_canvas_cursor(std::int32_t visible);
}
