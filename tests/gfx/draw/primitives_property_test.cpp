// Properties over many thousands of seeded random primitives, hostile floats included:
// nothing outside the view changes, dirty rows cover every changed row of the visible page,
// and drawing into a hidden page or an image marks nothing and touches nothing else.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx/core/draw_context.h"
#include "gfx/core/mode_set.h"
#include "gfx/draw/draw_fixture.h"
#include "gfx/draw/random_primitives.h"

namespace zn::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class PrimitivePropertyTest : public DrawTest {
protected:
    Bytes page(std::int32_t index) const {
        const ScreenMode* m = screen_mode();
        const std::uint8_t* p = m->pages[index];
        return Bytes(p, p + static_cast<std::size_t>(m->pitch) * m->height);
    }
    bool any_dirty() const {
        const ScreenMode* m = screen_mode();
        for (std::int32_t y = 0; y < m->height; ++y) {
            if (m->dirty[y]) {
                return true;
            }
        }
        return false;
    }
};

// The first fault of one call against the page before it, or "" when there is none.
std::string check_call(const Bytes& before, const Bytes& after, const ScreenMode* m,
                       const DrawContext* view, bool dirty_expected) {
    const std::int32_t bpp = m->bytes_per_pixel;
    for (std::int32_t y = 0; y < m->height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * m->pitch;
        if (std::memcmp(&before[row], &after[row], static_cast<std::size_t>(m->pitch)) == 0) {
            continue;
        }
        if (dirty_expected && !m->dirty[y]) {
            return "changed row not marked: " + std::to_string(y);
        }
        for (std::int32_t x = 0; x < m->width; ++x) {
            const bool inside = x >= view->view_x && x < view->view_x + view->view_w &&
                                y >= view->view_y && y < view->view_y + view->view_h;
            if (!inside && std::memcmp(&before[row + x * bpp], &after[row + x * bpp],
                                       static_cast<std::size_t>(bpp)) != 0) {
                return "pixel outside the view changed: " + std::to_string(x) + "," +
                       std::to_string(y);
            }
        }
    }
    return "";
}

TEST_F(PrimitivePropertyTest, OnlyTheViewChangesAndDirtyRowsCoverIt) {
    struct Case {
        std::int32_t depth;
        std::uint32_t view_flags;  // absolute or view-relative coordinates
        std::uint32_t seed;
    };
    for (const Case& c : {Case{8, 0xC0000001u, 11}, Case{16, 0xC0000000u, 12},
                          Case{32, 0xC0000001u, 13}, Case{4, 0xC0000000u, 14}}) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " seed " << c.seed);
        open(120, 90, c.depth);
        set_view(20, 15, 99, 74, 0, 0, c.view_flags);
        PrimitiveSource source(c.seed, true);
        for (int i = 0; i < 5000; ++i) {
            const auto p = source.next(120, 90);
            const Bytes before = page(0);
            clean_dirty();
            p.draw(nullptr);
            const std::string fault = check_call(before, page(0), screen_mode(), ctx, true);
            ASSERT_EQ(fault, "") << "call " << i << ": " << p.describe();
        }
        screen_close_at_exit();
    }
}

TEST_F(PrimitivePropertyTest, HiddenPageMarksNothingAndLeavesTheShownPageAlone) {
    open(120, 90, 8, 2);
    ctx->work_page = 1;  // no public page selector yet: point the context at page 1
    ctx->flags |= DC_FRESH;
    set_draw_target(ctx, nullptr);
    ASSERT_EQ(ctx->lines[0], screen_mode()->pages[1]);
    set_view(10, 10, 109, 79, 0, 0, 0xC0000001u);
    clean_dirty();
    const Bytes shown = page(0);
    PrimitiveSource source(21, true);
    for (int i = 0; i < 2000; ++i) {
        const auto p = source.next(120, 90);
        const Bytes before = page(1);
        p.draw(nullptr);
        const std::string fault = check_call(before, page(1), screen_mode(), ctx, false);
        ASSERT_EQ(fault, "") << "call " << i << ": " << p.describe();
        ASSERT_FALSE(any_dirty()) << "call " << i << ": " << p.describe();
    }
    EXPECT_TRUE(page(0) == shown);
    EXPECT_NE(page(1), Bytes(page(1).size(), 0));  // and the hidden page was drawn on
}

