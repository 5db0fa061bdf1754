// Presentation by the X11 driver on real servers: the window's pixels, read back with
// XGetImage, equal the converter's rule for every mode depth on 24-, 16-, 15- and 8-bit
// displays.
#include "gfx/drivers/x11/x11_fixture.h"

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include <cstdint>
#include <cstring>
#include <string>

#include "test_support/display_pixel.h"

namespace zn::test {

namespace {

// Framebuffer patterns with every component moving independently.
std::uint32_t pattern(std::int32_t bytes_per_pixel, std::int32_t x, std::int32_t y,
                      std::uint32_t seed) {
    const std::uint32_t h = (static_cast<std::uint32_t>(x) * 2654435761u) ^
                            (static_cast<std::uint32_t>(y) * 40503u) ^ seed;
    if (bytes_per_pixel == 1)
        return (h ^ (h >> 13)) & 0xFF;
    if (bytes_per_pixel == 2)
        return (h ^ (h >> 16)) & 0xFFFF;
    return h ^ (h << 7);
}

void fill_page(std::uint32_t seed) {
    ScreenMode* mode = screen_mode();
    screen_lock();
    for (std::int32_t y = 0; y < mode->height; ++y) {
        std::uint8_t* line = mode->visible_buffer + y * mode->pitch;
        for (std::int32_t x = 0; x < mode->width; ++x) {
            const std::uint32_t v = pattern(mode->bytes_per_pixel, x, y, seed);
            std::memcpy(line + x * mode->bytes_per_pixel, &v,
                        static_cast<std::size_t>(mode->bytes_per_pixel));
        }
    }
    screen_unlock(-1, -1);
}

// A palette that differs in every component from entry to entry.
void load_palette() {
    for (std::int32_t i = 0; i < 256; ++i)
        palette_set(i, (i * 4) & 255, 255 - i, (i * 77) & 255);
}

std::uint32_t source_pixel(const ScreenMode* mode, std::int32_t x, std::int32_t y) {
    std::uint32_t v = 0;
    std::memcpy(&v, mode->visible_buffer + y * mode->pitch + x * mode->bytes_per_pixel,
                static_cast<std::size_t>(mode->bytes_per_pixel));
    return v;
}

// What the display should hold for a framebuffer pixel: the rule of the converter cell for
// this source and an RGB-order visual (Xvfb's), or the index itself on PseudoColor.
std::uint32_t expected_pixel(const ScreenMode* mode, std::int32_t visual_depth, bool pseudo_colour,
                             std::uint32_t v) {
    if (mode->bytes_per_pixel == 1 && pseudo_colour)
        return v;
    const std::uint32_t p = test::display_pixel(mode->bytes_per_pixel * 8, v, mode->palette,
                                                visual_depth == 24 ? 32 : visual_depth, false);
    return visual_depth >= 24 ? p & 0x00FFFFFF : p;
}

struct Mismatch {
    std::int32_t count = 0;
    std::string first;
};

// Compares the whole window with the framebuffer; the put may still be on its way to the
// server, so a differing picture is read again for a while before it counts.
Mismatch compare_window(Display* display, Window window, std::int32_t visual_depth,
                        bool pseudo_colour) {
    Mismatch result;
    for (int attempt = 0; attempt < 100; ++attempt) {
        x11::x11_lock();
        const ScreenMode* mode = screen_mode();
        const std::int32_t lines = mode->height * mode->line_repeat;
        XImage* image = XGetImage(display, window, x11::x11_window().offset_x,
                                  x11::x11_window().offset_y, static_cast<unsigned>(mode->width),
                                  static_cast<unsigned>(lines), AllPlanes, ZPixmap);
        result = {};
        for (std::int32_t j = 0; image != nullptr && j < lines; ++j) {
            for (std::int32_t x = 0; x < mode->width; ++x) {
                const std::uint32_t src = source_pixel(mode, x, j / mode->line_repeat);
                const std::uint32_t want = expected_pixel(mode, visual_depth, pseudo_colour, src);
                const auto got = static_cast<std::uint32_t>(XGetPixel(image, x, j));
                if (got != want && result.count++ == 0) {
                    // Appended piece by piece: "(" + std::string trips GCC 12's -Wrestrict
                    // false positive in optimised builds.
                    std::string& text = result.first;
                    text.append("(").append(std::to_string(x)).append(", ");
                    text.append(std::to_string(j)).append("): got ").append(std::to_string(got));
                    text.append(", want ").append(std::to_string(want));
                }
            }
        }
        x11::x11_unlock();
        if (image != nullptr)
            XDestroyImage(image);
        else
            result = {1, "no image"};
        if (result.count == 0)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return result;
}

struct PresentCase {
    std::int32_t server_depth;
    std::int32_t mode_depth;
    std::int32_t width, height;
    bool shared_memory;
};

std::string case_name(const ::testing::TestParamInfo<PresentCase>& info) {
    const PresentCase& c = info.param;
    return "display" + std::to_string(c.server_depth) + "_mode" + std::to_string(c.mode_depth) +
           "_" + std::to_string(c.width) + "x" + std::to_string(c.height) +
           (c.shared_memory ? "_shm" : "_put");
}

class X11PresentTest : public X11ModeTest, public ::testing::WithParamInterface<PresentCase> {
protected:
    void TearDown() override {
        X11ModeTest::TearDown();
        x11::x11_force_put_image(false);
    }
};

}  // namespace

TEST_P(X11PresentTest, WindowShowsTheConvertedFrame) {
    const PresentCase& c = GetParam();
    x11::x11_force_put_image(!c.shared_memory);
    ASSERT_TRUE(open(c.server_depth, c.width, c.height, c.mode_depth));
    ASSERT_TRUE(settle());
    EXPECT_EQ(x11::x11_shared_memory_in_use(), c.shared_memory);
    const bool pseudo = x11::shm_surface().pseudo_colour;
    EXPECT_EQ(pseudo, c.server_depth == 8);

    if (c.mode_depth == 8)
        load_palette();
    fill_page(0x9E3779B9u);
    Mismatch m = compare_window(display_, window(), c.server_depth, pseudo);
    EXPECT_EQ(m.count, 0) << "first difference at " << m.first;

    // A second frame over the first: every line is presented again, from the new page.
    fill_page(0x7F4A7C15u);
    m = compare_window(display_, window(), c.server_depth, pseudo);
    EXPECT_EQ(m.count, 0) << "first difference at " << m.first;
}

INSTANTIATE_TEST_SUITE_P(
    Depths, X11PresentTest,
    ::testing::Values(PresentCase{24, 8, 320, 200, true}, PresentCase{24, 8, 320, 200, false},
                      PresentCase{24, 16, 320, 200, true}, PresentCase{24, 16, 317, 61, false},
                      PresentCase{24, 32, 320, 200, true}, PresentCase{24, 32, 317, 61, false},
                      PresentCase{16, 8, 317, 61, true}, PresentCase{16, 8, 320, 200, false},
                      PresentCase{16, 16, 320, 200, true}, PresentCase{16, 16, 320, 200, false},
                      PresentCase{16, 32, 317, 61, true}, PresentCase{16, 32, 320, 200, false},
                      PresentCase{15, 8, 320, 200, true}, PresentCase{15, 16, 317, 61, false},
                      PresentCase{15, 32, 320, 200, true}, PresentCase{8, 8, 320, 200, true},
                      PresentCase{8, 8, 317, 61, false}),
    case_name);

// The palette of an 8-bit mode on a PseudoColor display lives in the window's colormap:
// pixels stay indices, and a palette change recolours them without a new put.
TEST_F(X11ModeTest, PseudoColourPaletteGoesToTheColormap) {
    ASSERT_TRUE(open(8, 64, 32, 8));
    ASSERT_TRUE(settle());
    palette_set(5, 0x40, 0x80, 0xFC);
    ASSERT_TRUE(wait_until([] { return !x11::window_core().palette.pending(); }));
    XSync(display_, False);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window(), &attributes);
    EXPECT_NE(attributes.colormap, DefaultColormap(display_, DefaultScreen(display_)));
    XColor colour{};
    colour.pixel = 5;
    XQueryColors(display_, attributes.colormap, &colour, 1);
    const std::uint32_t entry = screen_mode()->palette[5];
    EXPECT_EQ(colour.red >> 8, entry & 0xFF);
    EXPECT_EQ(colour.green >> 8, (entry >> 8) & 0xFF);
    EXPECT_EQ(colour.blue >> 8, (entry >> 16) & 0xFF);
}

// Numbered mode 2 shows each framebuffer line on two display lines.
TEST_F(X11ModeTest, RepeatedLinesShowEachLineTwice) {
    x11::xlib_setup();
    const XvfbServer* server = shared_xvfb(24);
    ASSERT_NE(server, nullptr);
    setenv("DISPLAY", server->name().c_str(), 1);
    setenv("ZAVEV", "X11", 1);
    display_ = XOpenDisplay(server->name().c_str());
    ASSERT_NE(display_, nullptr);
    ASSERT_EQ(screen_open_numbered(2, 0, 1, 0, 0), 0);
    ASSERT_EQ(screen_mode()->line_repeat, 2);
    ASSERT_TRUE(settle());
    fill_page(0x12345u);
    const Mismatch m = compare_window(display_, window(), 24, false);
    EXPECT_EQ(m.count, 0) << "first difference at " << m.first;
}

// Only the span from the first to the last dirty line is put: a line changed without
// being marked outside it keeps its old picture, and DirtyLines ends clear.
TEST_F(X11ModeTest, OnlyTheDirtySpanIsPresented) {
    ASSERT_TRUE(open(24, 64, 48, 32));
    ASSERT_TRUE(settle());
    ScreenMode* mode = screen_mode();
    auto pixel_at = [&](std::int32_t x, std::int32_t y) {
        XSync(display_, False);
        XImage* image = XGetImage(display_, window(), x, y, 1, 1, AllPlanes, ZPixmap);
        const auto v = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
        XDestroyImage(image);
        return v;
    };
    auto put = [&](std::int32_t y, std::uint32_t colour) {
        std::memcpy(mode->visible_buffer + y * mode->pitch, &colour, 4);
    };
    screen_lock();
    put(5, 0x00112233u);
    put(10, 0x00445566u);
    put(30, 0x00778899u);
    mode->dirty[10] = 1;
    screen_unlock(48, 48);  // releases the lock, marks nothing more
    ASSERT_TRUE(wait_until([&] { return mode->dirty[10] == 0; }));
    ASSERT_TRUE(wait_until([&] { return pixel_at(0, 10) == 0x445566u; }));
    EXPECT_EQ(pixel_at(0, 5), 0u);
    EXPECT_EQ(pixel_at(0, 30), 0u);
    for (std::int32_t y = 0; y < mode->height; ++y)
        EXPECT_EQ(mode->dirty[y], 0) << y;
}

// On a TrueColor display a palette change alone redraws an 8-bit picture, as a hardware
// palette would.
TEST_F(X11ModeTest, PaletteChangeRedrawsOnTrueColour) {
    ASSERT_TRUE(open(24, 32, 8, 8));
    ASSERT_TRUE(settle());
    palette_set(0, 0xFC, 0x00, 0x80);
    const std::uint32_t want = (screen_mode()->palette[0] & 0xFF) << 16 |
                               (screen_mode()->palette[0] & 0xFF00) |
                               ((screen_mode()->palette[0] >> 16) & 0xFF);
    EXPECT_TRUE(wait_until([&] {
        XImage* image = XGetImage(display_, window(), 3, 3, 1, 1, AllPlanes, ZPixmap);
        const auto v = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
        XDestroyImage(image);
        return v == want;
    }));
}

// A layered window shows only the pixels that are not its colour key (black in palette
// modes, magenta in deeper ones): X has no colour keys, so the window's shape follows them.
TEST_F(X11ModeTest, LayeredWindowIsShapedToItsPicture) {
    struct Case {
        std::int32_t depth;
        std::uint32_t key, ink;
    };
    for (const Case& c :
         {Case{8, 0, 15}, Case{32, 0x00FF00FFu, 0x00123456u}, Case{32, 0xFFFF00FFu, 0xFF00FF00u}}) {
        SCOPED_TRACE(c.depth);
        ASSERT_TRUE(open(24, 64, 48, c.depth, SCREEN_LAYERED));
        ASSERT_TRUE(settle());
        ScreenMode* mode = screen_mode();
        screen_lock();
        for (std::int32_t y = 0; y < mode->height; ++y) {
            for (std::int32_t x = 0; x < mode->width; ++x) {
                const bool ink =
                    (x >= 5 && x < 15 && y >= 7 && y < 13) || (y == 30 && x >= 40 && x < 43);
                const std::uint32_t v = ink ? c.ink : c.key;
                std::memcpy(mode->visible_buffer + y * mode->pitch + x * mode->bytes_per_pixel, &v,
                            static_cast<std::size_t>(mode->bytes_per_pixel));
            }
        }
        screen_unlock(-1, -1);
        std::vector<std::tuple<int, int, int, int>> want;
        for (int y = 7; y < 13; ++y)
            want.emplace_back(5, y, 10, 1);
        want.emplace_back(40, 30, 3, 1);
        std::vector<std::tuple<int, int, int, int>> got;
        EXPECT_TRUE(wait_until([&] {
            XSync(display_, False);
            int count = 0, ordering = 0;
            XRectangle* rects =
                XShapeGetRectangles(display_, window(), ShapeBounding, &count, &ordering);
            got.clear();
            for (int i = 0; i < count; ++i) {
                for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y) {
                    got.emplace_back(rects[i].x, y, rects[i].width, 1);
                }
            }
            if (rects != nullptr)
                XFree(rects);
            std::sort(got.begin(), got.end());
            return got == want;
        })) << got.size()
            << " runs";
        screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
    }
}

// A 16- or 32-bit mode has no picture on an 8-bit-only display: the open fails cleanly.
TEST_F(X11ModeTest, DeepModeOnAnEightBitDisplayIsRefused) {
    EXPECT_FALSE(open(8, 64, 48, 16));
    EXPECT_EQ(screen_mode(), nullptr);
    EXPECT_EQ(x11::x11_window().display, nullptr);
}

}  // namespace zn::test
