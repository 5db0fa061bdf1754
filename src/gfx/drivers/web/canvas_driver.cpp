// The "Canvas" driver record and its window: the converted picture, the driver thread's hooks
// (open, close, present, keys, input), the frame meter, and the slots the program calls.
#include "gfx/drivers/display_driver.h"
#include "gfx/drivers/web/canvas_driver.h"

#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gfx/drivers/common/dirty_span.h"
#include "gfx/drivers/common/driver_thread.h"
#include "gfx/drivers/converters.h"
#include "gfx/drivers/web/canvas_window.h"
#include "runtime/os.h"

namespace zn::web {

namespace {

// Browsers show frames at the display's rate and say nothing of it; 60 Hz is the common one.
constexpr std::int32_t ASSUMED_REFRESH = 60;
constexpr std::int64_t METER_REPORT_NS = 500000000;

// What the program's frames cost, measured at its unlocks; guarded by the display lock.
struct FrameMeter {
    std::int64_t locked_at;     // when the program took the lock
    std::int64_t last_frame;    // its previous frame's unlock, 0 for none
    std::int64_t frame_ns_sum;  // between frames, since the last report
    std::int64_t draw_ns_sum;   // lock held, since the last report
    std::int32_t frames;        // since the last report
    std::int32_t intervals;
    std::int64_t reported_at;
    std::int32_t total_frames;
    std::int32_t frame_us;  // the last report's means
    std::int32_t draw_us;
};

struct FreeDeleter {
    void operator()(std::uint32_t* p) const { std::free(p); }
};

// The picture as the canvas takes it: RGBA bytes, one u32 per pixel. Allocated with malloc,
// whose failure is a plain refusal here (this build has no exceptions to catch).
struct Picture {
    std::unique_ptr<std::uint32_t[], FreeDeleter> pixels;
    Converter converter;
};

WindowCore g_core;
PointerState g_pointer{};
DisplayLock g_lock;
// Never destroyed: when the program ends, the thread may be left running (see canvas_exit),
// and a joinable thread's destructor would end the process with an abort.
DriverThread& g_thread = *new DriverThread;
Picture g_picture;
FrameMeter g_meter{};
// The page side was closed from the browser's main thread: the driver thread calls it no more.
std::atomic<bool> g_page_closed{false};

void meter_report(FrameMeter& m, std::int64_t now) {
    if (now - m.reported_at < METER_REPORT_NS)
        return;
    if (m.intervals > 0)
        m.frame_us = static_cast<std::int32_t>(m.frame_ns_sum / m.intervals / 1000);
    if (m.frames > 0)
        m.draw_us = static_cast<std::int32_t>(m.draw_ns_sum / m.frames / 1000);
    m.frames = m.intervals = 0;
    m.frame_ns_sum = m.draw_ns_sum = 0;
    m.reported_at = now;
}

// --- the driver thread's hooks --------------------------------------------------------------

bool hook_open() {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return false;
    const WindowRequest& r = g_core.request;
    // The canvas wants R, G, B, A in memory: the converters' BGR order on a 32-bit display.
    g_picture.converter = select_converter(32, 1);
    if (g_picture.converter == nullptr)
        return false;
    const std::size_t count =
        static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    if (count == 0 || count > SIZE_MAX / sizeof(std::uint32_t))
        return false;
    g_picture.pixels.reset(static_cast<std::uint32_t*>(std::malloc(count * sizeof(std::uint32_t))));
    if (g_picture.pixels == nullptr)
        return false;
    if (zn_canvas_open(r.width, r.height, r.title) == 0)
        return false;
    mode->refresh_rate = ASSUMED_REFRESH;
    dirty_mark_all();
    return true;
}

void hook_close() {
    if (!g_page_closed.exchange(true))
        zn_canvas_close();
    input_reset();
    g_picture.pixels.reset();
    g_picture.converter = nullptr;
}

void hook_present(ScreenMode& mode) {
    std::uint32_t palette[256];
    // Palette pixels are converted through the palette: a new one needs every line again.
    if (g_core.palette.take(palette) && mode.bytes_per_pixel == 1)
        dirty_mark_all();
    meter_report(g_meter, os::counter_now());
    std::int32_t y0 = 0, y1 = 0;
    if (!dirty_span(mode, &y0, &y1))
        return;
    const std::int32_t width = g_core.request.width;
    const std::int32_t first = y0 * mode.line_repeat;
    const std::int32_t count = (y1 - y0 + 1) * mode.line_repeat;
    std::uint32_t* pixels = g_picture.pixels.get();
    g_picture.converter(reinterpret_cast<std::uint8_t*>(pixels), width * 4);
    // The converters leave the fourth byte clear; the canvas would take it as transparent.
    std::uint32_t* p = pixels + static_cast<std::ptrdiff_t>(first) * width;
    for (std::int64_t i = 0, n = std::int64_t{count} * width; i < n; ++i)
        p[i] |= 0xFF000000u;
    if (g_page_closed.load())
        return;
    zn_canvas_blit(reinterpret_cast<const std::uint8_t*>(pixels), width, first, count,
                   g_meter.total_frames, g_meter.frame_us, g_meter.draw_us);
}

void hook_sync_keys() {
    input_sync_key_down();
}
void hook_pump() {
    input_pump();
}

constexpr DriverHooks HOOKS = {
    .open = hook_open,
    .close = hook_close,
    .present = hook_present,
    .sync_keys = hook_sync_keys,
    .pump = hook_pump,
    .idle = nullptr,
};

// --- the slots -----------------------------------------------------------------------------

std::int32_t canvas_init(const char* title, std::int32_t width, std::int32_t height,
                         std::int32_t depth, std::int32_t refresh, std::int32_t flags) {
    // OpenGL modes would be another driver's.
    if (flags >= 0 && (flags & SCREEN_OPENGL))
        return -1;
    if (g_core.running.load() != 0)
        return -1;  // one canvas per page
    window_core_reset(
        g_core, make_window_request(title, width, height, std::max(depth, 8), refresh, flags));
    pointer_reset(g_pointer);
    g_pointer.inside = 0;
    g_pointer.in_client = 0;
    g_meter = FrameMeter{};
    input_reset();
    g_page_closed.store(false);
    return g_thread.start(g_core, g_lock, HOOKS) ? 0 : -1;
}

void canvas_exit() {
    if (g_core.running.load() == 0)
        return;
    if (emscripten_is_main_browser_thread()) {
        // The program has ended: its exit handlers run here, on the browser's main thread,
        // which may not wait for the driver thread, nor serve the page calls that thread may
        // be waiting in. The page side closes here; the thread stops calling it and is ended
        // with the program's other threads once the handlers are done.
        g_core.running.store(0);
        if (!g_page_closed.exchange(true))
            zn_canvas_close();
        return;
    }
    g_thread.stop(g_core, g_lock);
}

void canvas_lock() {
    g_lock.lock();
    g_meter.locked_at = os::counter_now();
}

// The frame meter counts the program's own locks, not the automatic ones around single
// calls: a frame is what it draws between screen_lock and screen_unlock.
void canvas_unlock() {
    const ScreenMode* mode = screen_mode();
    if (mode != nullptr && !(mode->flags & SM_AUTO_LOCKED)) {
        FrameMeter& m = g_meter;
        const std::int64_t now = os::counter_now();
        m.draw_ns_sum += now - m.locked_at;
        ++m.frames;
        ++m.total_frames;
        if (m.last_frame != 0) {
            m.frame_ns_sum += now - m.last_frame;
            ++m.intervals;
        }
        m.last_frame = now;
    }
    g_lock.unlock();
}

void canvas_set_palette(std::int32_t index, std::int32_t red, std::int32_t green,
                        std::int32_t blue) {
    g_core.palette.store(index, red, green, blue);
}

std::int32_t canvas_get_mouse(std::int32_t* x, std::int32_t* y, std::int32_t* wheel,
                              std::int32_t* buttons, std::int32_t* clip) {
    return pointer_get(g_pointer, g_core.active.load() != 0, g_core.clip_cursor.load(), x, y, wheel,
                       buttons, clip);
}

// A page cannot move the user's pointer; it can hide its cursor over the canvas.
void canvas_set_mouse(std::int32_t x, std::int32_t y, std::int32_t cursor, std::int32_t clip) {
    if (x >= 0) {
        g_pointer.mouse_x = x;
        g_pointer.mouse_y = y;
    }
    if (cursor >= 0 && (cursor > 0) != (g_pointer.cursor_visible != 0)) {
        g_pointer.cursor_visible = cursor > 0 ? 1 : 0;
        if (g_core.running.load() != 0)
            zn_canvas_cursor(g_pointer.cursor_visible);
    }
    if (clip >= 0)
        g_core.clip_cursor.store(clip > 0 ? 1 : 0);
}

void canvas_set_title(const char* title) {
    if (g_core.running.load() == 0 || title == nullptr)
        return;
    zn_canvas_title(title);
}

}  // namespace

WindowCore& window_core() {
    return g_core;
}
PointerState& pointer_state() {
    return g_pointer;
}

const DisplayDriver canvas_driver = {
    .name = "Canvas",
    .init = canvas_init,
    .exit = canvas_exit,
    .lock = canvas_lock,
    .unlock = canvas_unlock,
    .set_palette = canvas_set_palette,
    .wait_vsync = window_wait_vsync,
    .get_mouse = canvas_get_mouse,
    .set_mouse = canvas_set_mouse,
    .set_window_title = canvas_set_title,
    .set_window_pos = nullptr,
    .fetch_modes = nullptr,
    .flip = nullptr,
    .poll_events = nullptr,
};

}  // namespace zn::web