TEST_F(PrimitivePropertyTest, ImageTargetStaysInsideTheImageAndMarksNothing) {
    open(120, 90, 8);
    const Bytes shown = page(0);
    for (std::uint32_t bpp : {1u, 2u, 4u}) {
        SCOPED_TRACE(bpp);
        // Current header: type 7, bytes per pixel, width, height, pitch; then the pixels
        // (pitch with slack) and a guard after the last line.
        const std::uint32_t w = 50, h = 40, pitch = w * bpp + 6;
        std::vector<std::uint32_t> words(8 + (pitch * h + 64) / 4, 0xA5A5A5A5u);
        const std::uint32_t header[8] = {7, bpp, w, h, pitch, 0, 0, 0};
        std::memcpy(words.data(), header, sizeof header);
        auto* pixels = reinterpret_cast<std::uint8_t*>(words.data() + 8);
        const std::size_t size = words.size() * 4 - 32;
        PrimitiveSource source(30 + bpp, true);
        for (int i = 0; i < 1500; ++i) {
            const auto p = source.next(50, 40);
            const Bytes before(pixels, pixels + size);
            p.draw(words.data());
            const Bytes after(pixels, pixels + size);
            for (std::size_t at = 0; at < size; ++at) {
                const bool in_pixels = at < pitch * h && at % pitch < w * bpp;
                ASSERT_TRUE(in_pixels || before[at] == after[at])
                    << "byte " << at << " outside the image's pixels, call " << i << ": "
                    << p.describe();
            }
            ASSERT_FALSE(any_dirty()) << "call " << i << ": " << p.describe();
        }
        // The next image may reuse this memory; a target is known by its address alone.
        set_draw_target(ctx, nullptr);
    }
    draw_line(nullptr, 0, 0, 10, 0, 1, 0, 0xFFFF, 0);  // back on the screen
    EXPECT_EQ(ctx->lines[0], screen_mode()->pages[0]);
    EXPECT_EQ(ctx->view_w, 120);
    for (std::int32_t x = 11; x < 120; ++x) {
        EXPECT_EQ(pixel(x, 0), shown[x]);
    }
}

// An image block for the mixed test: a header of any kind, the pixels, and a guard. Only
// the bytes of the pixels its header names (as it is now) may change.
struct MixedImage {
    std::vector<std::uint8_t> block;
    std::size_t first = 0, pitch = 1, row_bytes = 0, rows = 0;  // the writable pixels

    static MixedImage current(std::uint32_t bpp, std::uint32_t w, std::uint32_t h,
                              std::uint32_t pitch, std::size_t room = 0) {
        MixedImage image;
        image.block.assign(std::max<std::size_t>(room, 32 + std::size_t{pitch} * h) + 64, 0xA5);
        image.set_current(bpp, w, h, pitch);
        return image;
    }
    // A new header over the same block (the program reusing its buffer).
    void set_current(std::uint32_t bpp, std::uint32_t w, std::uint32_t h, std::uint32_t p) {
        const std::uint32_t header[8] = {7, bpp, w, h, p, 0, 0, 0};
        std::memcpy(block.data(), header, sizeof header);
        first = 32;
        pitch = p > 0 ? p : 1;
        row_bytes = std::size_t{w} * bpp;
        rows = p > 0 ? h : 0;
    }
    static MixedImage short_form(std::uint16_t w, std::uint16_t h, std::int32_t screen_bpp) {
        MixedImage image;
        image.block.assign(4 + std::size_t{w} * h * 4 + 64, 0xA5);  // room for any depth
        const std::uint16_t header[2] = {static_cast<std::uint16_t>(w << 3), h};
        std::memcpy(image.block.data(), header, sizeof header);
        image.first = 4;
        image.pitch = std::size_t{w} * static_cast<std::size_t>(screen_bpp);
        image.row_bytes = image.pitch;
        image.rows = h;
        return image;
    }
    // A header no image can have: nothing at all may change.
    static MixedImage refused(std::uint32_t bpp, std::uint32_t w, std::uint32_t h,
                              std::uint32_t p) {
        MixedImage image = current(bpp, 0, 0, 0, 64);
        const std::uint32_t header[5] = {7, bpp, w, h, p};
        std::memcpy(image.block.data(), header, sizeof header);
        return image;
    }
    bool writable(std::size_t at) const {
        if (at < first)
            return false;
        const std::size_t offset = at - first;
        return offset / pitch < rows && offset % pitch < row_bytes;
    }
    std::string first_fault(const Bytes& before) const {
        for (std::size_t at = 0; at < block.size(); ++at) {
            if (block[at] != before[at] && !writable(at)) {
                return "byte " + std::to_string(at) + " of an image outside its pixels";
            }
        }
        return "";
    }
};

