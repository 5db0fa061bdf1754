// The XShm/XPutImage back end of the X11 window: visual and converter, the image in shared
// memory or sent through the connection, the put of the dirty span, layered-window shapes.
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/drivers/x11/shm/shm_surface.h"

#include "gfx/drivers/common/dirty_span.h"

namespace zn::x11 {

namespace {

// When set, attach_shared_memory refuses shared memory and the image goes through the connection
// instead; it is read at each image creation, so a change only takes effect at the next open.
std::atomic<bool> g_force_put_image{false};
// The one surface every backend callback below works on; surface_choose_visual resets it at the
// start of each open, so nothing carries over between modes.
ShmSurface g_surface{};

// Which converter select_converter should return for a visual.
struct Format {
    std::int32_t dest_depth;  // the converter's destination: 8, 15, 16, 24 or 32
    // 0 when red sits in the high bits of the pixel, 1 when blue does.
    std::int32_t bgr;
};

// Finds the bits per pixel the server stores for a depth by scanning its pixmap formats; 0 when no
// format has that depth, which true_colour_format then rejects.
std::int32_t bits_per_pixel(Display* display, std::int32_t depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    std::int32_t bpp = 0;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth)
            bpp = formats[i].bits_per_pixel;
    }
    if (formats != nullptr)
        XFree(formats);
    return bpp;
}

// The converter's layout for a TrueColor visual, read from its masks; false for layouts
// no converter writes.
bool true_colour_format(Display* display, const XVisualInfo& info, Format* out) {
    // Only three exact mask layouts are accepted, each with red and blue swappable. Example: depth
    // 24, 32 bits per pixel, masks 0xFF0000/0xFF00/0xFF gives {32, 0}; the same depth with red
    // 0xFF and blue 0xFF0000 gives {32, 1}.
    const unsigned long r = info.red_mask, g = info.green_mask, b = info.blue_mask;
    const std::int32_t bpp = bits_per_pixel(display, info.depth);
    if (info.depth == 24 && (bpp == 32 || bpp == 24) && g == 0xFF00) {
        if (r == 0xFF0000 && b == 0xFF)
            *out = {bpp, 0};
        else if (r == 0xFF && b == 0xFF0000)
            *out = {bpp, 1};
        else
            return false;
        return true;
    }
    // Depth 16 is 5-6-5: green's six bits at 0x07E0, red and blue at either end.
    if (info.depth == 16 && bpp == 16 && g == 0x07E0) {
        if (r == 0xF800 && b == 0x1F)
            *out = {16, 0};
        else if (r == 0x1F && b == 0xF800)
            *out = {16, 1};
        else
            return false;
        return true;
    }
    // Depth 15 is 5-5-5 stored in 16-bit pixels, so bpp must still be 16.
    if (info.depth == 15 && bpp == 16 && g == 0x03E0) {
        if (r == 0x7C00 && b == 0x1F)
            *out = {15, 0};
        else if (r == 0x1F && b == 0x7C00)
            *out = {15, 1};
        else
            return false;
        return true;
    }
    return false;
}

// Takes the visual if this mode can be shown on it: sets visual, depth, converter.
bool try_visual(X11Window& d, const XVisualInfo& info, const ScreenMode* mode) {
    ShmSurface& s = g_surface;
    // PseudoColor needs a one-byte mode, an 8-bit visual and at least 256 cells, since
    // store_palette writes all 256 entries.
    if (info.c_class == PseudoColor) {
        if (mode->bytes_per_pixel != 1 || info.depth != 8 || info.colormap_size < 256)
            return false;
        s.converter = select_converter(8, 0);
        s.pseudo_colour = true;
    } else if (info.c_class == TrueColor) {
        Format format{};
        if (!true_colour_format(d.display, info, &format))
            return false;
        s.converter = select_converter(format.dest_depth, format.bgr);
        s.pseudo_colour = false;
    } else {
        return false;
    }
    // select_converter can still return null for a layout it has no converter for, so the visual
    // is declined.
    if (s.converter == nullptr)
        return false;
    d.visual = info.visual;
    d.depth = info.depth;
    return true;
}

