// gl_spin: an OpenGL mode with plain OpenGL 1.1 calls. An orange square turns one way, a
// cyan one inside it the other way, on a dark blue ground. Space pauses, the left and right
// arrows (held) slow the turn down or speed it up, Escape or closing the window ends it.
// "gl_spin --frames N" ends by itself after N frames and prints the frame rate.
#if defined(_WIN32)
#include <windows.h>  // GL/gl.h needs its calling-convention macros
#endif
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zn/zngfx.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int SCANCODE_ESCAPE = 0x01;
constexpr int SCANCODE_LEFT = 0x4B;
constexpr int SCANCODE_RIGHT = 0x4D;

void square(float half, float degrees, GLubyte r, GLubyte g, GLubyte b) {
    glLoadIdentity();
    glTranslatef(WIDTH / 2.0f, HEIGHT / 2.0f, 0.0f);
    glRotatef(degrees, 0.0f, 0.0f, 1.0f);
    glColor3ub(r, g, b);
    glBegin(GL_QUADS);
    glVertex2f(-half, -half);
    glVertex2f(half, -half);
    glVertex2f(half, half);
    glVertex2f(-half, half);
    glEnd();
}

void draw_frame(float degrees) {
    glClearColor(32 / 255.0f, 32 / 255.0f, 96 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    square(100.0f, degrees, 255, 160, 0);
    square(30.0f, -2.0f * degrees, 0, 200, 255);
}

}  // namespace

int main(int argc, char** argv) {
    zn::runtime_start(argc, argv);
    const long frame_limit =
        argc > 2 && std::strcmp(argv[1], "--frames") == 0 ? std::strtol(argv[2], nullptr, 10) : 0;
    zn::screen_set_title("gl_spin");
    if (zn::screen_open_sized(WIDTH, HEIGHT, 32, 1, zn::SCREEN_OPENGL, 0) != 0) {
        std::fprintf(stderr, "gl_spin: no OpenGL mode could be opened (error %d)\n",
                     zn::error_get());
        return 1;
    }
    zn::GLFormat format{};
    zn::gl_get_format(&format);
    std::printf("gl_spin: %s, colour %d (%d/%d/%d/%d), depth %d, stencil %d, samples %d\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), format.colour_bits,
                format.red_bits, format.green_bits, format.blue_bits, format.alpha_bits,
                format.depth_bits, format.stencil_bits, format.samples);
    std::fflush(stdout);

    // Pixel coordinates, origin at the bottom left.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, WIDTH, 0, HEIGHT, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glShadeModel(GL_FLAT);

    const double start = zn::timer_seconds();
    long frames = 0;
    double last = start;
    float degrees = 0.0f;
    float speed = 50.0f;  // degrees per second: a quarter turn, which looks the same, in 1.8 s
    bool paused = false;
    bool running = true;
    while (running) {
        zn::screen_poll_events();
        while (zn::key_pending() != 0) {
            const std::int32_t key = zn::key_wait();  // one is pending: no wait
            if (key == 27 || key == zn::KEY_CLOSE_WINDOW)
                running = false;
            if (key == ' ')
                paused = !paused;
        }
        if (zn::key_is_down(SCANCODE_ESCAPE))
            running = false;

        const double now = zn::timer_seconds();
        const float step = static_cast<float>(now - last);
        last = now;
        if (zn::key_is_down(SCANCODE_LEFT))
            speed -= 90.0f * step;
        if (zn::key_is_down(SCANCODE_RIGHT))
            speed += 90.0f * step;
        if (!paused)
            degrees += speed * step;
        if (degrees >= 360.0f || degrees <= -360.0f)
            degrees = 0.0f;

        draw_frame(degrees);
        zn::screen_flip();
        if (++frames == frame_limit)
            running = false;
    }
    if (frame_limit > 0) {
        const double seconds = zn::timer_seconds() - start;
        std::printf("gl_spin: %ld frames in %.2f s: %.1f frames per second\n", frames, seconds,
                    static_cast<double>(frames) / seconds);
    }
    zn::screen_open_numbered(0, 0, 0, 0, 0);
    return 0;
}
