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
                               std::int32_t assign, std::int32_t question,
                               std::int32_t newline);
    std::int32_t (*line_input_wide)(String* prompt, std::uint16_t* destination,
                                    std::int32_t size, std::int32_t question,
                                    std::int32_t newline);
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
inline ScreenMode* screen_mode() { return current_screen_mode; }
std::int32_t screen_open_numbered(std::int32_t mode, std::int32_t depth, std::int32_t pages,
                                  std::int32_t flags, std::int32_t refresh);
std::int32_t screen_open_sized(std::int32_t width, std::int32_t height, std::int32_t depth,
                               std::int32_t pages, std::int32_t flags, std::int32_t refresh);
void screen_set_title(const char* text);
const char* screen_title();                 // null until a title is set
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
std::int32_t gfx_set_mouse(std::int32_t x, std::int32_t y, std::int32_t cursor,
                           std::int32_t clip);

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

}  // namespace zn
