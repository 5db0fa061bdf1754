// The "OpenGL" display driver on X11: the X11 window layer without its thread, a GLX context
// on a frame-buffer configuration chosen from the format request, libGL loaded at run time.
#pragma once

#include <cstdint>

#include "gfx/drivers/common/gl_format.h"
#include "zn/zngfx.h"

namespace zn::x11 {

extern const DisplayDriver glx_driver;

std::int32_t glx_init(const char* title, std::int32_t width, std::int32_t height,
                      std::int32_t depth, std::int32_t refresh, std::int32_t flags);
void glx_exit();
void glx_flip();
void glx_poll_events();

// The steps of an open that tests can make fail (gl_force_step_failure).
enum GlxStep : std::int32_t {
    GLX_STEP_LIBRARY = 1,
    GLX_STEP_WINDOW_LAYER,
    GLX_STEP_EXTENSION,
    GLX_STEP_CONFIG,
    GLX_STEP_VISUAL,
    GLX_STEP_CONTEXT,
    GLX_STEP_MAKE_CURRENT,
    GLX_STEP_ENTRY_POINTS,
    GLX_STEP_BGRA,
    GLX_STEP_COUNT = GLX_STEP_BGRA,
};

// Tests: the loader used for libGL (null: dlopen), and the chooser's answers.
void glx_set_loader(const LibraryLoader* loader);

}  // namespace zn::x11
