// The pointer as a windowed driver tracks it, and the events its moves, buttons and wheel post.
// Positions are in picture coordinates (the page's pixels); the platform code maps its own.
#pragma once

#include <cstdint>

#include "zn/zngfx.h"

namespace zn {

inline constexpr std::int32_t NO_SCREEN_POSITION = 0xFFFF;

// Outlives a mode; window layers set it up at each open with pointer_reset.
struct PointerState {
    std::int32_t mouse_x, mouse_y;
    std::int32_t wheel;
    std::int32_t buttons;  // bit 0 left, 1 right, 2 middle
    std::int32_t cursor_visible;
    std::int32_t in_client;  // the pointer was over the picture at the last report
    std::int32_t inside;     // an enter has been reported (and leave tracking armed)
    std::int32_t last_screen_x, last_screen_y;  // last_screen_x NO_SCREEN_POSITION: none yet
};

// Cursor shown, no screen position yet, wheel and buttons at 0.
void pointer_reset(PointerState& p);

void post_event(std::int32_t kind, std::int32_t v0 = 0, std::int32_t v1 = 0, std::int32_t v2 = 0,
                std::int32_t v3 = 0);

// A move report at (x, y) in the picture and (screen_x, screen_y) on the screen: stores the
// position and returns EV_POINTER_MOVE with x, y, dx, dy when it moved on an active window,
// else an event of kind 0 that still carries those values.
ScreenEvent pointer_move(PointerState& p, std::int32_t x, std::int32_t y, std::int32_t screen_x,
                         std::int32_t screen_y, bool active);

// The first report inside an active window turns ev into EV_POINTER_ENTER (keeping its
// values); true when it did, so the caller arms its leave tracking or cursor confinement.
bool pointer_enter(PointerState& p, bool active, ScreenEvent& ev);

// Buttons by bit (1 left, 2 right, 4 middle): press or release, and the event for it.
ScreenEvent pointer_button(PointerState& p, std::int32_t bit, bool press, bool double_click);

// One wheel step, +1 away from the user: the event carries the new position.
ScreenEvent pointer_wheel(PointerState& p, bool up);

// The get_mouse slot: -1 unless the window is active and the pointer over it.
std::int32_t pointer_get(const PointerState& p, bool active, std::int32_t clip, std::int32_t* x,
                         std::int32_t* y, std::int32_t* wheel, std::int32_t* buttons,
                         std::int32_t* clip_out);

// Focus moved: no key is down, no button held, the whole frame is shown again, and a leave
// is posted when the pointer was inside a window that lost its focus. The caller posts the
// focus event itself (platforms differ in when one is due).
void pointer_activation_changed(PointerState& p, bool active);

}  // namespace zn
