// The driver contract: the constant record every display driver fills, the null driver, and
// the platform's list in preference order.
#pragma once

#include <cstdint>

#include "zn/zngfx.h"

namespace zn {

// One record per driver, filled with designated initialisers. Empty slots are null and every
// caller tests a slot before calling it.
//
// | slot             | called by / on thread                      | may be empty      |
// |------------------|--------------------------------------------|-------------------|
// | name             | mode set (compared ignoring case)          | no                |
// | init             | mode set, program thread; 0 = success      | yes (null driver) |
// | exit             | mode set, program thread; also after a     | yes               |
// |                  | failed init, so it copes with a half-open  |                   |
// |                  | state; gives back a lock the program holds |                   |
// | lock / unlock    | screen_lock, screen_unlock, the automatic  | no                |
// |                  | lock; program thread                       |                   |
// | set_palette      | palette_set, program thread (components    | yes               |
// |                  | 0-255; applied by the driver's own pass)   |                   |
// | wait_vsync       | port 0x3DA read, program thread            | yes               |
// | get_mouse        | gfx_get_mouse, program thread, under lock  | yes               |
// | set_mouse        | gfx_set_mouse, program thread, under lock  | yes               |
// | set_window_title | screen_set_title, program thread           | yes               |
// | set_window_pos   | no caller in the runtime; program thread   | yes               |
// | fetch_modes      | no caller in the runtime; program thread;  | yes               |
// |                  | returns a block the caller frees           |                   |
// | flip             | drivers without a presenting thread only   | yes               |
// | poll_events      | drivers without a presenting thread only   | yes               |
//
// flip and poll_events belong to drivers that present from the program's thread (OpenGL
// modes); every driver in today's lists has its own thread and leaves them empty.
struct DisplayDriver {
    const char* name;
    std::int32_t (*init)(const char* title, std::int32_t width, std::int32_t height,
                         std::int32_t depth, std::int32_t refresh, std::int32_t flags);
    void (*exit)();
    void (*lock)();
    void (*unlock)();
    void (*set_palette)(std::int32_t index, std::int32_t red, std::int32_t green,
                        std::int32_t blue);
    void (*wait_vsync)();
    std::int32_t (*get_mouse)(std::int32_t* x, std::int32_t* y, std::int32_t* wheel,
                              std::int32_t* buttons, std::int32_t* clip);
    void (*set_mouse)(std::int32_t x, std::int32_t y, std::int32_t cursor, std::int32_t clip);
    void (*set_window_title)(const char* title);
    std::int32_t (*set_window_pos)(std::int32_t x, std::int32_t y);
    std::uint32_t* (*fetch_modes)(std::int32_t depth, std::int32_t* count);
    void (*flip)();
    void (*poll_events)();
};

// Pages in memory only: lock and unlock do nothing, every other slot is empty. Not in any
// list; the mode set takes it when asked for no display or for "null".
extern const DisplayDriver null_driver;

// The platform's drivers in preference order, ended by a null entry.
const DisplayDriver* const* driver_list();

// The list the mode set searches: the override when one is set, else driver_list().
const DisplayDriver* const* active_driver_list();

// Replaces the searched list (null-terminated) until called again with null (tests).
void driver_list_override(const DisplayDriver* const* list);

}  // namespace zn
