// Drawing context: the rebuilt defaults per depth, rounding and window mapping, relative
// steps, the graphics view and the switch between an image and the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "gfx/core/draw_context.h"
#include "gfx/core/mode_set.h"
#include "gfx/core/pixel_routines.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

class DrawContextTest : public ::testing::Test {
protected:
    void open(std::int32_t w, std::int32_t h, std::int32_t depth, std::int32_t flags = 0) {
        ASSERT_EQ(screen_open_sized(w, h, depth, 1, flags ? flags : SCREEN_HEADLESS, 0), 0);
        ctx = get_draw_context();
    }
    void TearDown() override { screen_close_at_exit(); }
    DrawContext* ctx = nullptr;
};

TEST_F(DrawContextTest, RebuiltDefaultsPerDepth) {
    struct Case {
        std::int32_t depth;
        std::uint32_t fg, bg;
    };
    for (const Case& c : {Case{8, 15, 0}, Case{4, 15, 0}, Case{1, 1, 0}, Case{16, 0xFFFF, 0},
                          Case{32, 0xFFFFFFFF, 0xFF000000}}) {
        SCOPED_TRACE(c.depth);
        open(640, 480, c.depth);
        EXPECT_EQ(ctx->fg, c.fg);
        EXPECT_EQ(ctx->bg, c.bg);
        EXPECT_EQ(ctx->flags, 0u);
        EXPECT_EQ(ctx->id, screen_mode()->id);
        EXPECT_EQ(ctx->view_x, 0);
        EXPECT_EQ(ctx->view_y, 0);
        EXPECT_EQ(ctx->view_w, 640);
        EXPECT_EQ(ctx->view_h, 480);
        const ScreenMode* m = screen_mode();
        for (std::int32_t i = 0; i < 480; i += 97)
            EXPECT_EQ(ctx->lines[i], m->pages[0] + i * m->pitch);
        EXPECT_EQ(ctx->target_bpp, m->bytes_per_pixel);
    }
}

TEST_F(DrawContextTest, MapPointRoundsHalfAwayFromZero) {
    open(640, 480, 8);
    struct Case {
        float in;
        std::int32_t out;
    };
    const Case cases[] = {{2.5f, 3},
                          {-2.5f, -3},
                          {0.5f, 1},
                          {0.0f, 0},
                          {-0.5f, -1},
                          {0.49999997f, 0},
                          {1e30f, 2147483647},
                          {-1e30f, -2147483647 - 1},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        std::int32_t x = 7, y = 7;
        map_point(ctx, c.in, c.in, &x, &y);
        EXPECT_EQ(x, c.out) << c.in;
        EXPECT_EQ(y, c.out) << c.in;
    }
}

