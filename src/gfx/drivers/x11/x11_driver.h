// The X11 driver's state: one record per process for the open window, its driver thread,
// display lock, surface, keyboard tables and mouse, and the routines the driver's files share.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

#include "gfx/drivers/converters.h"
#include "zn/zngfx.h"

namespace zn::x11 {

// Where the driver's window takes its pixels from, chosen once per open.
struct Surface {
    Visual* visual;
    std::int32_t depth;      // the visual's depth
    bool pseudo_colour;      // 8-bit PseudoColor: pixels copied as they are, palette in colormap
    Colormap colormap;       // the window's colormap (private for PseudoColor)
    bool own_colormap;
    Converter converter;     // writes dirty lines into the image; null: image shows the page
    XImage* image;
    std::uint8_t* buffer;    // the converter's destination when not in shared memory (owned)
    XShmSegmentInfo shm;
    bool shm_attached;
    bool shm_busy;           // a put from shared memory may still be read by the server
    std::int32_t shm_completion;  // event type of ShmCompletion, or -1
    // Layered windows: shapes the window to the pixels that are not the colour key.
    void (*shape)(const struct Driver& d, const ScreenMode* mode);
};

// Keyboard tables built from the server's keymap at open.
struct Keymap {
    std::uint8_t scancode[256];   // PC set-1 scancode by X keycode, 0 for none
    bool extended[256];           // the key sends the 0xE0 prefix on a PC keyboard
    std::uint8_t vk[256];         // virtual key from the key's first keysym
    bool keypad[256];             // its virtual key follows Num Lock, as on Windows
    std::uint8_t down_mask[128][32];  // keycodes whose virtual keys make a scancode "down"
    std::uint8_t alt_right[32];   // keycodes of the right Alt key
    std::uint8_t alt_graph[32];   // keycodes of AltGr (level 3 shift)
    std::uint8_t ctrl_right[32];  // keycodes of the right Ctrl key
};

// Outlives a mode, like the window layer's mouse record on Windows.
struct MouseState {
    std::int32_t mouse_x, mouse_y;  // picture coordinates
    std::int32_t wheel;
    std::int32_t buttons;  // bit 0 left, 1 right, 2 middle
    std::int32_t cursor_visible;
    std::int32_t in_client;  // the pointer was inside the window at the last event
    std::int32_t inside;     // an enter has been reported
    std::int32_t last_screen_x, last_screen_y;  // last_screen_x 0xFFFF: none yet
    std::int32_t last_button;      // for double clicks: button and time of the last press
    ::Time last_button_time;
    std::int32_t last_button_x, last_button_y;
};

inline constexpr std::int32_t NO_SCREEN_POSITION = 0xFFFF;

struct Atoms {
    Atom wm_protocols, wm_delete_window, net_wm_name, net_wm_icon_name, utf8_string,
        net_wm_state, net_wm_state_fullscreen, net_wm_state_above, net_supported,
        net_supporting_wm_check, net_active_window, net_wm_pid, motif_wm_hints;
};

// Plain data, reset by every init. Besides it, x11_window.cpp keeps the driver thread, its
// start hand-over, the display lock and the running flag.
struct Driver {
    // Fixed by init, before the driver thread starts.
    char title[128];
    char class_name[140];
    std::int32_t win_width, win_height, win_depth, win_refresh;
    std::uint32_t win_flags;  // SCREEN_* request flags; Alt+Enter toggles SCREEN_FULLSCREEN

    // Guarded by the display lock: the driver thread holds it for each pass, the program's
    // thread between lock and unlock. The connection is Xlib's to guard (XInitThreads).
    std::int32_t active;  // focused and mapped
    std::int32_t has_focus;
    std::int32_t mapped;
    std::int32_t palette_changed;
    std::uint32_t palette_entries[256];  // 0x00BBGGRR as set through the driver
    std::int32_t clip_cursor;

