// The "X11" display driver: a window on the display in DISPLAY, presented from an image in
// shared memory (XShm) or sent through the connection (XPutImage).
#pragma once

#include <cstdint>

#include "zn/zngfx.h"

namespace zn::x11 {

extern const DisplayDriver x11_driver;

std::int32_t x11_init(const char* title, std::int32_t width, std::int32_t height,
                      std::int32_t depth, std::int32_t refresh, std::int32_t flags);
void x11_set_palette(std::int32_t index, std::int32_t red, std::int32_t green, std::int32_t blue);
std::int32_t x11_get_mouse(std::int32_t* x, std::int32_t* y, std::int32_t* wheel,
                           std::int32_t* buttons, std::int32_t* clip);
void x11_set_mouse(std::int32_t x, std::int32_t y, std::int32_t cursor, std::int32_t clip);
void x11_set_title(const char* title);
std::int32_t x11_set_position(std::int32_t x, std::int32_t y);
std::uint32_t* x11_fetch_modes(std::int32_t depth, std::int32_t* count);

}  // namespace zn::x11
