// The dirty-span scan and marking shared by every driver.
#include "gfx/drivers/common/dirty_span.h"

#include <cstring>

namespace zn {

// The backward scan needs no bound: the forward scan has already found a dirty line at y0, so it
// stops at y0 or later.
bool dirty_span(const ScreenMode& mode, std::int32_t* first, std::int32_t* last) {
    const std::int32_t count = dirty_line_count(mode);
    std::int32_t y0 = 0;
    while (y0 < count && mode.dirty[y0] == 0)
        ++y0;
    if (y0 == count)
        return false;
    std::int32_t y1 = count - 1;
    while (mode.dirty[y1] == 0)
        --y1;
    *first = y0;
    *last = y1;
    return true;
}

void dirty_mark_all() {
    ScreenMode* mode = screen_mode();
    // Without an open mode or a DirtyLines table there is nothing to mark.
    if (mode == nullptr || mode->dirty == nullptr)
        return;
    std::memset(mode->dirty, 1, static_cast<std::size_t>(dirty_line_count(*mode)));
}

void dirty_clear(ScreenMode& mode) {
    std::memset(mode.dirty, 0, static_cast<std::size_t>(dirty_line_count(mode)));
}

}  // namespace zn
