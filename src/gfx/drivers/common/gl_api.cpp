// The public calls of OpenGL modes: the format request and the format obtained, and the
// flip and event poll of drivers that present from the program's thread.
#include "gfx/drivers/display_driver.h"
#include "gfx/drivers/common/gl_format.h"

namespace zn {

namespace {

bool opengl_mode_open() {
    const ScreenMode* mode = screen_mode();
    return mode != nullptr && (mode->flags & SM_OPENGL) && mode->driver != nullptr &&
           mode->driver->flip != nullptr;
}

}  // namespace

std::int32_t gl_set_format(const GLFormatRequest* request) {
    gl_format_request() = request != nullptr ? *request : GLFormatRequest{};
    return 0;
}

GLFormatRequest gl_format() {
    return gl_format_request();
}

std::int32_t gl_get_format(GLFormat* out) {
    if (out == nullptr || !opengl_mode_open())
        return error_set(1);
    *out = gl_obtained_format();
    return 0;
}

std::int32_t screen_flip() {
    const ScreenMode* mode = screen_mode();
    if (mode == nullptr || mode->driver == nullptr || mode->driver->flip == nullptr) {
        return error_set(1);
    }
    mode->driver->flip();
    return 0;
}

void screen_poll_events() {
    const ScreenMode* mode = screen_mode();
    if (mode != nullptr && mode->driver != nullptr && mode->driver->poll_events != nullptr) {
        mode->driver->poll_events();
    }
}

}  // namespace zn
