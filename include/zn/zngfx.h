// zngfx public interface: what a program calls and the records it reads. Screen pages in
// memory, drawing primitives, palette, console operations, input and the clock.
#pragma once

#include <cstdint>

namespace zn {

// ---------------------------------------------------------------------------------------
// Runtime frame: global record, console hooks, errors
// ---------------------------------------------------------------------------------------

// The runtime's string: a byte buffer with a length. Temporary strings are handed out by
// operations that return text and are released by whoever consumes them.
struct String {
    char* data;
    std::int32_t length;
    std::int32_t temporary;  // 1: released by string_release after use
};

String* string_temp(const char* bytes, std::int32_t length);  // a new temporary string
void string_release(String* s);  // frees a temporary string; leaves others alone

// The 25 overridable console operations. A null slot means the console version runs.
struct ConsoleHooks {
    String* (*key_string)();
    std::int32_t (*key_wait)();
    std::int32_t (*key_pending)();
    void (*clear)(std::int32_t kind);
    std::uint32_t (*set_colours)(std::uint32_t fg, std::uint32_t bg, std::uint32_t which);
    std::int32_t (*move_cursor)(std::int32_t row, std::int32_t column, std::int32_t cursor);
    std::int32_t (*set_text_size)(std::int32_t columns, std::int32_t rows);
    std::int32_t (*get_column)();
    std::int32_t (*get_row)();
    void (*get_position)(std::int32_t* column, std::int32_t* row);
    void (*get_size)(std::int32_t* columns, std::int32_t* rows);
    std::int32_t (*print_text)(const char* text, std::int32_t length, std::int32_t mode);
    std::int32_t (*print_wide_text)(const std::uint16_t* text, std::int32_t length,
                                    std::int32_t mode);
    char* (*read_line)(char* buffer, std::int32_t length);
    std::int32_t (*key_is_down)(std::int32_t scancode);
    std::int32_t (*get_mouse)(std::int32_t* x, std::int32_t* y, std::int32_t* wheel,
                              std::int32_t* buttons, std::int32_t* clip);
    std::int32_t (*set_mouse)(std::int32_t x, std::int32_t y, std::int32_t cursor,
                              std::int32_t clip);
    std::int32_t (*port_in)(std::int32_t port);
    std::int32_t (*port_out)(std::int32_t port, std::int32_t value);
    void (*view_changed)();
    std::int32_t (*line_input)(String* prompt, String* destination, std::int32_t size,
                               std::int32_t assign, std::int32_t question, std::int32_t newline);
    std::int32_t (*line_input_wide)(String* prompt, std::uint16_t* destination, std::int32_t size,
                                    std::int32_t question, std::int32_t newline);
    std::int32_t (*read_cell)(std::int32_t column, std::int32_t row, std::int32_t what);
    void (*sleep)(std::int32_t ms);
    std::uint32_t (*spare_query)();
};
inline constexpr int CONSOLE_HOOK_COUNT = 25;
static_assert(sizeof(ConsoleHooks) == CONSOLE_HOOK_COUNT * sizeof(void (*)()));

inline constexpr int CONTEXT_SLOT_COUNT = 5;

// The runtime's global record. A program may put its own routines into `hooks`; opening a
// graphics mode replaces all 25 slots with the graphics versions, closing it empties them.
struct RuntimeContext {
    std::int32_t argc;
    char** argv;
    String empty_string;
    ConsoleHooks hooks;
    void* context_slots[CONTEXT_SLOT_COUNT];
};

RuntimeContext& runtime_context();
// What a program's main runs first: starts the runtime once per process (shut down by an
// exit handler) and records the arguments.
void runtime_start(std::int32_t argc, char** argv);
[[noreturn]] void program_end(std::int32_t status);
std::int32_t error_set(std::int32_t code);
std::int32_t error_get();

// ---------------------------------------------------------------------------------------
// Public console operations: each dispatches through its ConsoleHooks slot when set,
// otherwise the console version runs.
// ---------------------------------------------------------------------------------------

String* key_string();
std::int32_t key_wait();
std::int32_t key_pending();
std::int32_t key_is_down(std::int32_t scancode);
void clear_screen(std::int32_t kind = static_cast<std::int32_t>(0xFFFF0000u));
std::int32_t locate(std::int32_t row, std::int32_t column, std::int32_t cursor);
std::int32_t set_text_size(std::int32_t columns, std::int32_t rows);
std::int32_t text_column();
void text_position(std::int32_t* column, std::int32_t* row);
void text_size(std::int32_t* columns, std::int32_t* rows);
std::int32_t print_text(const char* text, std::int32_t length, std::int32_t mode);
std::int32_t print_wide_text(const std::uint16_t* text, std::int32_t length, std::int32_t mode);
void sleep_ms(std::int32_t ms);

std::int32_t set_text_view(std::int32_t top, std::int32_t bottom, std::int32_t home);

// ---------------------------------------------------------------------------------------
// Graphics core: screen mode
// ---------------------------------------------------------------------------------------

struct PaletteDesc {
    std::int32_t count;       // 2, 16, 64 or 256
    const std::uint8_t* rgb;  // count triplets R, G, B
};

struct FontDesc {
    std::int32_t glyph_width;
    std::int32_t glyph_height;
    const std::uint8_t* glyphs;  // 256 glyphs, one byte per row, bit 0 leftmost
};

struct TextCell {
    std::uint16_t character;
    std::uint32_t foreground;
    std::uint32_t background;
};

struct DisplayDriver;
struct Semaphore;

// ScreenMode.flags
inline constexpr std::uint32_t SM_LOCKED = 0x1;
inline constexpr std::uint32_t SM_AUTO_LOCKED = 0x2;
inline constexpr std::uint32_t SM_WRAP_PENDING = 0x4;
inline constexpr std::uint32_t SM_BLEND = 0x8;
inline constexpr std::uint32_t SM_MMX = 0x1000000;
inline constexpr std::uint32_t SM_OPENGL = 0x20000000;

struct ScreenMode {
    std::uint32_t id;
    std::int32_t mode_number;
    std::uint8_t** pages;
    std::int32_t page_count;
    std::int32_t visible_page;
    std::uint8_t* visible_buffer;
    std::int32_t width;
    std::int32_t height;
    std::int32_t depth;
    std::int32_t bytes_per_pixel;
    std::int32_t pitch;
    std::uint32_t* master_palette;
    std::uint32_t* palette;
    std::uint8_t* attribute_map;
    std::uint8_t* dirty;
    const DisplayDriver* driver;
    std::uint32_t colour_mask;
    const PaletteDesc* palette_desc;
    std::int32_t line_repeat;
    std::int32_t cursor_col;
    std::int32_t cursor_row;
    const FontDesc* font;
    std::int32_t text_cols;
    std::int32_t text_rows;
    std::uint8_t* key_down;
    std::int32_t refresh_rate;
    TextCell** text_cells;
    std::uint8_t* events;
    std::int32_t event_head;
    std::int32_t event_tail;
    Semaphore* event_lock;
    std::uint32_t flags;
};

// Mode request flags
inline constexpr std::int32_t SCREEN_FULLSCREEN = 0x01;
inline constexpr std::int32_t SCREEN_OPENGL = 0x02;
inline constexpr std::int32_t SCREEN_FIXED = 0x04;
inline constexpr std::int32_t SCREEN_BORDERLESS = 0x08;
inline constexpr std::int32_t SCREEN_LAYERED = 0x10;
inline constexpr std::int32_t SCREEN_TOPMOST = 0x20;
inline constexpr std::int32_t SCREEN_BLEND = 0x40;
inline constexpr std::int32_t SCREEN_STENCIL = 0x10000;
inline constexpr std::int32_t SCREEN_ACCUM = 0x20000;
inline constexpr std::int32_t SCREEN_MULTISAMPLE = 0x40000;
inline constexpr std::int32_t SCREEN_HEADLESS = -1;
inline constexpr std::int32_t SCREEN_SHUTDOWN = static_cast<std::int32_t>(0x80000000u);

// The open mode, null while none is open. Only the mode set writes it; every drawing call
// reads it, so the read is inline.
extern ScreenMode* current_screen_mode;
inline ScreenMode* screen_mode() {
    return current_screen_mode;
}
std::int32_t screen_open_numbered(std::int32_t mode, std::int32_t depth, std::int32_t pages,
                                  std::int32_t flags, std::int32_t refresh);
std::int32_t screen_open_sized(std::int32_t width, std::int32_t height, std::int32_t depth,
                               std::int32_t pages, std::int32_t flags, std::int32_t refresh);
void screen_set_title(const char* text);
const char* screen_title();                     // null until a title is set
void screen_set_driver_name(const char* name);  // overrides ZAVEV; null clears
const char* screen_driver_name();  // the open mode's driver ("X11", "GDI", "Null"…), else null

// ---------------------------------------------------------------------------------------
// Drawing: the view, palette and colour, lock and clear, primitives
// ---------------------------------------------------------------------------------------

void set_view(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              std::uint32_t fill, std::uint32_t border, std::uint32_t view_flags);

void palette_set(std::int32_t index, std::int32_t colour, std::int32_t green, std::int32_t blue);
void palette_set_all(const std::int32_t* values);
std::uint32_t colour_set(std::uint32_t fg, std::uint32_t bg, std::uint32_t which);
std::int32_t port_read(std::int32_t port);
std::int32_t port_write(std::int32_t port, std::int32_t value);

void screen_lock();
void screen_unlock(std::int32_t first_line, std::int32_t last_line);
void screen_clear(std::int32_t kind);
std::int32_t read_screen_cell(std::int32_t column, std::int32_t row, std::int32_t what);
std::uint8_t* screen_pointer();
// The visible page and its palette as a BMP file: 8 bits with a colour table for palette
// depths, else 32 bits. 0 on success; 1 without a mode or when the file cannot be written.
std::int32_t screen_save_bmp(const char* path);
std::int32_t gfx_get_mouse(std::int32_t* x, std::int32_t* y, std::int32_t* wheel,
                           std::int32_t* buttons, std::int32_t* clip);
std::int32_t gfx_set_mouse(std::int32_t x, std::int32_t y, std::int32_t cursor, std::int32_t clip);

// Lines and boxes: shape 0 a line, 2 a filled box, any other an outlined box.
void draw_line(const void* target, float x1, float y1, float x2, float y2, std::uint32_t colour,
               std::int32_t shape, std::uint32_t style, std::int32_t flags);

// Ellipses, circles and arcs. Start 0 with the end ELLIPSE_WHOLE_END (the float nearest
// 6.283186, one step above the float nearest 2π) draws the whole ellipse; fill works only
// there. Negative angles add radius lines. flags: bits 0-2 coordinate kind (4 absolute,
// 5 relative to the last point), bit 31 no colour given (use the foreground).
inline constexpr float ELLIPSE_WHOLE_END = 6.2831859588623046875f;
void draw_ellipse(const void* target, float x, float y, float radius, std::uint32_t colour,
                  float aspect = 0.0f, float start = 0.0f, float end = ELLIPSE_WHOLE_END,
                  std::int32_t fill = 0, std::int32_t flags = 4);

// ---------------------------------------------------------------------------------------
// Input: key codes and the event ring
// ---------------------------------------------------------------------------------------

inline constexpr std::int32_t KEY_CLOSE_WINDOW = 0x6BFF;
inline constexpr std::int32_t EVENT_RING_SLOTS = 128;  // holds at most 127 events

// ScreenEvent.kind
inline constexpr std::int32_t EV_KEY_DOWN = 1;
inline constexpr std::int32_t EV_KEY_UP = 2;
inline constexpr std::int32_t EV_KEY_AUTOREPEAT = 3;
inline constexpr std::int32_t EV_POINTER_MOVE = 4;
inline constexpr std::int32_t EV_BUTTON_DOWN = 5;
inline constexpr std::int32_t EV_BUTTON_UP = 6;
inline constexpr std::int32_t EV_BUTTON_DOUBLE = 7;
inline constexpr std::int32_t EV_WHEEL = 8;
inline constexpr std::int32_t EV_POINTER_ENTER = 9;
inline constexpr std::int32_t EV_POINTER_LEAVE = 10;
inline constexpr std::int32_t EV_FOCUS_IN = 11;
inline constexpr std::int32_t EV_FOCUS_OUT = 12;
inline constexpr std::int32_t EV_CLOSE_REQUEST = 13;

struct ScreenEvent {
    std::int32_t kind;
    std::int32_t values[4];
};
static_assert(sizeof(ScreenEvent) == 20);

// The event ring of ScreenMode (events, event_head, event_tail) is guarded by event_lock, a
// semaphore of count 1 that the window's thread takes to post: a program that reads the
// ring holds it meanwhile. Both do nothing for null.
void semaphore_wait(Semaphore* holder);
void semaphore_release(Semaphore* holder);

// ---------------------------------------------------------------------------------------
// Timer and sleeps
// ---------------------------------------------------------------------------------------

double timer_seconds();
std::int32_t sleep_ex(std::int32_t ms, std::int32_t kind);

// ---------------------------------------------------------------------------------------
// For programs: error messages, events, frame pacing and named values (docs/api.md)
// ---------------------------------------------------------------------------------------

// The message of the last recorded error ("DISPLAY is not set", "unsupported depth 7",
// "unknown driver 'x' (available: X11, null); ..."), or "" after a success. The text stays
// valid on the calling thread until its next error_text() call.
const char* error_text();

// Takes the oldest event of the open screen's event ring into *event: 1 when one was taken,
// 0 when the ring is empty, no screen is open or event is null. The ring keeps the last 127
// events; a window posts key, pointer, button, wheel, focus and close events into it as they
// happen (the null driver posts none).
std::int32_t event_next(ScreenEvent* event);

// Waits for the display's next frame as the driver knows it, for pacing a drawing loop: the
// X11 and GDI drivers sleep one frame period (1000 / refresh ms, 16 ms when the refresh rate
// is unknown), the null driver returns at once. Call it outside screen_lock/screen_unlock:
// 0 after the wait, 1 without an open screen or while the program holds the lock.
std::int32_t screen_wait_vsync();

// 1 when the open mode's display went away under it (the window system's connection broke):
// nothing is shown any more and a close request was posted; 0 otherwise.
std::int32_t screen_display_lost();

// ScreenEvent values[0-3] per kind: keys (scancode, character); EV_POINTER_MOVE (x, y, dx, dy);
// buttons (MOUSE_*); EV_WHEEL (the new wheel count). gfx_get_mouse reads the same state as a
// poll: it returns 0 and fills x, y, wheel, buttons (MOUSE_* bits) while the pointer is in
// the window, else 1 with every output -1.
inline constexpr std::int32_t MOUSE_LEFT = 1;
inline constexpr std::int32_t MOUSE_RIGHT = 2;
inline constexpr std::int32_t MOUSE_MIDDLE = 4;

// draw_line: the shape, the style and the flags.
inline constexpr std::int32_t LINE_SEGMENT = 0;            // a line from point 1 to point 2
inline constexpr std::int32_t LINE_BOX = 1;                // the outline of the box they span
inline constexpr std::int32_t LINE_BOX_FILLED = 2;         // the box filled (the style is ignored)
inline constexpr std::uint32_t LINE_STYLE_SOLID = 0xFFFF;  // on/off per pixel, bit 15 first
inline constexpr std::uint32_t LINE_STYLE_DASHED = 0xF0F0;
inline constexpr std::uint32_t LINE_STYLE_DOTTED = 0xAAAA;
inline constexpr std::int32_t COORD_ABSOLUTE = 0;         // both points as given
inline constexpr std::int32_t COORD_SECOND_RELATIVE = 1;  // point 2 is an offset from point 1
inline constexpr std::int32_t COORD_FROM_LAST = 2;        // point 1 is from the last point
inline constexpr std::int32_t COORD_BOTH_RELATIVE = 3;    // both of the above
// Either primitive with DRAW_FOREGROUND added to its flags ignores the colour argument.
inline constexpr std::int32_t DRAW_FOREGROUND = static_cast<std::int32_t>(0x80000000u);

// draw_ellipse: flags (absolute centre, or an offset from the last point) and fill.
inline constexpr std::int32_t ELLIPSE_ABSOLUTE = 4;
inline constexpr std::int32_t ELLIPSE_FROM_LAST = 5;
inline constexpr std::int32_t ELLIPSE_OUTLINE = 0;
inline constexpr std::int32_t ELLIPSE_FILLED = 1;

// set_view: the flags, and VIEW_NONE in all four corners to go back to the whole screen.
// Without VIEW_ABSOLUTE the primitives' coordinates count from the view's top left corner.
inline constexpr std::uint32_t VIEW_ABSOLUTE = 0x1;
inline constexpr std::uint32_t VIEW_NO_BORDER = 0x40000000;
inline constexpr std::uint32_t VIEW_NO_FILL = 0x80000000;
inline constexpr std::int32_t VIEW_NONE = -32768;

// colour_set's third argument: which of the two colours to leave as they are.
inline constexpr std::uint32_t COLOUR_SET_BOTH = 0;
inline constexpr std::uint32_t COLOUR_KEEP_FOREGROUND = 1;
inline constexpr std::uint32_t COLOUR_KEEP_BACKGROUND = 2;

// clear_screen kinds, each in the background colour: CLEAR_AUTO (the default) clears the view
// when one is set, else the text view, which is the whole page unless narrowed.
inline constexpr std::int32_t CLEAR_PAGE = 0;       // the work page and its text cells
inline constexpr std::int32_t CLEAR_VIEW = 1;       // the graphics view only
inline constexpr std::int32_t CLEAR_TEXT_VIEW = 2;  // the rows of the text view
inline constexpr std::int32_t CLEAR_AUTO = static_cast<std::int32_t>(0xFFFF0000u);

// Scancodes for key_is_down and key events (PC set 1).
inline constexpr std::int32_t SCANCODE_ESCAPE = 1;
inline constexpr std::int32_t SCANCODE_1 = 2;  // 2-11: the digits 1-9, 0
inline constexpr std::int32_t SCANCODE_0 = 11;
inline constexpr std::int32_t SCANCODE_BACKSPACE = 14;
inline constexpr std::int32_t SCANCODE_TAB = 15;
inline constexpr std::int32_t SCANCODE_Q = 16;
inline constexpr std::int32_t SCANCODE_W = 17;
inline constexpr std::int32_t SCANCODE_E = 18;
inline constexpr std::int32_t SCANCODE_R = 19;
inline constexpr std::int32_t SCANCODE_T = 20;
inline constexpr std::int32_t SCANCODE_Y = 21;
inline constexpr std::int32_t SCANCODE_U = 22;
inline constexpr std::int32_t SCANCODE_I = 23;
inline constexpr std::int32_t SCANCODE_O = 24;
inline constexpr std::int32_t SCANCODE_P = 25;
inline constexpr std::int32_t SCANCODE_ENTER = 28;
inline constexpr std::int32_t SCANCODE_CTRL = 29;
inline constexpr std::int32_t SCANCODE_A = 30;
inline constexpr std::int32_t SCANCODE_S = 31;
inline constexpr std::int32_t SCANCODE_D = 32;
inline constexpr std::int32_t SCANCODE_F = 33;
inline constexpr std::int32_t SCANCODE_G = 34;
inline constexpr std::int32_t SCANCODE_H = 35;
inline constexpr std::int32_t SCANCODE_J = 36;
inline constexpr std::int32_t SCANCODE_K = 37;
inline constexpr std::int32_t SCANCODE_L = 38;
inline constexpr std::int32_t SCANCODE_LEFT_SHIFT = 42;
inline constexpr std::int32_t SCANCODE_Z = 44;
inline constexpr std::int32_t SCANCODE_X = 45;
inline constexpr std::int32_t SCANCODE_C = 46;
inline constexpr std::int32_t SCANCODE_V = 47;
inline constexpr std::int32_t SCANCODE_B = 48;
inline constexpr std::int32_t SCANCODE_N = 49;
inline constexpr std::int32_t SCANCODE_M = 50;
inline constexpr std::int32_t SCANCODE_RIGHT_SHIFT = 54;
inline constexpr std::int32_t SCANCODE_ALT = 56;
inline constexpr std::int32_t SCANCODE_SPACE = 57;
inline constexpr std::int32_t SCANCODE_F1 = 59;  // 59-68: F1-F10
inline constexpr std::int32_t SCANCODE_F10 = 68;
inline constexpr std::int32_t SCANCODE_HOME = 71;
inline constexpr std::int32_t SCANCODE_UP = 72;
inline constexpr std::int32_t SCANCODE_PAGE_UP = 73;
inline constexpr std::int32_t SCANCODE_LEFT = 75;
inline constexpr std::int32_t SCANCODE_RIGHT = 77;
inline constexpr std::int32_t SCANCODE_END = 79;
inline constexpr std::int32_t SCANCODE_DOWN = 80;
inline constexpr std::int32_t SCANCODE_PAGE_DOWN = 81;
inline constexpr std::int32_t SCANCODE_INSERT = 82;
inline constexpr std::int32_t SCANCODE_DELETE = 83;
inline constexpr std::int32_t SCANCODE_F11 = 87;
inline constexpr std::int32_t SCANCODE_F12 = 88;

// Key codes from key_fetch and key_wait: a character 1-255, or an extended code
// scancode × 256 + 255 for keys without one.
inline constexpr std::int32_t KEY_BACKSPACE = 8;
inline constexpr std::int32_t KEY_TAB = 9;
inline constexpr std::int32_t KEY_ENTER = 13;
inline constexpr std::int32_t KEY_ESCAPE = 27;
inline constexpr std::int32_t KEY_UP = 0x48FF;
inline constexpr std::int32_t KEY_LEFT = 0x4BFF;
inline constexpr std::int32_t KEY_RIGHT = 0x4DFF;
inline constexpr std::int32_t KEY_DOWN = 0x50FF;
inline constexpr std::int32_t KEY_F1 = 0x3BFF;  // F1-F10: 0x3BFF-0x44FF

}  // namespace zn

