// The X11 window layer: its own connection, the window with its properties and cursors, the
// driver thread's hooks (open, close, the pass), the error handlers, init, exit and the lock.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <unistd.h>

#if ZNGFX_HAVE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif
#if ZNGFX_HAVE_XSS
#include <X11/extensions/scrnsaver.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "gfx/core/mode_set.h"
#include "gfx/drivers/common/dirty_span.h"
#include "gfx/drivers/common/driver_thread.h"
#include "gfx/drivers/x11/x11_window.h"
#include "runtime/os.h"

namespace zn::x11 {

namespace {

// The process's one window; x11_window_init resets it and x11_window hands it out.
X11Window g_window{};
// Holds the request and the running, active and lost flags that the driver thread and this file's
// entry points share.
WindowCore g_core;
PointerState g_pointer{};
// Held around opening and closing on the program's thread, and passed to the driver thread with
// the hooks.
DisplayLock g_lock;
DriverThread g_thread;

// When the saver cannot be suspended, it is reset at most once every 30 seconds.
constexpr std::uint32_t SAVER_RESET_MS = 30000;

// --- errors --------------------------------------------------------------------------------

std::atomic<Display*> g_error_display{nullptr};
// Counts errors on the window's connection; error_count reports it only for that connection.
std::atomic<std::int32_t> g_errors{0};
// These are the handlers in place before xlib_setup, kept so that errors on other connections
// still reach them.
XErrorHandler g_previous_handler = nullptr;
XIOErrorHandler g_previous_io_handler = nullptr;
// Set on every loss of the connection and cleared by x11_window_init. close_window reads it to
// skip server requests.
std::atomic<bool> g_connection_lost{false};

int on_x_error(Display* display, XErrorEvent* error) {
    // Errors on the window's connection are counted and swallowed, so a failed request does not
    // end the process. Errors on other connections are chained to the previous handler or ignored.
    if (display == g_error_display.load()) {
        g_errors.fetch_add(1);
        return 0;
    }
    return g_previous_handler != nullptr ? g_previous_handler(display, error) : 0;
}

// The connection broke (the server died or killed us). Xlib's own handler would end the
// process from whichever thread noticed; the window's connection instead stops presenting and
// asks the program to close, once.
int on_io_error(Display* display) {
    // On the window's connection this returns without exiting, and Xlib then runs the exit handler
    // that open_window registers.
    if (display != g_error_display.load()) {
        return g_previous_io_handler != nullptr ? g_previous_io_handler(display) : 0;
    }
    return 0;
}

void on_io_error_exit(Display*, void*) {
    g_connection_lost.store(true);
    // The exchange lets only the first caller, on whichever thread, report the loss and post the
    // close request. Later calls, such as the one during XCloseDisplay, only set the flag.
    if (g_core.lost.exchange(1) != 0)
        return;
    screen_note_display_lost();
    std::fputs("zngfx: the connection to the X server is lost; closing the window\n", stderr);
    post_close_request();
}

// --- window properties -----------------------------------------------------------------

void intern_atoms(X11Window& d) {
    // The order must match the field order of d.atoms, because the assignment below copies the
    // results by position.
    const char* names[] = {"WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "_NET_WM_NAME",
                           "_NET_WM_ICON_NAME",
                           "UTF8_STRING",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_WM_STATE_ABOVE",
                           "_NET_SUPPORTED",
                           "_NET_SUPPORTING_WM_CHECK",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_WM_PID",
                           "_MOTIF_WM_HINTS"};
    Atom atoms[13];
    // One round trip interns all 13. With only_if_exists False, the server creates any atom it
    // lacks, so none comes back as None.
    XInternAtoms(d.display, const_cast<char**>(names), 13, False, atoms);
    d.atoms = {atoms[0], atoms[1], atoms[2], atoms[3],  atoms[4],  atoms[5], atoms[6],
               atoms[7], atoms[8], atoms[9], atoms[10], atoms[11], atoms[12]};
}

// A window manager that supports fullscreen windows announces it on the root window.
bool find_window_manager(X11Window& d) {
    // Without _NET_SUPPORTING_WM_CHECK on the root, no compliant window manager is assumed, and
    // wm_present is false.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d.display, d.root, d.atoms.net_supporting_wm_check, 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
        data == nullptr || count == 0) {
        if (data != nullptr)
            XFree(data);
        return false;
    }
    XFree(data);
    data = nullptr;
    bool fullscreen = false;
    // Reads up to 1024 atoms of _NET_SUPPORTED. wm_present therefore means a manager that lists
    // the fullscreen state, not just any manager.
    if (XGetWindowProperty(d.display, d.root, d.atoms.net_supported, 0, 1024, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (atoms[i] == d.atoms.net_wm_state_fullscreen)
                fullscreen = true;
        }
    }
    if (data != nullptr)
        XFree(data);
    return fullscreen;
}

bool valid_utf8(const char* text) {
    // A lead byte sets how many continuation bytes follow. 0xC3 0xA9 passes, while a lone 0xE9,
    // 0xC0, 0xC1 and bytes above 0xF4 fail.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        int more = 0;
        if (*p < 0x80)
            more = 0;
        else if ((*p & 0xE0) == 0xC0 && *p >= 0xC2)
            more = 1;
        else if ((*p & 0xF0) == 0xE0)
            more = 2;
        else if ((*p & 0xF8) == 0xF0 && *p <= 0xF4)
            more = 3;
        else
            return false;
        ++p;
        for (; more > 0; --more, ++p) {
            // The terminating NUL is not a continuation byte, so a sequence cut short at the end
            // fails here without reading past the string.
            if ((*p & 0xC0) != 0x80)
                return false;
        }
    }
    return true;
}

}  // namespace