    Display* display;
    std::int32_t screen;
    Window root;
    Window window;
    GC gc;
    Atoms atoms;
    bool wm_present;  // a window manager that knows _NET_WM_STATE_FULLSCREEN
    Cursor blank_cursor;
    Cursor arrow_cursor;
    bool pointer_grabbed;
    std::int32_t window_w, window_h;  // the window's current size
    std::int32_t offset_x, offset_y;  // where the picture sits in the window
    std::int32_t saved_x, saved_y;    // windowed position, restored after fullscreen
    Surface surface;
    Keymap keymap;
    std::uint8_t pressed[32];    // keycodes seen down, to tell auto-repeat from a new press
    std::uint8_t swallowed[32];  // keycodes whose release is no key (Enter of Alt+Enter)
    bool detectable_repeat;
    bool saver_suspended;          // the screen-saver extension holds the saver off
    std::uint32_t saver_reset_ms;  // else the last XResetScreenSaver
};

Driver& driver();
MouseState& mouse_state();

// --- x11_window.cpp: the record's routines ---------------------------------------------

std::int32_t x11_init(const char* title, std::int32_t width, std::int32_t height,
                      std::int32_t depth, std::int32_t refresh, std::int32_t flags);
void x11_exit();
void x11_lock();
void x11_unlock();
void x11_set_palette(std::int32_t index, std::int32_t red, std::int32_t green,
                     std::int32_t blue);
void x11_wait_vsync();
std::int32_t x11_get_mouse(std::int32_t* x, std::int32_t* y, std::int32_t* wheel,
                           std::int32_t* buttons, std::int32_t* clip);
void x11_set_mouse(std::int32_t x, std::int32_t y, std::int32_t cursor, std::int32_t clip);
void x11_set_title(const char* title);
std::int32_t x11_set_position(std::int32_t x, std::int32_t y);
std::uint32_t* x11_fetch_modes(std::int32_t depth, std::int32_t* count);

extern const DisplayDriver x11_driver;

// WM_NAME, _NET_WM_NAME and the icon names.
void set_title_properties(Driver& d, const char* title);

// Confines the pointer to the window (a grab), or lets it go.
void grab_pointer(Driver& d);
void release_pointer(Driver& d);

// --- x11_present.cpp: visual, image and presentation -------------------------------------

// Chooses the visual and converter and creates the image; false when the mode cannot be
// shown on this display.
bool surface_choose_visual(Driver& d, const ScreenMode* mode);
bool surface_create_image(Driver& d, const ScreenMode* mode);
void surface_destroy(Driver& d);
// Applies palette changes, then presents the span of dirty lines in one put and clears
// DirtyLines.
void surface_update(Driver& d, ScreenMode* mode);
// Marks every line dirty (expose, activation, a new window size).
void mark_all_dirty(const Driver& d);

// Tests and benchmarks: refuse shared memory at the next opens (as on a remote display).
void x11_force_put_image(bool force);
bool x11_shared_memory_in_use();

// The window's geometry for a fullscreen state (x11_window.cpp).
void apply_fullscreen(Driver& d, bool on);
// Where the picture sits in a window of the current size.
void place_picture(Driver& d);

// --- x11_events.cpp: the event pump -------------------------------------------------------

void pump_events(Driver& d);
void sync_key_down(Driver& d);
// Runs the focus handling when the window's focus or mapping changed.
void activation_changed(Driver& d);
void toggle_fullscreen(Driver& d);

// --- x11_keymap.cpp: keyboard tables -------------------------------------------------------

void keymap_build(Driver& d);
// Unicode code point to code page 437, 0 when the page has no such character.
std::uint8_t unicode_to_cp437(std::uint32_t code_point);
// The character a key event types (code page 437), 0 for none, and its keysym.
std::uint8_t key_event_character(XKeyEvent* event, KeySym* keysym);
// The virtual key of a key event: the key's own, or for keypad keys the one Num Lock gives.
std::uint8_t key_event_vk(Driver& d, const XKeyEvent& event);
// Control-key state bits (KS_*) from the event's modifiers and the keys held.
std::uint32_t key_event_state(const Driver& d, const XKeyEvent& event);

// --- errors ---------------------------------------------------------------------------------

// Once per process, before any other Xlib call: XInitThreads, and the error handler. Xlib
// reports protocol errors to one process-wide handler; the driver's are counted instead of
// ending the process, errors on other connections go to the handler that was there before.
void xlib_setup();
std::int32_t error_count(Display* display);

}  // namespace zn::x11
