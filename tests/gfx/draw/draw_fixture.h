// A small fixture for the primitive tests: a headless screen, pixel read-back, the set of
// drawn pixels, dirty rows, and a blending screen that shows pixels written twice.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "gfx/core/draw_context.h"
#include "gfx/core/mode_set.h"
#include "zn/zngfx.h"

namespace zn::test {

using Pixel = std::pair<std::int32_t, std::int32_t>;  // (x, y)
using PixelSet = std::set<Pixel>;

class DrawTest : public ::testing::Test {
protected:
    void open(std::int32_t w, std::int32_t h, std::int32_t depth, std::int32_t pages = 1) {
        ASSERT_EQ(screen_open_sized(w, h, depth, pages, SCREEN_HEADLESS, 0), 0);
        ctx = get_draw_context();
        clean_dirty();
    }

    // 32 bits with blending on (the null driver by name: a headless screen never blends).
    // Half-transparent white over black reads 0x7F7F7F after one write, 0xBFBFBF after two.
    void open_blending(std::int32_t w, std::int32_t h) {
        screen_set_driver_name("null");
        const std::int32_t result = screen_open_sized(w, h, 32, 1, SCREEN_BLEND, 0);
        screen_set_driver_name(nullptr);
        ASSERT_EQ(result, 0);
        ctx = get_draw_context();
    }
    static constexpr std::uint32_t HALF_WHITE = 0x80FFFFFFu;
    static constexpr std::uint32_t WRITTEN_ONCE = 0x7F7F7F;
    static constexpr std::uint32_t WRITTEN_TWICE = 0xBFBFBF;

    void TearDown() override { screen_close_at_exit(); }

    std::uint32_t pixel(std::int32_t x, std::int32_t y) const { return ctx->get_pixel(ctx, x, y); }

    // Every pixel of the work page that differs from the background.
    PixelSet drawn() const {
        PixelSet set;
        for (std::int32_t y = 0; y < screen_mode()->height; ++y) {
            for (std::int32_t x = 0; x < screen_mode()->width; ++x) {
                if (pixel(x, y) != ctx->bg) {
                    set.insert({x, y});
                }
            }
        }
        return set;
    }

    // Pixels whose colour (alpha byte ignored) equals `rgb`.
    PixelSet drawn_with(std::uint32_t rgb) const {
        PixelSet set;
        for (std::int32_t y = 0; y < screen_mode()->height; ++y) {
            for (std::int32_t x = 0; x < screen_mode()->width; ++x) {
                if ((pixel(x, y) & 0xFFFFFF) == rgb) {
                    set.insert({x, y});
                }
            }
        }
        return set;
    }

    void clean_dirty() {
        std::memset(screen_mode()->dirty, 0, static_cast<std::size_t>(screen_mode()->height));
    }
    std::vector<std::int32_t> dirty_rows() const {
        std::vector<std::int32_t> rows;
        for (std::int32_t y = 0; y < screen_mode()->height; ++y) {
            if (screen_mode()->dirty[y]) {
                rows.push_back(y);
            }
        }
        return rows;
    }
    static std::vector<std::int32_t> row_range(std::int32_t first, std::int32_t last) {
        std::vector<std::int32_t> rows;
        for (std::int32_t y = first; y <= last; ++y) {
            rows.push_back(y);
        }
        return rows;
    }

    DrawContext* ctx = nullptr;
};

// Pixels of a horizontal run.
inline PixelSet run(std::int32_t x1, std::int32_t x2, std::int32_t y) {
    PixelSet set;
    for (std::int32_t x = x1; x <= x2; ++x) {
        set.insert({x, y});
    }
    return set;
}

}  // namespace zn::test