// Titles are bytes: UTF-8 when they read as such, else Latin-1 (as XStoreName takes them).
void set_title_properties(X11Window& d, const char* title) {
    std::string utf8;
    if (valid_utf8(title)) {
        utf8 = title;
    } else {
        for (const auto* p = reinterpret_cast<const unsigned char*>(title); *p != 0; ++p) {
            if (*p < 0x80) {
                utf8 += static_cast<char>(*p);
            } else {
                // A Latin-1 byte becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
                utf8 += static_cast<char>(0xC0 | (*p >> 6));
                utf8 += static_cast<char>(0x80 | (*p & 0x3F));
            }
        }
    }
    // The legacy WM_NAME and WM_ICON_NAME get the raw bytes; the _NET_ properties below get the
    // UTF-8 form.
    XStoreName(d.display, d.window, title);
    XSetIconName(d.display, d.window, title);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const int length = static_cast<int>(utf8.size());
    XChangeProperty(d.display, d.window, d.atoms.net_wm_name, d.atoms.utf8_string, 8,
                    PropModeReplace, bytes, length);
    XChangeProperty(d.display, d.window, d.atoms.net_wm_icon_name, d.atoms.utf8_string, 8,
                    PropModeReplace, bytes, length);
}

namespace {

// The picture has the mode's size; windows are not resizable except into fullscreen.
void set_size_hints(X11Window& d, bool fixed) {
    XSizeHints* hints = XAllocSizeHints();
    // If allocation fails, the window keeps whatever hints it had.
    if (hints == nullptr)
        return;
    hints->flags = PPosition | PWinGravity;
    hints->win_gravity = StaticGravity;  // positions name the picture's corner, not the frame's
    // Fixed windows get minimum equal to maximum at the request size, so the manager offers no
    // resizing. Unfixed ones carry only position and gravity.
    if (fixed) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = g_core.request.width;
        hints->min_height = hints->max_height = g_core.request.height;
    }
    XSetWMNormalHints(d.display, d.window, hints);
    XFree(hints);
}