// ---------------------------------------------------------------------------------------
// OpenGL modes
// ---------------------------------------------------------------------------------------
// A mode opened with SCREEN_OPENGL gets a window with an OpenGL context current on the
// thread that opened it (driver "OpenGL"). The program renders with OpenGL, shows each frame
// with screen_flip and keeps the window, KeyQueue and the key-down table alive by calling
// screen_poll_events about once per frame: no driver thread runs for such a mode.

namespace zn {

// Bit counts asked of the pixel format; 0 asks nothing and is filled at each open (colour
// from the mode's depth, 8/8/8/8 or 5/5/5/0 channels, depth 16, stencil 8 with
// SCREEN_STENCIL, a 32-bit accumulation buffer with SCREEN_ACCUM, 4 samples with
// SCREEN_MULTISAMPLE, lowered to 2 and then none where the platform refuses them). Filled
// values stay for later opens until gl_set_format is called again.
struct GLFormatRequest {
    std::int32_t colour_bits;
    std::int32_t red_bits;
    std::int32_t green_bits;
    std::int32_t blue_bits;
    std::int32_t alpha_bits;
    std::int32_t depth_bits;
    std::int32_t stencil_bits;
    std::int32_t accum_bits;
    std::int32_t accum_red_bits;
    std::int32_t accum_green_bits;
    std::int32_t accum_blue_bits;
    std::int32_t accum_alpha_bits;
    std::int32_t samples;
};

// What the open OpenGL mode's context has.
struct GLFormat {
    std::int32_t colour_bits;  // red + green + blue + alpha
    std::int32_t red_bits;
    std::int32_t green_bits;
    std::int32_t blue_bits;
    std::int32_t alpha_bits;
    std::int32_t depth_bits;
    std::int32_t stencil_bits;
    std::int32_t samples;  // 0: no multisampling
};

// The request for the next OpenGL mode opened; null puts every field back to 0. Returns 0.
std::int32_t gl_set_format(const GLFormatRequest* request);
// The request as it stands (after an open: with the defaults that open filled in).
GLFormatRequest gl_format();
// The format of the open OpenGL mode's context: 0, or 1 when no OpenGL mode is open.
std::int32_t gl_get_format(GLFormat* out);

// Shows the frame rendered since the last flip: 0, or 1 when the open mode presents by
// itself (every mode but an OpenGL one) or none is open.
std::int32_t screen_flip();
// Takes the window's pending events (keys, mouse, focus, close) and refreshes the key-down
// table; does nothing where a driver thread does it.
void screen_poll_events();

}  // namespace zn
