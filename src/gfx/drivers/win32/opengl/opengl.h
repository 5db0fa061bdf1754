// The "OpenGL" display driver on Windows: a window whose device context carries a WGL
// context made current on the program's thread, opengl32.dll loaded by name at run time.
#pragma once

#include <windows.h>

#include <cstdint>

#include "gfx/drivers/common/gl_format.h"
#include "zn/zngfx.h"

namespace zn {

extern const DisplayDriver opengl_driver;

std::int32_t gl_init(const char* title, std::int32_t width, std::int32_t height, std::int32_t depth,
                     std::int32_t refresh, std::int32_t flags);
void gl_exit();
void gl_flip();
void gl_poll_events();

// The window layer's hooks: the window's style, place and display mode for the fullscreen
// state (also the last step of init), and their undoing.
std::int32_t gl_enter_mode();
void gl_leave_mode();

// The steps of an init that tests can make fail (gl_force_step_failure).
enum WglStep : std::int32_t {
    WGL_STEP_LIBRARY = 1,
    WGL_STEP_WINDOW_LAYER,
    WGL_STEP_SETUP_WINDOW,
    WGL_STEP_ENTRY_POINTS,
    WGL_STEP_BGRA,
    WGL_STEP_WINDOW,
    WGL_STEP_ENTER_MODE,
    WGL_STEP_PIXEL_FORMAT,
    WGL_STEP_SET_FORMAT,
    WGL_STEP_CONTEXT,
    WGL_STEP_COUNT = WGL_STEP_CONTEXT,
};

// Tests: the loader used for opengl32.dll (null: LoadLibraryA).
void gl_set_loader(const LibraryLoader* loader);

// What init found, for tests.
struct WglState {
    HGLRC context;
    HDC dc;
    bool choose_pixel_format_arb;  // wglChoosePixelFormatARB was there
    GLAttributeList list;          // as last asked, samples lowered
    const char* extensions;
};
WglState wgl_state();

}  // namespace zn