void set_window_properties(X11Window& d) {
    set_title_properties(d, g_core.request.title);
    XClassHint* class_hint = XAllocClassHint();
    if (class_hint != nullptr) {
        // res_name is the title and res_class is the requested class name.
        class_hint->res_name = g_core.request.title;
        class_hint->res_class = g_core.request.class_name;
        XSetClassHint(d.display, d.window, class_hint);
        XFree(class_hint);
    }
    // With WM_DELETE_WINDOW, the manager sends a ClientMessage for the close button instead of
    // cutting the connection.
    XSetWMProtocols(d.display, d.window, &d.atoms.wm_delete_window, 1);
    // Fullscreen requests get unfixed hints so the manager may size the window to the screen.
    set_size_hints(d, (g_core.request.flags & SCREEN_FULLSCREEN) == 0);
    // Xlib takes format-32 property data as longs, hence the long pid.
    const long pid = static_cast<long>(getpid());
    XChangeProperty(d.display, d.window, d.atoms.net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (g_core.request.flags & SCREEN_BORDERLESS) {
        // Motif hints: flags = decorations given, decorations = none.
        const long motif[5] = {2, 0, 0, 0, 0};
        XChangeProperty(d.display, d.window, d.atoms.motif_wm_hints, d.atoms.motif_wm_hints, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
    }
    // Set before mapping, so the manager applies these states when it first shows the window.
    // Fullscreen is asked only of a manager that announced it; without one, open_window sizes the
    // window to the screen itself.
    Atom states[2];
    int state_count = 0;
    if ((g_core.request.flags & SCREEN_FULLSCREEN) && d.wm_present)
        states[state_count++] = d.atoms.net_wm_state_fullscreen;
    if (g_core.request.flags & SCREEN_TOPMOST)
        states[state_count++] = d.atoms.net_wm_state_above;
    if (state_count > 0) {
        XChangeProperty(d.display, d.window, d.atoms.net_wm_state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), state_count);
    }
}

void create_cursors(X11Window& d) {
    // A 1x1 bitmap whose only bit is 0 serves as both shape and mask, so this cursor draws
    // nothing. The pixmap can be freed once the cursor exists.
    static const char empty[1] = {0};
    Pixmap bits = XCreateBitmapFromData(d.display, d.window, empty, 1, 1);
    XColor black{};
    d.blank_cursor = XCreatePixmapCursor(d.display, bits, bits, &black, &black, 0, 0);
    XFreePixmap(d.display, bits);
    d.arrow_cursor = XCreateFontCursor(d.display, XC_left_ptr);
    // The first cursor follows g_pointer.cursor_visible, which x11_window_init resets before the
    // open.
    XDefineCursor(d.display, d.window, g_pointer.cursor_visible ? d.arrow_cursor : d.blank_cursor);
}

// Holds the screen saver off for as long as the connection lives.
void hold_screen_saver(X11Window& d) {
#if ZNGFX_HAVE_XSS
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // Suspending needs extension version 1.1 or later, and the suspension ends with the
    // connection, so close_window has nothing to undo.
    if (XScreenSaverQueryExtension(d.display, &event_base, &error_base) &&
        XScreenSaverQueryVersion(d.display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 1))) {
        XScreenSaverSuspend(d.display, True);
        d.saver_suspended = true;
        return;
    }
#endif
    // Fallback: reset the saver now and record the time; keep_screen_saver_off repeats the reset
    // from the idle hook.
    XResetScreenSaver(d.display);
    d.saver_reset_ms = os::tick_count();
}

// The current rate from RandR. It is 0 when the extension is missing, the query fails, or RandR is
// not built in; open_window stores the result in the mode.
std::int32_t current_refresh_rate(X11Window& d) {
#if ZNGFX_HAVE_XRANDR
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(d.display, &event_base, &error_base))
        return 0;
    XRRScreenConfiguration* config = XRRGetScreenInfo(d.display, d.root);
    if (config == nullptr)
        return 0;
    const short rate = XRRConfigCurrentRate(config);
    XRRFreeScreenConfigInfo(config);
    return rate > 0 ? rate : 0;
#else
    (void)d;
    return 0;
#endif
}

// Waits up to a second for the window to be shown, then asks for the keyboard focus.
void show_window(X11Window& d) {
    XMapRaised(d.display, d.window);
    XEvent e;
    // Polls about once a millisecond, up to 1000 times. If MapNotify never comes, mapped stays 0,
    // no focus is asked for, and grab_pointer later refuses.
    for (int waited = 0; waited < 1000; ++waited) {
        if (XCheckTypedWindowEvent(d.display, d.window, MapNotify, &e)) {
            d.mapped = 1;
            break;
        }
        XFlush(d.display);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!d.mapped)
        return;
    // With a manager, focus is asked for through _NET_ACTIVE_WINDOW on the root, and data.l[0] = 1
    // marks the request as coming from an application. Without one, the window takes focus
    // directly.
    if (d.wm_present) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = d.window;
        message.xclient.message_type = d.atoms.net_active_window;
        message.xclient.format = 32;
        message.xclient.data.l[0] = 1;  // from an application
        XSendEvent(d.display, d.root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &message);
    } else {
        XSetInputFocus(d.display, d.window, RevertToParent, CurrentTime);
    }
    XFlush(d.display);
}

