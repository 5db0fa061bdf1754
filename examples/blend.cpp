// blend: a 32-bit screen with blending. Colours are 0xAARRGGBB; with SCREEN_BLEND the alpha
// byte says how much of the colour covers what is there (0xFF covers it all). Saves
// blend.bmp and waits for a key.
#include <zn/zngfx.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    zn::runtime_start(argc, argv);
    if (zn::screen_open_sized(320, 240, 32, 1, zn::SCREEN_BLEND, 0) != 0) {
        std::fprintf(stderr, "blend: %s\n", zn::error_text());
        return 1;
    }
    zn::screen_lock();

    // An opaque background: vertical bands from dark blue to teal.
    for (int x = 0; x < 320; x += 8) {
        const auto green = static_cast<std::uint32_t>(x * 160 / 320);
        zn::draw_line(nullptr, static_cast<float>(x), 0, static_cast<float>(x + 7), 239,
                      0xFF000040u | green << 8, zn::LINE_BOX_FILLED, zn::LINE_STYLE_SOLID,
                      zn::COORD_ABSOLUTE);
    }
    // Three half-covering discs: where they overlap the colours mix.
    const struct {
        float x, y;
        std::uint32_t colour;
    } discs[] = {{130, 100, 0x80FF0000u}, {190, 100, 0x8000FF00u}, {160, 150, 0x800000FFu}};
    for (const auto& d : discs) {
        zn::draw_ellipse(nullptr, d.x, d.y, 55, d.colour, 1.0f, 0.0f, zn::ELLIPSE_WHOLE_END,
                         zn::ELLIPSE_FILLED);
    }
    // A row of white boxes from almost clear to opaque.
    for (int i = 0; i < 8; ++i) {
        const auto alpha = static_cast<std::uint32_t>(32 * i + 31);
        const float x = 16.0f + 37.0f * static_cast<float>(i);
        zn::draw_line(nullptr, x, 212, x + 30, 232, alpha << 24 | 0xFFFFFFu, zn::LINE_BOX_FILLED,
                      zn::LINE_STYLE_SOLID, zn::COORD_ABSOLUTE);
    }
    zn::screen_unlock(-1, -1);

    if (zn::screen_save_bmp("blend.bmp") != 0) {
        std::fprintf(stderr, "blend: %s\n", zn::error_text());
        return 1;
    }
    std::printf("blend: saved blend.bmp\n");
    const char* limit = std::getenv("ZNGFX_EXAMPLE_SECONDS");
    zn::sleep_ms(limit != nullptr ? std::atoi(limit) * 1000 : -1);
    return 0;
}
