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

// One line per event: its kind, then the values that kind carries.
void describe(const zn::ScreenEvent& ev, char* out, std::size_t size) {
    static const char* const names[] = {"event",     "key down",     "key up",      "key repeat",
                                        "move",      "button down",  "button up",   "double",
                                        "wheel",     "pointer in",   "pointer out", "focus in",
                                        "focus out", "close request"};
    const char* name = ev.kind >= 1 && ev.kind <= zn::EV_CLOSE_REQUEST ? names[ev.kind] : names[0];
    const std::int32_t* v = ev.values;
    switch (ev.kind) {
        case zn::EV_KEY_DOWN:
        case zn::EV_KEY_UP:
        case zn::EV_KEY_AUTOREPEAT:
            std::snprintf(out, size, "%-12s scancode %d character %d", name, v[0], v[1]);
            break;
        case zn::EV_POINTER_MOVE:
            std::snprintf(out, size, "%-12s %d,%d by %d,%d", name, v[0], v[1], v[2], v[3]);
            break;
        case zn::EV_BUTTON_DOWN:
        case zn::EV_BUTTON_UP:
        case zn::EV_BUTTON_DOUBLE:
        case zn::EV_WHEEL:
            std::snprintf(out, size, "%-12s %d", name, v[0]);
            break;
        default:
            std::snprintf(out, size, "%s", name);
            break;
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
            if (escape || ev.kind == zn::EV_CLOSE_REQUEST)
                running = false;
        }

        // The same input as state: the mouse and the held keys right now.
        char line[80];
        std::int32_t x, y, wheel, buttons;
        if (zn::gfx_get_mouse(&x, &y, &wheel, &buttons, nullptr) == 0) {
            std::snprintf(line, sizeof line, "mouse %d,%d  buttons %c%c%c  wheel %d", x, y,
                          buttons & zn::MOUSE_LEFT ? 'L' : '-',
                          buttons & zn::MOUSE_MIDDLE ? 'M' : '-',
                          buttons & zn::MOUSE_RIGHT ? 'R' : '-', wheel);
        } else {
            std::snprintf(line, sizeof line, "mouse outside the window");
        }
        char held[80] = "held:";
        const struct {
            std::int32_t scancode;
            const char* name;
        } keys[] = {{zn::SCANCODE_LEFT, " left"},
                    {zn::SCANCODE_RIGHT, " right"},
                    {zn::SCANCODE_UP, " up"},
                    {zn::SCANCODE_DOWN, " down"},
                    {zn::SCANCODE_SPACE, " space"}};
        for (const auto& key : keys) {
            if (zn::key_is_down(key.scancode))
                std::strcat(held, key.name);
        }

        zn::screen_lock();
        zn::colour_set(15, 1, zn::COLOUR_SET_BOTH);
        zn::clear_screen(zn::CLEAR_AUTO);
        print_at(1, line);
        print_at(2, held);
        zn::colour_set(7, 1, zn::COLOUR_SET_BOTH);
        const int first = g_logged > LOG_LINES ? g_logged - LOG_LINES : 0;
        for (int i = first; i < g_logged; ++i)
            print_at(4 + i - first, g_log[i % LOG_LINES]);
        zn::screen_unlock(-1, -1);
        zn::screen_wait_vsync();  // one frame of the display, so the loop does not spin
        zn::sleep_ex(2, 1);       // ... and on the null driver, whose wait returns at once
    }
    std::printf("input: %d events\n", events);
    return 0;
}
