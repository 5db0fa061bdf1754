// The "X11" display driver record: the window layer with the XShm/XPutImage back end, and the
// layer's slots that run on the program's thread: palette, mouse, title, position, modes.
#include <X11/Xlib.h>

#if ZNGFX_HAVE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif

#include <algorithm>
#include <cstdlib>

#include "gfx/drivers/display_driver.h"
#include "gfx/drivers/x11/shm/shm_surface.h"
#include "gfx/drivers/x11/x11_driver.h"
#include "gfx/drivers/x11/x11_window.h"

namespace zn::x11 {

namespace {

// A coordinate equal to this value, the most negative 32-bit integer, makes x11_set_position keep
// the window's current left or top instead of moving it on that axis.
constexpr std::int32_t KEEP_COORDINATE = static_cast<std::int32_t>(0x80000000u);

// Each depth is normalised before comparing, so a 24-bit screen matches a request for 24 or 32 and
// 15 matches 16, while 8 against 16 stays a mismatch.
bool depth_matches(std::int32_t screen_depth, std::int32_t depth) {
    // A 24-bit screen keeps 32-bit pixels; 15 and 16 bits are the same request.
    auto normal = [](std::int32_t v) { return v == 15 ? 16 : v == 24 ? 32 : v; };
    return normal(screen_depth) == normal(depth);
}

// The window exists and its connection works.
bool usable(const X11Window& d) {
    // The lost flag is set once the window is destroyed under the program (see the DestroyNotify
    // case in the event pump), so every slot below turns into a no-op from then on.
    return d.display != nullptr && window_core().lost.load() == 0;
}

}  // namespace

// Only a non-negative flags value is checked for the OpenGL bit; a negative value goes to the
// window layer unchanged. The return value is whatever x11_window_init gives, or -1 when OpenGL is
// asked for.
std::int32_t x11_init(const char* title, std::int32_t width, std::int32_t height,
                      std::int32_t depth, std::int32_t refresh, std::int32_t flags) {
    // OpenGL modes are another driver's.
    if (flags >= 0 && (flags & SCREEN_OPENGL))
        return -1;
    return x11_window_init(&shm_backend, title, width, height, depth, refresh, flags);
}

void x11_set_palette(std::int32_t index, std::int32_t red, std::int32_t green, std::int32_t blue) {
    // Only records the entry in the shared palette; no Xlib call is made here, so the display sees
    // the change only when the window layer next applies the palette.
    window_core().palette.store(index, red, green, blue);
}

std::int32_t x11_get_mouse(std::int32_t* x, std::int32_t* y, std::int32_t* wheel,
                           std::int32_t* buttons, std::int32_t* clip) {
    const WindowCore& core = window_core();
    // The window's active state and the clip flag are passed along so that pointer_get can report
    // position, wheel and buttons as the window layer tracks them; its return value is returned
    // unchanged.
    return pointer_get(pointer_state(), core.active.load() != 0, core.clip_cursor.load(), x, y,
                       wheel, buttons, clip);
}

void x11_set_mouse(std::int32_t x, std::int32_t y, std::int32_t cursor, std::int32_t clip) {
    X11Window& d = x11_window();
    WindowCore& core = window_core();
    PointerState& m = pointer_state();
    if (!usable(d))
        return;
    // A negative x leaves the pointer where it is. Otherwise the warp target is clamped to the
    // requested picture size and shifted by the picture's offset inside the window: with width
    // 640, x = 700 warps to column 639 + offset_x. The stored mouse_x/mouse_y keep the values as
    // passed.
    if (x >= 0) {
        const std::int32_t tx = std::min(x, core.request.width - 1);
        const std::int32_t ty = std::min(std::max(y, 0), core.request.height - 1);
        XWarpPointer(d.display, None, d.window, 0, 0, 0, 0, tx + d.offset_x, ty + d.offset_y);
        m.mouse_x = x;
        m.mouse_y = y;
    }
    // A positive cursor shows the arrow and zero shows the blank cursor. A negative value changes
    // nothing, and a cursor that is already in the wanted state is not redefined.
    if (cursor > 0 && !m.cursor_visible) {
        m.cursor_visible = 1;
        XDefineCursor(d.display, d.window, d.arrow_cursor);
    } else if (cursor == 0 && m.cursor_visible) {
        m.cursor_visible = 0;
        XDefineCursor(d.display, d.window, d.blank_cursor);
    }
    // Clip follows the same three-way rule: 0 releases the grab, a positive value grabs, a
    // negative value leaves both the flag and the grab alone.
    if (clip == 0) {
        core.clip_cursor.store(0);
        release_pointer(d);
    } else if (clip > 0) {
        core.clip_cursor.store(1);
        grab_pointer(d);
    }
    // The warp, cursor and grab requests are flushed here; otherwise they would wait in Xlib's
    // buffer until the next flush.
    XFlush(d.display);
}

void x11_set_title(const char* title) {
    // Unlike a Windows caption, a property change never waits for the driver thread, so
    // the display lock can stay as it is.
    X11Window& d = x11_window();
    if (!usable(d) || title == nullptr)
        return;
    set_title_properties(d, title);
    XFlush(d.display);
}

// Returns 0 without moving when the connection is gone or the window is fullscreen.
std::int32_t x11_set_position(std::int32_t x, std::int32_t y) {
    X11Window& d = x11_window();
    if (!usable(d) || (window_core().request.flags & SCREEN_FULLSCREEN)) {
        return 0;
    }
    Window child = 0;
    int left = 0, top = 0;
    // Translating the window's own origin to root coordinates gives its current left and top.
    // These fill in any KEEP_COORDINATE axis and form the return value.
    XTranslateCoordinates(d.display, d.window, d.root, 0, 0, &left, &top, &child);
    if (x == KEEP_COORDINATE)
        x = left;
    if (y == KEEP_COORDINATE)
        y = top;
    XMoveWindow(d.display, d.window, x, y);
    XFlush(d.display);
    // The position before the move is packed with left in the low 16 bits and top in the high 16
    // bits. For example, left 100 and top 50 give 0x00320064; a negative left keeps only its low
    // 16 bits.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(left) & 0xFFFF) |
                                     (static_cast<std::uint32_t>(top) << 16));
}