// Page palette entries hold red in the low byte; times 257 widens 0..255 to X's 0..65535 (255 *
// 257 = 65535). Pixel i maps to cell i, so 8-bit page bytes index the colormap directly.
void store_palette(X11Window& d) {
    XColor colours[256];
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = g_surface.palette[i];
        colours[i].pixel = static_cast<unsigned long>(i);
        colours[i].red = static_cast<unsigned short>((c & 0xFF) * 257);
        colours[i].green = static_cast<unsigned short>(((c >> 8) & 0xFF) * 257);
        colours[i].blue = static_cast<unsigned short>(((c >> 16) & 0xFF) * 257);
        colours[i].flags = DoRed | DoGreen | DoBlue;
    }
    XStoreColors(d.display, d.colormap, colours, 256);
}

// False means fall back to XPutImage; on success the image's data is the shared segment itself.
bool attach_shared_memory(X11Window& d, std::int32_t height) {
    ShmSurface& s = g_surface;
    if (g_force_put_image.load() || !XShmQueryExtension(d.display))
        return false;
    // The converters write little-endian pixels and shared memory is never swapped.
    if (ImageByteOrder(d.display) != LSBFirst)
        return false;
    XImage* image = XShmCreateImage(
        d.display, d.visual, static_cast<unsigned>(d.depth), ZPixmap, nullptr, &s.shm,
        static_cast<unsigned>(window_core().request.width), static_cast<unsigned>(height));
    if (image == nullptr)
        return false;
    const std::size_t bytes =
        static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
    s.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s.shm.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void* address = shmat(s.shm.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(s.shm.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    s.shm.shmaddr = static_cast<char*>(address);
    s.shm.readOnly = False;
    image->data = s.shm.shmaddr;
    // The attach fails asynchronously, so the error count is taken before it and compared after
    // XSync has made the server answer.
    const std::int32_t errors = error_count(d.display);
    const Bool attached = XShmAttach(d.display, &s.shm);
    XSync(d.display, False);
    // Removed now, so the segment goes away with the last detach even if the process dies.
    shmctl(s.shm.shmid, IPC_RMID, nullptr);
    if (!attached || error_count(d.display) != errors) {
        // A server that cannot reach our memory (a remote display) refuses the attach.
        image->data = nullptr;
        XDestroyImage(image);
        shmdt(s.shm.shmaddr);
        s.shm.shmaddr = nullptr;
        return false;
    }
    // Cleared so that lines not yet converted show as black.
    std::memset(s.shm.shmaddr, 0, bytes);
    s.shm_attached = true;
    // XShmPutImage is called with send_event True; this is the event type surface_event waits for.
    s.shm_completion = XShmGetEventBase(d.display) + ShmCompletion;
    s.image = image;
    return true;
}

// Layered windows show the picture without its colour-key pixels, as Windows does: black
// for palette modes, magenta for 16- and 32-bit ones. X has no colour keys, so the window's
// shape is cut to the other pixels' runs after every put.
bool key_8(const ScreenMode* mode, const std::uint8_t* line, std::int32_t x) {
    // Palette modes key on the entry's colour being black, whatever the index.
    return (mode->palette[line[x]] & 0xFFFFFF) == 0;
}
bool key_16(const ScreenMode*, const std::uint8_t* line, std::int32_t x) {
    std::uint16_t p;
    std::memcpy(&p, line + 2 * x, 2);
    // Magenta in 5-6-5 form; 15-bit layouts are compared against the same value.
    return p == 0xF81F;
}
bool key_32(const ScreenMode*, const std::uint8_t* line, std::int32_t x) {
    std::uint32_t c;
    std::memcpy(&c, line + 4 * x, 4);
    return (c & 0xFFFFFF) == 0xFF00FF;
}

// For each framebuffer line, alternately skips key pixels and collects a run of the others; each
// run becomes a rectangle line_repeat rows high at the window offset. Example: six pixels
// key,key,A,A,key,A give runs x=2 width 2 and x=5 width 1. Rows come in y order with x ascending,
// which YXBanded requires, and ShapeSet replaces the previous shape.
template <bool (*IsKey)(const ScreenMode*, const std::uint8_t*, std::int32_t)>
void shape_to_picture(const X11Window& d, const ScreenMode* mode) {
    std::vector<XRectangle> runs;
    const std::int32_t repeat = mode->line_repeat;
    for (std::int32_t y = 0; y < mode->height; ++y) {
        const std::uint8_t* line = mode->visible_buffer + y * mode->pitch;
        std::int32_t x = 0;
        while (x < mode->width) {
            while (x < mode->width && IsKey(mode, line, x))
                ++x;
            const std::int32_t start = x;
            while (x < mode->width && !IsKey(mode, line, x))
                ++x;
            if (x > start) {
                runs.push_back({static_cast<short>(d.offset_x + start),
                                static_cast<short>(d.offset_y + y * repeat),
                                static_cast<unsigned short>(x - start),
                                static_cast<unsigned short>(repeat)});
            }
        }
    }
    XShapeCombineRectangles(d.display, d.window, ShapeBounding, 0, 0, runs.data(),
                            static_cast<int>(runs.size()), ShapeSet, YXBanded);
}

// Tries the screen's default visual first; only if that cannot show the mode are the others below
// matched.
bool surface_choose_visual(X11Window& d, const ScreenMode* mode) {
    g_surface = ShmSurface{};
    ShmSurface& s = g_surface;
    // Event types are never negative, so surface_event matches nothing until shared memory is
    // attached.
    s.shm_completion = -1;
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(DefaultVisual(d.display, d.screen));
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(d.display, VisualIDMask, &wanted, &count);
    bool ok = count > 0 && try_visual(d, found[0], mode);
    if (found != nullptr)
        XFree(found);
    // Not on the default visual (a 16- or 32-bit mode on an 8-bit screen): any TrueColor
    // visual, deepest first, then an 8-bit PseudoColor one.
    const struct {
        int depth, c_class;
    } others[] = {{24, TrueColor}, {16, TrueColor}, {15, TrueColor}, {8, PseudoColor}};
    for (const auto& other : others) {
        if (ok)
            break;
        XVisualInfo info{};
        if (XMatchVisualInfo(d.display, d.screen, other.depth, other.c_class, &info)) {
            ok = try_visual(d, info, mode);
        }
    }
    if (!ok)
        return false;

    // Layered windows need the Shape extension; without it the open fails rather than showing key
    // colours.
    if (window_core().request.flags & SCREEN_LAYERED) {
        int event_base = 0, error_base = 0;
        if (!XShapeQueryExtension(d.display, &event_base, &error_base))
            return false;
        s.shape = mode->bytes_per_pixel == 1   ? shape_to_picture<key_8>
                  : mode->bytes_per_pixel == 2 ? shape_to_picture<key_16>
                                               : shape_to_picture<key_32>;
    }

    // PseudoColor takes a fully writable colormap (AllocAll) for store_palette; another
    // non-default visual needs its own colormap for the window; the default one is borrowed and
    // never freed.
    if (s.pseudo_colour) {
        d.colormap = XCreateColormap(d.display, d.root, d.visual, AllocAll);
        d.own_colormap = true;
        store_palette(d);
    } else if (d.visual != DefaultVisual(d.display, d.screen)) {
        d.colormap = XCreateColormap(d.display, d.root, d.visual, AllocNone);
        d.own_colormap = true;
    } else {
        d.colormap = DefaultColormap(d.display, d.screen);
        d.own_colormap = false;
    }
    return true;
}

bool surface_create_image(X11Window& d, const ScreenMode* mode) {
    ShmSurface& s = g_surface;
    const std::int32_t height = window_core().request.height;
    if (attach_shared_memory(d, height))
        return true;

    // Through the connection: a page whose layout is the display's is sent as it is (the
    // copy converter on one line per framebuffer line); any other goes through a buffer.
    const bool direct = s.converter == copy_lines && mode->line_repeat == 1;
    if (direct) {
        // A null converter is what tells surface_update to take the direct path.
        s.converter = nullptr;
        s.image = XCreateImage(d.display, d.visual, static_cast<unsigned>(d.depth), ZPixmap, 0,
                               nullptr, static_cast<unsigned>(window_core().request.width),
                               static_cast<unsigned>(height), 8, mode->pitch);
    } else {
        // bytes_per_line 0 lets Xlib compute the pitch from width and the 32-bit pad.
        s.image = XCreateImage(d.display, d.visual, static_cast<unsigned>(d.depth), ZPixmap, 0,
                               nullptr, static_cast<unsigned>(window_core().request.width),
                               static_cast<unsigned>(height), 32, 0);
        if (s.image != nullptr) {
            const std::size_t bytes = static_cast<std::size_t>(s.image->bytes_per_line) *
                                      static_cast<std::size_t>(height);
            s.buffer = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
            if (s.buffer == nullptr)
                return false;
            s.image->data = reinterpret_cast<char*>(s.buffer);
        }
    }
    if (s.image == nullptr)
        return false;
    // Xlib byte-swaps a LSBFirst image for a server of the other order, unlike the shared-memory
    // path, which refuses such servers.
    s.image->byte_order = LSBFirst;  // as the converters write; Xlib swaps for the server
    return true;
}

// Works on a partly created surface too; server requests are skipped when the connection is lost,
// but local memory is always released.
void surface_destroy(X11Window& d) {
    ShmSurface& s = g_surface;
    const bool connected = !connection_lost();
    if (s.image != nullptr) {
        // Detached from its data so XDestroyImage does not free the calloc buffer or the segment,
        // which are handled separately.
        s.image->data = nullptr;  // the buffer and the segment are released below
        XDestroyImage(s.image);
        s.image = nullptr;
    }
    std::free(s.buffer);
    s.buffer = nullptr;
    if (s.shm_attached) {
        if (connected) {
            XShmDetach(d.display, &s.shm);
            XSync(d.display, False);
        }
        shmdt(s.shm.shmaddr);
        s.shm_attached = false;
        s.shm.shmaddr = nullptr;
    }
    if (d.own_colormap && connected)
        XFreeColormap(d.display, d.colormap);
    d.own_colormap = false;
    d.colormap = 0;
    s.converter = nullptr;
    s.shape = nullptr;
    s.shm_busy = false;
}

void surface_update(X11Window& d, ScreenMode& page) {
    ScreenMode* mode = &page;
    ShmSurface& s = g_surface;
    // When take reports a palette change, the new palette is in s.palette.
    if (window_core().palette.take(s.palette)) {
        // A colormap recolours what is shown at once; converted pixels (and a layered
        // window's shape, which follows the colours) must be redone.
        if (s.pseudo_colour)
            store_palette(d);
        // In 8-bit modes a converter bakes colours into pixels, and key_8 reads the palette, so
        // both need every line redone; a colormap alone recolours without a put.
        if (mode->bytes_per_pixel == 1 && (!s.pseudo_colour || s.shape != nullptr)) {
            dirty_mark_all();
        }
    }

    std::int32_t y0 = 0, y1 = 0;
    if (dirty_span(*mode, &y0, &y1)) {
        const std::int32_t first = y0 * mode->line_repeat;
        const auto count = static_cast<unsigned>((y1 - y0 + 1) * mode->line_repeat);
        const auto width = static_cast<unsigned>(window_core().request.width);
        // The page is lent to the image only for this put and taken back, so the image never holds
        // it beyond the call.
        if (s.converter == nullptr) {
            s.image->data = reinterpret_cast<char*>(mode->visible_buffer);
            XPutImage(d.display, d.window, d.gc, s.image, 0, first, d.offset_x, d.offset_y + first,
                      width, count);
            s.image->data = nullptr;
        } else {
            // The server may still be reading the previous put out of shared memory.
            if (s.shm_busy)
                XSync(d.display, False);
            s.shm_busy = false;
            // Converts into the image at its own pitch before either kind of put.
            s.converter(reinterpret_cast<std::uint8_t*>(s.image->data), s.image->bytes_per_line);
            if (s.shm_attached) {
                XShmPutImage(d.display, d.window, d.gc, s.image, 0, first, d.offset_x,
                             d.offset_y + first, width, count, True);
                s.shm_busy = true;
            } else {
                XPutImage(d.display, d.window, d.gc, s.image, 0, first, d.offset_x,
                          d.offset_y + first, width, count);
            }
        }
        // Recut after every put, since the key pixels may have moved.
        if (s.shape != nullptr)
            s.shape(d, mode);
        // Sends the requests without waiting for the server.
        XFlush(d.display);
    }
}

// True when the event was this surface's completion and needs no further handling.
bool surface_event(X11Window&, const XEvent& e) {
    if (e.type != g_surface.shm_completion)
        return false;
    g_surface.shm_busy = false;
    return true;
}

}  // namespace

// The window layer calls choose_visual before creating the window, create after it, present for
// each frame, event for X events and destroy at close.
const Backend shm_backend = {
    .choose_visual = surface_choose_visual,
    .create = surface_create_image,
    .destroy = surface_destroy,
    .present = surface_update,
    .event = surface_event,
};

const ShmSurface& shm_surface() {
    return g_surface;
}

void x11_force_put_image(bool force) {
    g_force_put_image.store(force);
}

// Takes the window lock so the display and the attach flag are read together with the layer's
// thread.
bool x11_shared_memory_in_use() {
    x11_lock();
    const bool in_use = x11_window().display != nullptr && g_surface.shm_attached;
    x11_unlock();
    return in_use;
}

}  // namespace zn::x11