TEST_F(DrawContextTest, WindowMappingWithAndWithoutFlip) {
    open(640, 480, 8);
    set_view(100, 50, 199, 149, 0, 0, 0xC0000000u);  // 100 × 100 at (100, 50), no border
    ctx->flags |= DC_WINDOW;
    ctx->window_x = -10.0f;
    ctx->window_y = 0.0f;
    ctx->window_xd = 21.0f;  // world x -10..10 over the view's width
    ctx->window_yd = 11.0f;  // world y 0..10 over its height
    std::int32_t x, y;
    map_point(ctx, 0.0f, 0.0f, &x, &y);
    EXPECT_EQ(x, 100 + 50);
    EXPECT_EQ(y, 50 + 99);  // y' = 0 lands on the view's last line
    ctx->flags |= DC_WINDOW_NO_FLIP;
    map_point(ctx, 0.0f, 0.0f, &x, &y);
    EXPECT_EQ(y, 50);
    ctx->flags |= DC_VIEW_ABSOLUTE;
    map_point(ctx, 10.0f, 5.0f, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
}

TEST_F(DrawContextTest, StepsResolveRelativeCoordinates) {
    open(64, 64, 8);
    struct Case {
        std::uint32_t kind;
        float x1, y1, x2, y2;
    };
    // Last point (1, 2); given points (10, 20) and (3, 4).
    const Case cases[] = {{0, 10, 20, 3, 4}, {1, 10, 20, 13, 24}, {2, 11, 22, 3, 4},
                          {5, 11, 22, 3, 4}, {3, 11, 22, 14, 26}, {4, 10, 20, 3, 4},
                          {6, 10, 20, 3, 4}, {7, 10, 20, 3, 4},   {8 + 1, 10, 20, 13, 24}};
    for (const auto& c : cases) {
        ctx->last_x = 1;
        ctx->last_y = 2;
        float x1 = 10, y1 = 20, x2 = 3, y2 = 4;
        apply_step(ctx, c.kind, &x1, &y1, &x2, &y2);
        EXPECT_EQ(x1, c.x1) << c.kind;
        EXPECT_EQ(y1, c.y1) << c.kind;
        EXPECT_EQ(x2, c.x2) << c.kind;
        EXPECT_EQ(y2, c.y2) << c.kind;
        EXPECT_EQ(ctx->last_x, c.x2);
        EXPECT_EQ(ctx->last_y, c.y2);
    }
    ctx->last_x = 1;
    ctx->last_y = 2;
    float x = 5, y = 6;
    apply_step(ctx, 2, &x, &y, nullptr, nullptr);  // one point: it becomes the last point
    EXPECT_EQ(ctx->last_x, 6);
    EXPECT_EQ(ctx->last_y, 8);
}

TEST_F(DrawContextTest, OrderCornersSwapsEachPairIndependently) {
    std::int32_t x1 = 5, y1 = 1, x2 = 2, y2 = 9;
    order_corners(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 2);
    EXPECT_EQ(x2, 5);
    EXPECT_EQ(y1, 1);
    EXPECT_EQ(y2, 9);
}

TEST_F(DrawContextTest, SetViewClampsOrdersAndRestores) {
    open(640, 480, 8);
    struct Case {
        std::int32_t x1, y1, x2, y2, vx, vy, vw, vh;
    };
    const Case cases[] = {
        {10, 20, 109, 69, 10, 20, 100, 50},
        {109, 69, 10, 20, 10, 20, 100, 50},  // reversed corners: the same view
        {-10, -5, 99, 9, 0, 0, 100, 10},     // starts at the screen's edge
        {600, 400, 700, 500, 600, 400, 40, 80},
        {700, 500, 800, 600, 640, 480, 0, 0},  // wholly off-screen: empty
        {-100, -100, -50, -50, 0, 0, 0, 0},
        {0, 0, 2147483647, 2147483647, 0, 0, 640, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x1);
        set_view(c.x1, c.y1, c.x2, c.y2, 0, 0, 0xC0000000u);
        EXPECT_EQ(ctx->view_x, c.vx);
        EXPECT_EQ(ctx->view_y, c.vy);
        EXPECT_EQ(ctx->view_w, c.vw);
        EXPECT_EQ(ctx->view_h, c.vh);
        EXPECT_NE(ctx->flags & DC_VIEW, 0u);
    }
    set_view(-32768, -32768, -32768, -32768, 0, 0, 0);
    EXPECT_EQ(ctx->flags & DC_VIEW, 0u);
    EXPECT_EQ(ctx->view_w, 640);
    EXPECT_EQ(ctx->view_h, 480);
}

// Only all four corners at -32768 mean "no view"; any other mix with that value is a
// rectangle like any other, reaching off the screen's edge.
TEST_F(DrawContextTest, SetViewTakesEachCornerOnItsOwn) {
    open(640, 480, 8);
    constexpr std::int32_t N = -32768;
    struct Case {
        std::int32_t x1, y1, x2, y2, vx, vy, vw, vh;
    };
    const Case cases[] = {
        {N, 10, 20, 30, 0, 10, 21, 21},   {10, N, 20, 30, 10, 0, 11, 31},
        {N, N, 99, 49, 0, 0, 100, 50},    {99, 49, N, N, 0, 0, 100, 50},
        {N, 0, 0, 0, 0, 0, 1, 1},         {0, 0, 0, N, 0, 0, 1, 1},
        {N, N, 0, 0, 0, 0, 1, 1},         {N, 0, N, 0, 0, 0, 0, 1},
        {N, N, N, 5, 0, 0, 0, 6},  // the whole of it left of the screen
        {N, N, 639, 479, 0, 0, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2);
        set_view(N, N, N, N, 0, 0, 0xC0000000u);
        set_view(c.x1, c.y1, c.x2, c.y2, 0, 0, 0xC0000000u);
        EXPECT_NE(ctx->flags & DC_VIEW, 0u);
        EXPECT_EQ(ctx->view_x, c.vx);
        EXPECT_EQ(ctx->view_y, c.vy);
        EXPECT_EQ(ctx->view_w, c.vw);
        EXPECT_EQ(ctx->view_h, c.vh);
    }
}

TEST_F(DrawContextTest, SetViewDrawsItsBorderAndFillsItsInside) {
    open(64, 48, 8);
    std::memset(screen_mode()->dirty, 0, 48);
    set_view(10, 10, 19, 14, 3, 9, 0);
    const ScreenMode* m = screen_mode();
    auto at = [&](int x, int y) { return m->pages[0][y * 64 + x]; };
    EXPECT_EQ(at(9, 9), 9);  // border corners one pixel outside
    EXPECT_EQ(at(20, 15), 9);
    EXPECT_EQ(at(15, 9), 9);
    EXPECT_EQ(at(9, 12), 9);
    EXPECT_EQ(at(10, 10), 3);  // fill
    EXPECT_EQ(at(19, 14), 3);
    EXPECT_EQ(at(8, 9), 0);  // nothing outside the border
    EXPECT_EQ(at(21, 12), 0);
    EXPECT_EQ(ctx->bg, 0u);  // the fill colour was only borrowed
    for (int y = 0; y < 48; ++y)
        EXPECT_EQ(m->dirty[y], (y >= 9 && y <= 15) ? 1 : 0) << y;
}

TEST_F(DrawContextTest, ImageTargetAndBackRestoresTheView) {
    open(320, 200, 8);
    set_view(5, 6, 104, 55, 0, 0, 0xC0000000u);
    // A current-header image of 4 bytes per pixel, 3 × 2, pitch 16.
    std::vector<std::uint8_t> image(32 + 16 * 2, 0);
    const std::uint32_t header[5] = {7, 4, 3, 2, 16};
    std::memcpy(image.data(), header, sizeof header);
    set_draw_target(ctx, image.data());
    EXPECT_EQ(ctx->view_x, 0);
    EXPECT_EQ(ctx->view_w, 3);
    EXPECT_EQ(ctx->view_h, 2);
    EXPECT_EQ(ctx->target_bpp, 4);
    EXPECT_NE(ctx->flags & DC_ON_IMAGE, 0u);
    ctx->put_pixel(ctx, 2, 1, 0xA1B2C3D4);
    std::uint32_t stored;
    std::memcpy(&stored, image.data() + 32 + 16 + 8, 4);
    EXPECT_EQ(stored, 0xA1B2C3D4u);
    EXPECT_EQ(ctx->get_pixel(ctx, 2, 1), 0xA1B2C3D4u);

    // A short-header image takes the screen's bytes per pixel.
    std::vector<std::uint8_t> small(4 + 5 * 4, 0);
    const std::uint16_t short_header[2] = {5 << 3, 4};
    std::memcpy(small.data(), short_header, sizeof short_header);
    set_draw_target(ctx, small.data());
    EXPECT_EQ(ctx->view_w, 5);
    EXPECT_EQ(ctx->view_h, 4);
    EXPECT_EQ(ctx->target_pitch, 5);

    set_draw_target(ctx, nullptr);
    EXPECT_EQ(ctx->view_x, 5);
    EXPECT_EQ(ctx->view_y, 6);
    EXPECT_EQ(ctx->view_w, 100);
    EXPECT_EQ(ctx->view_h, 50);
    EXPECT_EQ(ctx->flags & DC_ON_IMAGE, 0u);
    EXPECT_EQ(ctx->lines[0], screen_mode()->pages[0]);
    EXPECT_EQ(ctx->target_bpp, 1);
}

TEST_F(DrawContextTest, ImpossibleImageHeadersAreNotTaken) {
    open(64, 64, 8);
    std::vector<std::uint8_t> image(64, 0);
    // Not taken: an empty view, so nothing is drawn into them (nor onto the screen instead).
    const std::uint32_t bad_depth[5] = {7, 3, 2, 2, 6};
    std::memcpy(image.data(), bad_depth, sizeof bad_depth);
    set_draw_target(ctx, image.data());
    EXPECT_EQ(ctx->view_w, 0);
    EXPECT_EQ(ctx->view_h, 0);
    const std::uint32_t short_pitch[5] = {7, 4, 100, 2, 16};  // 100 pixels do not fit 16 bytes
    std::memcpy(image.data(), short_pitch, sizeof short_pitch);
    set_draw_target(ctx, image.data());
    EXPECT_EQ(ctx->view_w, 0);
    EXPECT_EQ(ctx->view_h, 0);
    const std::uint32_t empty[5] = {7, 1, 0, 0, 0};  // a zero-sized image is a valid, empty view
    std::memcpy(image.data(), empty, sizeof empty);
    set_draw_target(ctx, image.data());
    EXPECT_EQ(ctx->view_w, 0);
    set_draw_target(ctx, nullptr);
    EXPECT_EQ(ctx->view_w, 64);
}

// An image block: a current header (type 7) or a short one, then the pixels, then a guard
// that no drawing may touch.
struct ImageBlock {
    static constexpr std::size_t GUARD = 256;
    std::vector<std::uint8_t> bytes;
    std::size_t pixels_end = 0;

    void current(std::uint32_t bpp, std::uint32_t w, std::uint32_t h, std::uint32_t pitch) {
        const std::uint32_t header[8] = {7, bpp, w, h, pitch, 0, 0, 0};
        layout(32, std::size_t{pitch} * h);
        std::memcpy(bytes.data(), header, sizeof header);
    }
    void short_form(std::uint16_t w, std::uint16_t h, std::uint32_t screen_bpp) {
        const std::uint16_t header[2] = {static_cast<std::uint16_t>(w << 3), h};
        layout(4, std::size_t{w} * h * screen_bpp);
        std::memcpy(bytes.data(), header, sizeof header);
    }
    // Keeps the block (and so its address) when it is large enough: a header rewritten in
    // place, as a program reusing its buffer does.
    void layout(std::size_t header, std::size_t pixels) {
        pixels_end = header + pixels;
        if (bytes.size() < pixels_end + GUARD)
            bytes.resize(pixels_end + GUARD);
        std::fill(bytes.begin(), bytes.end(), 0xA5);
    }
    bool guard_intact() const {
        for (std::size_t i = pixels_end; i < bytes.size(); ++i) {
            if (bytes[i] != 0xA5)
                return false;
        }
        return true;
    }
};

// A filled box over the whole of any image: clipping leaves exactly its pixels.
void fill_target(const void* target) {
    draw_line(target, -10, -10, 100000, 100000, 0, 2, 0xFFFF, 4);
}

TEST_F(DrawContextTest, EverySwitchToAnImageTakesItsHeaderAsItIsNow) {
    struct Step {
        bool short_header;
        std::uint32_t bpp, w, h;
    };
    struct Case {
        std::int32_t screen_depth;
        Step first, second;
    };
    const Case cases[] = {
        // Another depth after a first image: the writers of the second one's depth.
        {8, {false, 4, 16, 8}, {true, 1, 16, 8}},
        {32, {false, 1, 16, 8}, {true, 4, 16, 8}},
        {8, {false, 4, 16, 8}, {false, 2, 16, 8}},
        {16, {true, 2, 16, 8}, {false, 4, 16, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen_depth << " first bpp "
                                        << c.first.bpp << " second bpp " << c.second.bpp);
        open(64, 48, c.screen_depth);
        ImageBlock a, b;
        for (auto [block, step] : {std::pair{&a, c.first}, std::pair{&b, c.second}}) {
            if (step.short_header) {
                block->short_form(static_cast<std::uint16_t>(step.w),
                                  static_cast<std::uint16_t>(step.h), step.bpp);
            } else {
                block->current(step.bpp, step.w, step.h, step.w * step.bpp);
            }
        }
        fill_target(a.bytes.data());
        fill_target(b.bytes.data());
        EXPECT_TRUE(a.guard_intact());
        EXPECT_TRUE(b.guard_intact());
        EXPECT_EQ(ctx->target_bpp, static_cast<std::int32_t>(c.second.bpp));
        const std::size_t start = c.second.short_header ? 4 : 32;
        EXPECT_EQ(std::count(b.bytes.begin() + static_cast<std::ptrdiff_t>(start),
                             b.bytes.begin() + static_cast<std::ptrdiff_t>(b.pixels_end), 0),
                  static_cast<std::ptrdiff_t>(b.pixels_end - start));  // every pixel filled
        screen_close_at_exit();
    }

    // The same block with a smaller header written over the first: the new size and depth.
    open(64, 48, 8);
    ImageBlock reused;
    reused.current(1, 50, 40, 50);
    fill_target(reused.bytes.data());
    const std::uint8_t* address = reused.bytes.data();
    reused.current(4, 3, 2, 12);
    ASSERT_EQ(reused.bytes.data(), address);
    fill_target(reused.bytes.data());
    EXPECT_EQ(ctx->view_w, 3);
    EXPECT_EQ(ctx->view_h, 2);
    EXPECT_EQ(ctx->target_bpp, 4);
    EXPECT_TRUE(reused.guard_intact());
    reused.short_form(2, 2, 1);
    fill_target(reused.bytes.data());
    EXPECT_EQ(ctx->target_bpp, 1);
    EXPECT_EQ(ctx->view_w, 2);
    EXPECT_TRUE(reused.guard_intact());
}

// Line offsets of an image past 2 GiB: the line table is only pointers, nothing is drawn.
TEST_F(DrawContextTest, LargeImageLinesAreWholeOffsets) {
    open(64, 48, 8);
    std::vector<std::uint8_t> header(64, 0);
    const std::uint32_t large[5] = {7, 1, 65535, 65535, 65535};  // 4 GiB of pixels
    std::memcpy(header.data(), large, sizeof large);
    set_draw_target(ctx, header.data());
    if (sizeof(void*) < 8) {
        EXPECT_EQ(ctx->view_w, 0);  // cannot exist in this address space: nothing to draw on
        return;
    }
    ASSERT_EQ(ctx->view_h, 65535);
    const auto base = reinterpret_cast<std::uintptr_t>(header.data() + 32);
    for (std::int32_t y : {0, 32768, 65534}) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ctx->lines[y]) - base,
                  std::uintptr_t{65535} * static_cast<std::uint32_t>(y))
            << y;
    }
}

