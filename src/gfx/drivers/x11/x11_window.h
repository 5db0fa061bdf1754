// The X11 window layer: one record per process for the open window, with its own connection,
// the driver thread and display lock (from the shared window core), the keyboard tables and
// the pointer, and the presenting back end chosen by the driver record (XShm today, GLX next).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

#include "gfx/drivers/common/pointer_state.h"
#include "gfx/drivers/common/window_core.h"
#include "zn/zngfx.h"

namespace zn::x11 {

struct X11Window;

// How the window gets its pixels. choose_visual runs before the window exists, create after;
// destroy undoes both and copes with a half-made state. All run on the driver thread under
// the display lock.
struct Backend {
    bool (*choose_visual)(X11Window& w, const ScreenMode* mode);
    bool (*create)(X11Window& w, const ScreenMode* mode);
    void (*destroy)(X11Window& w);
    void (*present)(X11Window& w, ScreenMode& mode);  // palette changes and the dirty span
    bool (*event)(X11Window& w, const XEvent& e);     // true when it was the back end's own
};

// Keyboard tables built from the server's keymap at open.
struct Keymap {
    std::uint8_t scancode[256];       // PC set-1 scancode by X keycode, 0 for none
    bool extended[256];               // the key sends the 0xE0 prefix on a PC keyboard
    std::uint8_t vk[256];             // virtual key from the key's first keysym
    bool keypad[256];                 // its virtual key follows Num Lock, as on Windows
    std::uint8_t down_mask[128][32];  // keycodes whose virtual keys make a scancode "down"
    std::uint8_t alt_right[32];       // keycodes of the right Alt key
    std::uint8_t alt_graph[32];       // keycodes of AltGr (level 3 shift)
    std::uint8_t ctrl_right[32];      // keycodes of the right Ctrl key
};

// Double clicks need the last press; X has no double-click message of its own.
struct ClickMemory {
    std::int32_t button;
    ::Time time;
    std::int32_t x, y;
};

struct Atoms {
    Atom wm_protocols, wm_delete_window, net_wm_name, net_wm_icon_name, utf8_string, net_wm_state,
        net_wm_state_fullscreen, net_wm_state_above, net_supported, net_supporting_wm_check,
        net_active_window, net_wm_pid, motif_wm_hints;
};

// The platform's part of the open window, reset by every init. Guarded by the display lock:
// the driver thread holds it for each pass, the program's thread between lock and unlock.
struct X11Window {
    const Backend* backend;
    std::int32_t has_focus;
    std::int32_t mapped;

    Display* display;
    std::int32_t screen;
    Window root;
    Window window;
    GC gc;
    Atoms atoms;
    Visual* visual;  // chosen by the back end
    std::int32_t depth;
    Colormap colormap;
    bool own_colormap;
    bool wm_present;  // a window manager that knows _NET_WM_STATE_FULLSCREEN
    Cursor blank_cursor;
    Cursor arrow_cursor;
    bool pointer_grabbed;
    std::int32_t window_w, window_h;  // the window's current size
    std::int32_t offset_x, offset_y;  // where the picture sits in the window
    std::int32_t saved_x, saved_y;    // windowed position, restored after fullscreen
    Keymap keymap;
    std::uint8_t pressed[32];    // keycodes seen down, to tell auto-repeat from a new press
    std::uint8_t swallowed[32];  // keycodes whose release is no key (Enter of Alt+Enter)
    bool detectable_repeat;
    bool saver_suspended;          // the screen-saver extension holds the saver off
    std::uint32_t saver_reset_ms;  // else the last XResetScreenSaver
    ClickMemory last_click;
};

X11Window& x11_window();
WindowCore& window_core();
PointerState& pointer_state();  // outlives a mode

// --- x11_window.cpp: the layer's slots and helpers -----------------------------------------

// Opens a window for the request with the back end; 0 when it is shown and the thread runs.
// With SCREEN_OPENGL no thread runs: the window opens on the calling thread, which then
// pumps its events with x11_poll.
std::int32_t x11_window_init(const Backend* backend, const char* title, std::int32_t width,
                             std::int32_t height, std::int32_t depth, std::int32_t refresh,
                             std::int32_t flags);
void x11_exit();
// One pass of the threadless mode: the key-down table while active, then the events.
void x11_poll();
void x11_lock();
void x11_unlock();

// WM_NAME, _NET_WM_NAME and the icon names.
void set_title_properties(X11Window& w, const char* title);

// Confines the pointer to the window (a grab), or lets it go.
void grab_pointer(X11Window& w);
void release_pointer(X11Window& w);

// The window's geometry for a fullscreen state, and where the picture sits in it.
void apply_fullscreen(X11Window& w, bool on);
void place_picture(X11Window& w);

// --- x11_events.cpp: the event pump -------------------------------------------------------

void pump_events(X11Window& w);
void sync_key_down(X11Window& w);
// Runs the focus handling when the window's focus or mapping changed.
void activation_changed(X11Window& w);
void toggle_fullscreen(X11Window& w);

// --- x11_keymap.cpp: keyboard tables -------------------------------------------------------

void keymap_build(X11Window& w);
// The character a key event types (code page 437), 0 for none, and its keysym.
std::uint8_t key_event_character(XKeyEvent* event, KeySym* keysym);
// The virtual key of a key event: the key's own, or for keypad keys the one Num Lock gives.
std::uint8_t key_event_vk(X11Window& w, const XKeyEvent& event);
// Control-key state bits (KS_*) from the event's modifiers and the keys held.
std::uint32_t key_event_state(const X11Window& w, const XKeyEvent& event);

// --- errors ---------------------------------------------------------------------------------

// Once per process, before any other Xlib call: XInitThreads, and the handlers. Xlib reports
// protocol errors to one process-wide handler; the window's are counted instead of ending the
// process, errors on other connections go to the handler that was there before. A broken
// connection of the window ends nothing either: the window layer stops presenting and asks
// the program to close.
void xlib_setup();
std::int32_t error_count(Display* display);
// The window's connection broke: no Xlib call may go to it any more but XCloseDisplay.
bool connection_lost();

}  // namespace zn::x11