// The open hook: connection, visual, window, image. Runs on the driver thread.
bool open_window(X11Window& d) {
    // Each false return leaves whatever was made so far in d, for close_window to undo.
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return false;
    d.display = XOpenDisplay(nullptr);
    if (d.display == nullptr)
        return false;
    // Stored right after connecting, so X errors and connection loss from here on are counted and
    // handled as this window's.
    g_error_display.store(d.display);
    XSetIOErrorExitHandler(d.display, on_io_error_exit, nullptr);
    d.screen = DefaultScreen(d.display);
    d.root = RootWindow(d.display, d.screen);
    intern_atoms(d);
    // The check reads atoms, so intern_atoms must come first.
    d.wm_present = find_window_manager(d);
    // XCreateWindow needs the depth, visual and colormap the backend picks, so this must come
    // before it.
    if (!d.backend->choose_visual(d, mode))
        return false;

    const std::int32_t screen_w = DisplayWidth(d.display, d.screen);
    const std::int32_t screen_h = DisplayHeight(d.display, d.screen);
    // Centred start: a 1920-pixel screen and a 640-pixel request give (1920 - 640) >> 1 = 640.
    // Leaving fullscreen without a manager returns to saved_x and saved_y.
    d.saved_x = (screen_w - g_core.request.width) >> 1;
    d.saved_y = (screen_h - g_core.request.height) >> 1;
    const bool fullscreen = (g_core.request.flags & SCREEN_FULLSCREEN) != 0;
    // Without a manager that supports fullscreen, the window itself is made screen-sized at 0,0,
    // and place_picture centres the picture inside it.
    const bool cover = fullscreen && !d.wm_present;
    d.window_w = cover ? screen_w : g_core.request.width;
    d.window_h = cover ? screen_h : g_core.request.height;
    place_picture(d);

    XSetWindowAttributes attributes{};
    // Black is only known in the default colormap; a private colormap gets pixel 0.
    attributes.background_pixel =
        d.colormap == DefaultColormap(d.display, d.screen) ? BlackPixel(d.display, d.screen) : 0;
    attributes.border_pixel = 0;
    attributes.colormap = d.colormap;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask | ExposureMask | StructureNotifyMask;
    d.window = XCreateWindow(d.display, d.root, cover ? 0 : d.saved_x, cover ? 0 : d.saved_y,
                             static_cast<unsigned>(d.window_w), static_cast<unsigned>(d.window_h),
                             0, d.depth, InputOutput, d.visual,
                             CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    if (d.window == 0)
        return false;
    d.gc = XCreateGC(d.display, d.window, 0, nullptr);
    set_window_properties(d);
    create_cursors(d);
    keymap_build(d);
    Bool supported = False;
    // Asks the server not to send KeyRelease events between auto-repeats; detectable_repeat
    // records whether it agreed.
    XkbSetDetectableAutoRepeat(d.display, True, &supported);
    d.detectable_repeat = supported != 0;
    // The backend builds its image only after the window exists and its properties are set.
    if (!d.backend->create(d, mode))
        return false;
    // Without a window manager nobody installs a private colormap for us.
    if (d.own_colormap && !d.wm_present)
        XInstallColormap(d.display, d.colormap);
    hold_screen_saver(d);
    // Written into the mode, so a rate of 0 there means unknown.
    mode->refresh_rate = current_refresh_rate(d);
    show_window(d);
    // Everything is marked dirty so the first present draws the whole picture.
    dirty_mark_all();
    // XSync waits for the server, so errors from any request above are counted before the open
    // reports success.
    XSync(d.display, False);
    return true;
}

// The close hook: everything the open made, in reverse. Copes with a half-made open.
void close_window(X11Window& d) {
    // If the connection never opened, nothing else was made.
    if (d.display == nullptr)
        return;
    if (!g_connection_lost.load()) {
        // The pointer is released and the backend torn down before the GC and window that they may
        // use.
        release_pointer(d);
        d.backend->destroy(d);
        if (d.gc != nullptr)
            XFreeGC(d.display, d.gc);
        if (d.blank_cursor != 0)
            XFreeCursor(d.display, d.blank_cursor);
        if (d.arrow_cursor != 0)
            XFreeCursor(d.display, d.arrow_cursor);
        if (d.window != 0)
            XDestroyWindow(d.display, d.window);
        XSync(d.display, False);
    } else {
        // What lives in this process only; the server has gone, and a broken connection
        // drops the requests these would send.
        d.backend->destroy(d);
        if (d.gc != nullptr)
            XFreeGC(d.display, d.gc);
    }
    // Still ours while it closes: a broken connection reports its error once more here.
    XCloseDisplay(d.display);
    // Cleared after closing, so later errors are no longer counted for this window.
    g_error_display.store(nullptr);
    // With display reset to null, a second close returns at the top check.
    d.display = nullptr;
    d.window = 0;
    d.gc = nullptr;
    d.blank_cursor = d.arrow_cursor = 0;
}

void keep_screen_saver_off(X11Window& d) {
    if (d.saver_suspended)
        return;
    const std::uint32_t now = os::tick_count();
    // Unsigned subtraction survives tick wraparound: a reset at 0xFFFFFFF0 and now at 0x10 give a
    // difference of 0x20.
    if (now - d.saver_reset_ms >= SAVER_RESET_MS) {
        XResetScreenSaver(d.display);
        d.saver_reset_ms = now;
    }
}

// The driver thread's hooks.
bool hook_open() {
    return open_window(g_window);
}
void hook_close() {
    close_window(g_window);
}
void hook_present(ScreenMode& mode) {
    // Backends may leave present unset, and then a pass shows nothing.
    if (g_window.backend->present != nullptr)
        g_window.backend->present(g_window, mode);
}
void hook_sync_keys() {
    sync_key_down(g_window);
}
void hook_pump() {
    pump_events(g_window);
}
void hook_idle() {
    keep_screen_saver_off(g_window);
}

// One table serves both the driver thread and present_pass on the program's thread in the OpenGL
// path.
constexpr DriverHooks HOOKS = {
    .open = hook_open,
    .close = hook_close,
    .present = hook_present,
    .sync_keys = hook_sync_keys,
    .pump = hook_pump,
    .idle = hook_idle,
};

}  // namespace

