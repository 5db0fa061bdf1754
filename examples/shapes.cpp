// shapes: every primitive with its styles and fills on a 640x480 screen with 256 colours:
// lines in four styles, relative coordinates, boxes, circles, ellipses, arcs, pie slices and
// a clipping view. Saves shapes.bmp and waits for a key.
#include <zn/zngfx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float PI = 3.14159265f;

void label(std::int32_t row, std::int32_t column, const char* text) {
    zn::locate(row, column, 0);
    zn::print_text(text, static_cast<std::int32_t>(std::strlen(text)), 0);
}

}  // namespace

int main(int argc, char** argv) {
    zn::runtime_start(argc, argv);
    if (zn::screen_open_sized(640, 480, 8, 1, 0, 0) != 0) {
        std::fprintf(stderr, "shapes: %s\n", zn::error_text());
        return 1;
    }
    zn::screen_lock();  // one frame: the driver shows it all at once at screen_unlock

    // Lines: the style is a 16-bit on/off pattern walked from bit 15.
    const std::uint32_t styles[] = {zn::LINE_STYLE_SOLID, zn::LINE_STYLE_DASHED,
                                    zn::LINE_STYLE_DOTTED, 0xFF18};
    for (int i = 0; i < 4; ++i) {
        const float y = 40.0f + 14.0f * static_cast<float>(i);
        zn::draw_line(nullptr, 20, y, 200, y + 10, static_cast<std::uint32_t>(9 + i),
                      zn::LINE_SEGMENT, styles[i], zn::COORD_ABSOLUTE);
    }
    // Relative coordinates: a star of segments, each second point an offset from the first.
    for (int i = 0; i < 12; ++i) {
        const float dx = 40.0f * static_cast<float>((i % 3) - 1);
        const float dy =
            40.0f * static_cast<float>((i / 3 % 3) - 1) + 5.0f * static_cast<float>(i % 2);
        zn::draw_line(nullptr, 110, 160, dx, dy, 14, zn::LINE_SEGMENT, zn::LINE_STYLE_SOLID,
                      zn::COORD_SECOND_RELATIVE);
    }

    // Boxes: outlines in each style and a filled one.
    zn::draw_line(nullptr, 240, 30, 330, 90, 12, zn::LINE_BOX, zn::LINE_STYLE_SOLID,
                  zn::COORD_ABSOLUTE);
    zn::draw_line(nullptr, 250, 40, 320, 80, 13, zn::LINE_BOX, zn::LINE_STYLE_DOTTED,
                  zn::COORD_ABSOLUTE);
    zn::draw_line(nullptr, 350, 30, 440, 90, 2, zn::LINE_BOX_FILLED, zn::LINE_STYLE_SOLID,
                  zn::COORD_ABSOLUTE);

    // Circles and ellipses: aspect is the vertical radius over the horizontal one.
    zn::draw_ellipse(nullptr, 500, 60, 30, 11, 1.0f);
    zn::draw_ellipse(nullptr, 580, 60, 30, 5, 1.0f, 0.0f, zn::ELLIPSE_WHOLE_END,
                     zn::ELLIPSE_FILLED);
    zn::draw_ellipse(nullptr, 290, 170, 60, 3, 0.4f);
    zn::draw_ellipse(nullptr, 440, 170, 60, 6, 2.0f, 0.0f, zn::ELLIPSE_WHOLE_END,
                     zn::ELLIPSE_FILLED);

    // Arcs: angles in radians, counter-clockwise from 3 o'clock; a negative angle also draws
    // the radius line to that end, so two negative angles make a pie slice.
    zn::draw_ellipse(nullptr, 80, 300, 50, 10, 1.0f, 0.0f, PI);
    zn::draw_ellipse(nullptr, 220, 300, 50, 12, 1.0f, -PI / 4, -7 * PI / 4);
    zn::draw_ellipse(nullptr, 360, 300, 50, 14, 0.6f, -PI / 2, PI * 1.5f);

    // A view clips everything drawn after it; here it is filled dark grey, gets a light grey
    // border, and keeps screen coordinates.
    zn::set_view(460, 250, 620, 350, 8, 7, zn::VIEW_ABSOLUTE);
    for (int r = 10; r <= 150; r += 20) {
        zn::draw_ellipse(nullptr, 540, 300, static_cast<float>(r), 9, 1.0f);
    }
    zn::set_view(zn::VIEW_NONE, zn::VIEW_NONE, zn::VIEW_NONE, zn::VIEW_NONE, 0, 0, 0);

    zn::colour_set(15, 0, zn::COLOUR_SET_BOTH);
    label(2, 3, "lines: solid, dashed, dotted, 0xFF18");
    // The text grid of a sized screen has 8x8 cells: column = x / 8 + 1, row = y / 8 + 1.
    label(46, 8, "arc");
    label(46, 23, "pie slice");
    label(46, 38, "one radius");
    label(46, 63, "a view");

    zn::screen_unlock(-1, -1);
    if (zn::screen_save_bmp("shapes.bmp") != 0) {
        std::fprintf(stderr, "shapes: %s\n", zn::error_text());
        return 1;
    }
    std::printf("shapes: saved shapes.bmp\n");
    const char* limit = std::getenv("ZNGFX_EXAMPLE_SECONDS");
    zn::sleep_ms(limit != nullptr ? std::atoi(limit) * 1000 : -1);
    return 0;
}
