// Pointer bookkeeping and event posting shared by the window layers.
#include "gfx/drivers/common/pointer_state.h"

#include <cstring>

#include "gfx/drivers/common/dirty_span.h"
#include "input/key_queue.h"

namespace zn {

void pointer_reset(PointerState& p) {
    p.cursor_visible = 1;
    // NO_SCREEN_POSITION makes the next pointer_move report a zero delta instead of a jump
    // measured from a position left over from the last open; mouse_x, mouse_y, in_client and
    // inside are not touched here.
    p.last_screen_x = NO_SCREEN_POSITION;
    p.wheel = 0;
    p.buttons = 0;
}

void post_event(std::int32_t kind, std::int32_t v0, std::int32_t v1, std::int32_t v2,
                std::int32_t v3) {
    const ScreenEvent ev{kind, {v0, v1, v2, v3}};
    event_post(ev);
}

ScreenEvent pointer_move(PointerState& p, std::int32_t x, std::int32_t y, std::int32_t screen_x,
                         std::int32_t screen_y, bool active) {
    p.mouse_x = x;
    p.mouse_y = y;
    std::int32_t dx = 0, dy = 0;
    // For example, a last position of (100, 50) and a new one of (103, 48) give dx 3 and dy -2,
    // while the first report after a reset gives 0, 0 and so an event of kind 0.
    if (p.last_screen_x != NO_SCREEN_POSITION) {
        dx = screen_x - p.last_screen_x;
        dy = screen_y - p.last_screen_y;
    }
    // The position is stored even while the window is inactive, so after focus returns the delta
    // counts from the latest report rather than from before focus was lost.
    p.last_screen_x = screen_x;
    p.last_screen_y = screen_y;
    const bool moved = (dx != 0 || dy != 0) && active;
    return ScreenEvent{moved ? EV_POINTER_MOVE : 0, {x, y, dx, dy}};
}

bool pointer_enter(PointerState& p, bool active, ScreenEvent& ev) {
    // Once inside is 1, later reports return false and leave ev unchanged; inside is cleared here
    // only by pointer_activation_changed.
    if (p.inside || !active)
        return false;
    p.inside = 1;
    ev.kind = EV_POINTER_ENTER;
    return true;
}

ScreenEvent pointer_button(PointerState& p, std::int32_t bit, bool press, bool double_click) {
    if (press) {
        p.buttons |= bit;
    } else {
        // A release clears just the given bit: with buttons 3 (left and right), releasing bit 1
        // leaves 2.
        p.buttons &= ~bit;
    }
    // A release is always EV_BUTTON_UP; double_click only matters for a press.
    const std::int32_t kind = !press         ? EV_BUTTON_UP
                              : double_click ? EV_BUTTON_DOUBLE
                                             : EV_BUTTON_DOWN;
    return ScreenEvent{kind, {bit, 0, 0, 0}};
}

ScreenEvent pointer_wheel(PointerState& p, bool up) {
    // wheel is a running total rather than a step: three steps up and then one down leave 2, and
    // pointer_get reports that same total.
    p.wheel += up ? 1 : -1;
    return ScreenEvent{EV_WHEEL, {p.wheel, 0, 0, 0}};
}

std::int32_t pointer_get(const PointerState& p, bool active, std::int32_t clip, std::int32_t* x,
                         std::int32_t* y, std::int32_t* wheel, std::int32_t* buttons,
                         std::int32_t* clip_out) {
    // When -1 is returned, none of the output pointers are written.
    if (!active || !p.in_client)
        return -1;
    *x = p.mouse_x;
    *y = p.mouse_y;
    *wheel = p.wheel;
    *buttons = p.buttons;
    *clip_out = clip;
    return 0;
}

void pointer_activation_changed(PointerState& p, bool active) {
    ScreenMode* mode = screen_mode();
    if (mode != nullptr && mode->key_down != nullptr)
        std::memset(mode->key_down, 0, 128);
    p.buttons = 0;
    dirty_mark_all();
    // A leave is posted only when focus is lost; on gaining focus, inside stays 0 until the next
    // move report reaches pointer_enter.
    if (!active && p.inside) {
        post_event(EV_POINTER_LEAVE);
        p.inside = 0;
    }
}

}  // namespace zn