std::uint32_t* x11_fetch_modes(std::int32_t depth, std::int32_t* count) {
    *count = 0;
    xlib_setup();
    X11Window& d = x11_window();
    if (d.display != nullptr && connection_lost())
        return nullptr;
    // When no window is open, a temporary connection to the default display is opened just for
    // this query and closed at the end.
    Display* display = d.display != nullptr ? d.display : XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    const int screen = DefaultScreen(display);
    std::uint32_t* list = nullptr;
    // Sizes are listed only when the requested depth matches the screen's depth; otherwise the
    // result is null with count 0. Each entry packs width << 16 | height, so 1920 × 1080 becomes
    // 0x07800438.
    if (depth_matches(DefaultDepth(display, screen), depth)) {
        int n = 0;
        const std::uint32_t current = static_cast<std::uint32_t>(DisplayWidth(display, screen))
                                          << 16 |
                                      static_cast<std::uint32_t>(DisplayHeight(display, screen));
        const std::uint32_t* sizes = &current;
        std::uint32_t* gathered = nullptr;
#if ZNGFX_HAVE_XRANDR
        int event_base = 0, error_base = 0, size_count = 0;
        XRRScreenSize* rr = nullptr;
        if (XRRQueryExtension(display, &event_base, &error_base)) {
            rr = XRRSizes(display, screen, &size_count);
        }
        if (rr != nullptr && size_count > 0) {
            gathered = static_cast<std::uint32_t*>(
                std::malloc(static_cast<std::size_t>(size_count) * sizeof(std::uint32_t)));
            if (gathered != nullptr) {
                for (int i = 0; i < size_count; ++i) {
                    gathered[i] = static_cast<std::uint32_t>(rr[i].width) << 16 |
                                  static_cast<std::uint32_t>(rr[i].height);
                }
                sizes = gathered;
                n = size_count;
            }
        }
#endif
        // With no XRandR sizes (the extension is missing, reports nothing, or malloc failed), the
        // list falls back to the single current screen size.
        if (n == 0)
            n = 1;
        // The returned list is allocated with std::malloc and belongs to the caller. If the
        // allocation fails, the result is null and count stays 0.
        list = static_cast<std::uint32_t*>(std::malloc(static_cast<std::size_t>(n) * sizeof *list));
        if (list != nullptr) {
            std::copy(sizes, sizes + n, list);
            *count = n;
        }
        std::free(gathered);
    }
    // Only the temporary connection is closed; the window's own display stays open.
    if (display != d.display)
        XCloseDisplay(display);
    return list;
}

// The driver record that points the common slots at the functions above and the window layer; flip
// and poll_events are left null.
const DisplayDriver x11_driver = {
    .name = "X11",
    .init = x11_init,
    .exit = x11_exit,
    .lock = x11_lock,
    .unlock = x11_unlock,
    .set_palette = x11_set_palette,
    .wait_vsync = window_wait_vsync,
    .get_mouse = x11_get_mouse,
    .set_mouse = x11_set_mouse,
    .set_window_title = x11_set_title,
    .set_window_pos = x11_set_position,
    .fetch_modes = x11_fetch_modes,
    .flip = nullptr,
    .poll_events = nullptr,
};

}  // namespace zn::x11