// Headers that claim more than any image could be are refused without building a line
// table of their height, and a refused image is drawn on by nothing: neither the screen nor
// the image before it changes.
TEST_F(DrawContextTest, ImplausibleImageHeadersCostNothingAndDrawNothing) {
    open(64, 48, 8);
    ImageBlock before;
    before.current(1, 8, 8, 8);
    fill_target(before.bytes.data());
    const std::vector<std::uint8_t> shown(screen_mode()->pages[0],
                                          screen_mode()->pages[0] + 64 * 48);
    const std::int32_t capacity = ctx->line_capacity;
    struct Case {
        std::uint32_t bpp, w, h, pitch;
    };
    const Case cases[] = {
        {1, 0, 1u << 24, 0},  // a tall image of empty lines
        {4, 0, 0x7FFFFFFF, 0},
        {1, 1, 0x7FFFFFFF, 1},           // 2 GiB of one-pixel lines
        {1, 0x7FFFFFFF, 1, 0x7FFFFFFF},  // wider than any screen
        {2, 70000, 2, 140000},
        {4, 1, 0x80000000u, 4},  // a negative height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " pitch " << c.pitch);
        std::vector<std::uint8_t> image(64, 0x5A);
        const std::uint32_t header[5] = {7, c.bpp, c.w, c.h, c.pitch};
        std::memcpy(image.data(), header, sizeof header);
        fill_target(before.bytes.data());  // the previous target is another image
        std::fill(before.bytes.begin() + 32, before.bytes.begin() + 32 + 64, 0x11);
        draw_line(image.data(), 0, 0, 7, 7, 3, 2, 0xFFFF, 4);
        draw_ellipse(image.data(), 2, 2, 5, 3, 1.0f, 0.0f, ELLIPSE_WHOLE_END, -1, 4);
        ASSERT_LE(ctx->line_capacity, std::max(capacity, 65535));
        EXPECT_EQ(ctx->view_w * std::int64_t{ctx->view_h}, 0);
        for (std::size_t i = 32; i < 32 + 64; ++i)
            ASSERT_EQ(before.bytes[i], 0x11) << i;
        for (std::size_t i = 20; i < image.size(); ++i)
            ASSERT_EQ(image[i], 0x5A) << i;
        EXPECT_TRUE(std::equal(shown.begin(), shown.end(), screen_mode()->pages[0]));
    }
    set_draw_target(ctx, nullptr);
    EXPECT_EQ(ctx->view_w, 64);
    EXPECT_EQ(ctx->lines[0], screen_mode()->pages[0]);
}

TEST_F(DrawContextTest, BlendingWritersOnlyForTranslucentColoursInBlendModes) {
    screen_set_driver_name("null");
    open(32, 32, 32, SCREEN_BLEND);
    screen_set_driver_name(nullptr);
    ASSERT_NE(screen_mode()->flags & SM_BLEND, 0u);
    select_writers(ctx, 0x80FF0000u);
    EXPECT_EQ(ctx->put_pixel, pixel_routines.blend_put_pixel);
    EXPECT_EQ(ctx->fill_span, pixel_routines.blend_fill_span);
    select_writers(ctx, 0xFFFF0000u);  // opaque: exact plain writes
    EXPECT_EQ(ctx->put_pixel, pixel_routines.put_pixel);
    EXPECT_EQ(ctx->fill_span, pixel_routines.fill_span);
    EXPECT_EQ(ctx->get_pixel, pixel_routines.get_pixel);
}

}  // namespace
}  // namespace zn
