// hello: the first program. Opens a 320x200 screen with 256 colours, draws a few shapes and
// a line of text, saves the picture as hello.bmp and waits for a key.
#include <zn/zngfx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    zn::runtime_start(argc, argv);

    // 320x200, 8 bits per pixel (palette colours 0-255), one page, windowed.
    if (zn::screen_open_sized(320, 200, 8, 1, 0, 0) != 0) {
        std::fprintf(stderr, "hello: %s\n", zn::error_text());
        return 1;
    }

    // Shapes: colour numbers index the built-in 256-colour palette (1 blue, 4 red, 14 yellow).
    zn::draw_line(nullptr, 0, 0, 319, 199, 1, zn::LINE_BOX_FILLED, zn::LINE_STYLE_SOLID,
                  zn::COORD_ABSOLUTE);
    zn::draw_line(nullptr, 8, 8, 311, 191, 14, zn::LINE_BOX, zn::LINE_STYLE_DASHED,
                  zn::COORD_ABSOLUTE);
    zn::draw_line(nullptr, 20, 180, 300, 120, 10, zn::LINE_SEGMENT, zn::LINE_STYLE_SOLID,
                  zn::COORD_ABSOLUTE);
    // Aspect 1: round in pixels (0 would correct for the 4:3 screens this size once had).
    zn::draw_ellipse(nullptr, 80, 70, 40, 4, 1.0f, 0.0f, zn::ELLIPSE_WHOLE_END, zn::ELLIPSE_FILLED);
    zn::draw_ellipse(nullptr, 240, 70, 40, 15, 0.5f);

    // Text goes to the cursor of a 40x25 grid of 8x8 cells; rows and columns count from 1.
    const char* greeting = "Hello, zngfx!";
    zn::colour_set(15, 1, zn::COLOUR_SET_BOTH);
    zn::locate(20, 14, 0);
    zn::print_text(greeting, static_cast<std::int32_t>(std::strlen(greeting)), 0);

    if (zn::screen_save_bmp("hello.bmp") != 0) {
        std::fprintf(stderr, "hello: %s\n", zn::error_text());
        return 1;
    }
    std::printf("hello: saved hello.bmp\n");

    // Wait for a key. ZNGFX_EXAMPLE_SECONDS (set by the tests) ends the wait after that long.
    const char* limit = std::getenv("ZNGFX_EXAMPLE_SECONDS");
    zn::sleep_ms(limit != nullptr ? std::atoi(limit) * 1000 : -1);
    return 0;
}