// Hostile primitives thrown at the screen and at images of every header kind in turn (each
// depth, slack at the line ends, a short header, an empty one, implausible ones, a block
// whose header is rewritten in place for another size and depth): every call changes only
// its own target's pixels, inside the view on the screen, and marks only screen rows.
TEST_F(PrimitivePropertyTest, ImageTargetsOfEveryKindMixedWithTheScreen) {
    for (const std::int32_t depth : {8, 16, 32, 4}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        open(80, 60, depth);
        const std::int32_t screen_bpp = screen_mode()->bytes_per_pixel;
        std::vector<MixedImage> images = {
            MixedImage::current(1, 30, 20, 34),       MixedImage::current(2, 25, 15, 54),
            MixedImage::current(4, 12, 10, 52),       MixedImage::short_form(16, 12, screen_bpp),
            MixedImage::current(1, 0, 0, 0),          MixedImage::refused(1, 0, 1u << 24, 0),
            MixedImage::refused(4, 70000, 2, 280000), MixedImage::refused(3, 4, 4, 12),
            MixedImage::current(4, 20, 20, 80),  // rewritten in place as the test goes
        };
        MixedImage& reused = images.back();
        std::mt19937 rng(static_cast<std::uint32_t>(depth) * 7919u);
        PrimitiveSource source(static_cast<std::uint32_t>(depth) + 40, true);
        set_view(5, 4, 74, 54, 0, 0, 0xC0000001u);
        for (int i = 0; i < 3000; ++i) {
            if (i % 97 == 0) {
                const std::uint32_t bpp = 1u << (rng() % 3), w = rng() % 21, h = rng() % 21;
                reused.set_current(bpp, w, h, w * bpp + rng() % 4);
            }
            if (i % 211 == 0)
                set_view(static_cast<std::int32_t>(rng() % 40),
                         static_cast<std::int32_t>(rng() % 30), 79, 59, 0, 0,
                         0xC0000000u | (rng() & 1));
            const std::size_t pick = rng() % (images.size() + 3);
            MixedImage* image = pick < images.size() ? &images[pick] : nullptr;
            const auto p = source.next(image != nullptr ? 30 : 80, image != nullptr ? 20 : 60);
            std::vector<Bytes> images_before;
            for (const MixedImage& m : images)
                images_before.push_back(m.block);
            const Bytes screen_before = page(0);
            clean_dirty();
            p.draw(image != nullptr ? static_cast<const void*>(image->block.data()) : nullptr);
            const std::string where = "call " + std::to_string(i) + " on " +
                                      (image ? "image " + std::to_string(pick) : "the screen") +
                                      ": " + p.describe();
            for (std::size_t k = 0; k < images.size(); ++k) {
                const std::string fault = &images[k] == image
                                              ? images[k].first_fault(images_before[k])
                                              : (images[k].block == images_before[k]
                                                     ? ""
                                                     : "image " + std::to_string(k) + " changed");
                ASSERT_EQ(fault, "") << where;
            }
            if (image != nullptr) {
                ASSERT_TRUE(page(0) == screen_before) << where;
                ASSERT_FALSE(any_dirty()) << where;
            } else {
                ASSERT_EQ(check_call(screen_before, page(0), screen_mode(), ctx, true), "")
                    << where;
            }
        }
        screen_close_at_exit();
    }
}

}  // namespace
}  // namespace zn::test
