// input: keys, mouse and window events as they arrive. Each event from the screen's event
// ring is printed (on the screen and on stdout); the mouse is also polled every frame, and
// the arrow keys are shown while held. Escape or closing the window ends it.
#include <zn/zngfx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int LOG_LINES = 24;
char g_log[LOG_LINES][80];
int g_logged = 0;

void print_at(std::int32_t row, const char* text) {
    zn::locate(row, 1, 0);
    zn::print_text(text, static_cast<std::int32_t>(std::strlen(text)), 0);
}

void describe(const zn::ScreenEvent& ev, char* out, std::size_t size) {
    const std::int32_t* v = ev.values;
    switch (ev.kind) {
        case zn::EV_KEY_DOWN: std::snprintf(out, size, "key down   scancode %d character %d", v[0], v[1]); break;
        case zn::EV_KEY_UP: std::snprintf(out, size, "key up     scancode %d", v[0]); break;
        case zn::EV_KEY_AUTOREPEAT: std::snprintf(out, size, "key repeat scancode %d", v[0]); break;
        case zn::EV_POINTER_MOVE: std::snprintf(out, size, "move       %d,%d by %d,%d", v[0], v[1], v[2], v[3]); break;
        case zn::EV_BUTTON_DOWN: std::snprintf(out, size, "button %d down", v[0]); break;
        case zn::EV_BUTTON_UP: std::snprintf(out, size, "button %d up", v[0]); break;
        case zn::EV_BUTTON_DOUBLE: std::snprintf(out, size, "button %d double", v[0]); break;
        case zn::EV_WHEEL: std::snprintf(out, size, "wheel      %d", v[0]); break;
        case zn::EV_POINTER_ENTER: std::snprintf(out, size, "pointer in"); break;
        case zn::EV_POINTER_LEAVE: std::snprintf(out, size, "pointer out"); break;
        case zn::EV_FOCUS_IN: std::snprintf(out, size, "focus in"); break;
        case zn::EV_FOCUS_OUT: std::snprintf(out, size, "focus out"); break;
        case zn::EV_CLOSE_REQUEST: std::snprintf(out, size, "close request"); break;
        default: std::snprintf(out, size, "event %d", ev.kind); break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    zn::runtime_start(argc, argv);
    if (zn::screen_open_sized(640, 480, 8, 1, 0, 0) != 0) {
        std::fprintf(stderr, "input: %s\n", zn::error_text());
        return 1;
    }
    zn::screen_set_title("zngfx input: press keys, move the mouse; Escape ends");
    const char* limit = std::getenv("ZNGFX_EXAMPLE_SECONDS");  // the tests' time limit
    const double end = limit != nullptr ? zn::timer_seconds() + std::atof(limit) : -1.0;
    int events = 0;
    bool running = true;

    while (running && (end < 0 || zn::timer_seconds() < end)) {
        // Events, oldest first; the ring keeps the last 127 between two frames.
        zn::ScreenEvent ev;
        while (zn::event_next(&ev)) {
            ++events;
            describe(ev, g_log[g_logged % LOG_LINES], sizeof g_log[0]);
            std::printf("%s\n", g_log[g_logged % LOG_LINES]);
            ++g_logged;
            const bool escape = ev.kind == zn::EV_KEY_DOWN && ev.values[0] == zn::SCANCODE_ESCAPE;
            if (escape || ev.kind == zn::EV_CLOSE_REQUEST) running = false;
        }

        // The same input as state: the mouse and the held keys right now.
        char line[80];
        std::int32_t x, y, wheel, buttons;
        if (zn::gfx_get_mouse(&x, &y, &wheel, &buttons, nullptr) == 0) {
            std::snprintf(line, sizeof line, "mouse %d,%d  buttons %s%s%s  wheel %d", x, y,
                          buttons & zn::MOUSE_LEFT ? "L" : "-", buttons & zn::MOUSE_MIDDLE ? "M" : "-",
                          buttons & zn::MOUSE_RIGHT ? "R" : "-", wheel);
        } else {
            std::snprintf(line, sizeof line, "mouse outside the window");
        }
        char held[80];
        std::snprintf(held, sizeof held, "held: %s%s%s%s%s", zn::key_is_down(zn::SCANCODE_LEFT) ? "left " : "",
                      zn::key_is_down(zn::SCANCODE_RIGHT) ? "right " : "",
                      zn::key_is_down(zn::SCANCODE_UP) ? "up " : "",
                      zn::key_is_down(zn::SCANCODE_DOWN) ? "down " : "",
                      zn::key_is_down(zn::SCANCODE_SPACE) ? "space" : "");

        zn::screen_lock();
        zn::colour_set(15, 1, zn::COLOUR_SET_BOTH);
        zn::clear_screen(zn::CLEAR_AUTO);
        print_at(1, line);
        print_at(2, held);
        zn::colour_set(7, 1, zn::COLOUR_SET_BOTH);
        const int first = g_logged > LOG_LINES ? g_logged - LOG_LINES : 0;
        for (int i = first; i < g_logged; ++i) print_at(4 + i - first, g_log[i % LOG_LINES]);
        zn::screen_unlock(-1, -1);
        zn::screen_wait_vsync();  // one frame of the display, so the loop does not spin
        zn::sleep_ex(2, 1);       // ... and on the null driver, whose wait returns at once
    }
    std::printf("input: %d events\n", events);
    return 0;
}
