// Marking changed lines in DirtyLines: only when the context draws into the visible page.
#pragma once

#include <cstdint>

#include "gfx/core/draw_context.h"
#include "zn/zngfx.h"

namespace zn {

// DirtyLines has one byte per framebuffer line of the visible page: ScreenMode::height entries,
// whatever line_repeat is. The mode set allocates that many, writers mark them, converters read
// line j / line_repeat for display line j, and a driver's pass clears them after presenting.
inline std::int32_t dirty_line_count(const ScreenMode& mode) {
    return mode.height;
}

// Marks framebuffer lines first..last (clamped to the page) when the context's target is
// the visible page; nothing otherwise.
void mark_dirty_rows(const DrawContext* ctx, std::int64_t first, std::int64_t last);

// Rotates a 16-bit style mask right by n bits.
inline std::uint32_t rotate_style_mask(std::uint32_t mask, std::int64_t n) {
    const unsigned k = static_cast<unsigned>(((n % 16) + 16) % 16);
    mask &= 0xFFFF;
    return k == 0 ? mask : ((mask >> k) | (mask << (16 - k))) & 0xFFFF;
}

}  // namespace zn