X11Window& x11_window() {
    return g_window;
}
WindowCore& window_core() {
    return g_core;
}
PointerState& pointer_state() {
    return g_pointer;
}

void xlib_setup() {
    static std::once_flag once;
    // XInitThreads has to come before other Xlib calls for Xlib to be used from several threads.
    // The handlers are swapped in once per process, and the earlier ones are kept for chaining.
    std::call_once(once, [] {
        XInitThreads();
        g_previous_handler = XSetErrorHandler(on_x_error);
        g_previous_io_handler = XSetIOErrorHandler(on_io_error);
    });
}

bool connection_lost() {
    return g_connection_lost.load();
}

std::int32_t error_count(Display* display) {
    // Gives 0 for any other display, including every display after close_window clears
    // g_error_display.
    return display == g_error_display.load() ? g_errors.load() : 0;
}

void place_picture(X11Window& d) {
    // The request is centred in the window and clamped at 0: a 1920x1080 window and a 640x480
    // request give offsets 640 and 300, and a smaller window gives 0.
    d.offset_x = std::max(0, (d.window_w - g_core.request.width) / 2);
    d.offset_y = std::max(0, (d.window_h - g_core.request.height) / 2);
}

void apply_fullscreen(X11Window& d, bool on) {
    if (d.wm_present) {
        // The hints are loosened before entering fullscreen and fixed again before leaving, each
        // ahead of the _NET_WM_STATE request (l[0] of 1 adds, 0 removes).
        set_size_hints(d, !on);
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = d.window;
        message.xclient.message_type = d.atoms.net_wm_state;
        message.xclient.format = 32;
        message.xclient.data.l[0] = on ? 1 : 0;  // add or remove
        message.xclient.data.l[1] = static_cast<long>(d.atoms.net_wm_state_fullscreen);
        message.xclient.data.l[3] = 1;  // from an application
        XSendEvent(d.display, d.root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &message);
    } else if (on) {
        // No window manager: the window itself covers the screen, the picture centred.
        Window child = 0;
        int x = 0, y = 0;
        // The window's current root position is remembered so leaving fullscreen can put it back.
        XTranslateCoordinates(d.display, d.window, d.root, 0, 0, &x, &y, &child);
        d.saved_x = x;
        d.saved_y = y;
        set_size_hints(d, false);
        XMoveResizeWindow(d.display, d.window, 0, 0,
                          static_cast<unsigned>(DisplayWidth(d.display, d.screen)),
                          static_cast<unsigned>(DisplayHeight(d.display, d.screen)));
        XRaiseWindow(d.display, d.window);
    } else {
        XMoveResizeWindow(d.display, d.window, d.saved_x, d.saved_y,
                          static_cast<unsigned>(g_core.request.width),
                          static_cast<unsigned>(g_core.request.height));
        // The hints are fixed again after the resize, so they match the request size the window
        // now has.
        set_size_hints(d, true);
    }
    XFlush(d.display);
}

void grab_pointer(X11Window& d) {
    // The window must be mapped for the grab to be attempted; the pointer is confined to the
    // window, and a failed grab leaves pointer_grabbed false.
    if (d.pointer_grabbed || d.display == nullptr || !d.mapped)
        return;
    const unsigned mask =
        ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
    d.pointer_grabbed = XGrabPointer(d.display, d.window, True, mask, GrabModeAsync, GrabModeAsync,
                                     d.window, None, CurrentTime) == GrabSuccess;
}

void release_pointer(X11Window& d) {
    if (!d.pointer_grabbed)
        return;
    XUngrabPointer(d.display, CurrentTime);
    XFlush(d.display);
    d.pointer_grabbed = false;
}

std::int32_t x11_window_init(const Backend* backend, const char* title, std::int32_t width,
                             std::int32_t height, std::int32_t depth, std::int32_t refresh,
                             std::int32_t flags) {
    // Runs before the running check, so the handlers are installed even when the call is refused.
    xlib_setup();
    if (g_core.running.load() != 0)
        return -1;  // one window per process

    // Fresh state for every window, keeping only the backend passed in.
    g_window = X11Window{};
    g_window.backend = backend;
    g_connection_lost.store(false);
    window_core_reset(
        g_core, make_window_request(title, width, height, std::max(depth, 8), refresh, flags));
    pointer_reset(g_pointer);
    g_pointer.inside = 0;
    g_pointer.in_client = 0;
    // Negative flags never take the OpenGL path.
    if (flags >= 0 && (flags & SCREEN_OPENGL)) {
        // OpenGL modes run on the program's thread: it opens here and pumps in x11_poll.
        std::lock_guard<DisplayLock> hold(g_lock);
        g_core.running.store(1);  // exit closes even a half-made window
        // If the open fails, running stays 1 so x11_exit still closes what was made.
        if (!hook_open())
            return -1;
        g_core.active.store(1);
        return 0;
    }
    // Every other mode opens on the driver thread; the result reports whether the thread started.
    return g_thread.start(g_core, g_lock, HOOKS) ? 0 : -1;
}

void x11_poll() {
    present_pass(g_core, g_lock, HOOKS);
}

void x11_exit() {
    // Without a running window there is nothing to close.
    if (g_core.running.load() == 0)
        return;
    // In the OpenGL path no thread was started, so the window closes here, under the lock.
    if (!g_thread.started()) {
        std::lock_guard<DisplayLock> hold(g_lock);
        hook_close();
        g_core.running.store(0);
        g_core.clip_cursor.store(0);
        return;
    }
    // The thread leaves within one pass; Xlib calls never block it for long.
    g_thread.stop(g_core, g_lock);
    // The cursor clip is cleared on both paths.
    g_core.clip_cursor.store(0);
}

void x11_lock() {
    // The same lock the open and close paths and the driver thread hold, for callers that need
    // Xlib between passes.
    g_lock.lock();
}
void x11_unlock() {
    g_lock.unlock();
}

}  // namespace zn::x11
