// The "Terminal" display driver on POSIX: the presenting thread gathers the dirty lines and,
// at most 30 times a second, converts them, scales the page to the terminal, encodes the
// changed cells and writes them in one go; keys come from the terminal in raw mode.
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "gfx/drivers/common/dirty_span.h"
#include "gfx/drivers/common/driver_thread.h"
#include "gfx/drivers/common/pointer_state.h"
#include "gfx/drivers/converters.h"
#include "gfx/drivers/display_driver.h"
#include "gfx/drivers/terminal/cell_encoder.h"
#include "gfx/drivers/terminal/terminal_driver.h"
#include "input/console_platform.h"
#include "input/key_queue.h"
#include "input/terminal_tty.h"
#include "input/translate_key.h"
#include "runtime/os.h"

namespace zn::terminal {

namespace {

// Alternate screen, cursor hidden, no auto-wrap (a cell in the last column must not scroll);
// and each of those undone, colours reset, a frame cut short by a signal ended.
constexpr char ENTER_SCREEN[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m";
constexpr char LEAVE_SCREEN[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char BEGIN_FRAME[] = "\x1b[?2026h";
constexpr char END_FRAME[] = "\x1b[?2026l";

struct TerminalDisplay {
    Converter converter;
    std::vector<std::uint32_t> image;  // the page in 0x00RRGGBB, one line per display line
    std::vector<std::uint8_t> dirty;   // framebuffer lines changed since the last conversion
    CellColours colours;
    CellFit fit;
    AreaFilter filter;
    std::vector<std::uint32_t> picture;
    std::vector<Cell> cells;
    CellScreen screen;
    std::string out;  // the encoded frame, written outside the display lock
    bool out_ready;
    bool frame_pending;
    std::uint32_t last_frame_ms;
    std::uint32_t last_repaint_ms;  // the last frame that wrote every cell
    std::int32_t enter_count;
    struct sigaction previous_winch;
    bool winch_installed;
};

TerminalDisplay g_display{};
WindowCore g_core;
DisplayLock g_lock;
DriverThread g_thread;
std::atomic<int> g_resized{0};  // set by the SIGWINCH handler (lock-free, so safe there)

void on_resize(int) {
    g_resized = 1;
}

// The terminal's size in cells and a half cell's width over its height (1 when unknown).
bool terminal_size(std::int32_t* cols, std::int32_t* rows, double* aspect) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
        return false;
    }
    *cols = ws.ws_col;
    *rows = ws.ws_row;
    *aspect = 1.0;
    if (ws.ws_xpixel != 0 && ws.ws_ypixel != 0) {
        const double a = (static_cast<double>(ws.ws_xpixel) / ws.ws_col) /
                         (static_cast<double>(ws.ws_ypixel) / ws.ws_row / 2.0);
        if (a > 0.5 && a < 2.0)
            *aspect = a;
    }
    return true;
}

void refit(TerminalDisplay& t) {
    std::int32_t cols = 0, rows = 0;
    double aspect = 1.0;
    if (!terminal_size(&cols, &rows, &aspect))
        return;  // keeps the last fit
    const std::int32_t w = g_core.request.width, h = g_core.request.height;
    t.fit = cell_fit(w, h, cols, rows, aspect);
    area_filter_build(t.filter, w, h, t.fit.width, t.fit.height);
    t.picture.assign(static_cast<std::size_t>(t.fit.width) * static_cast<std::size_t>(t.fit.height),
                     0);
    t.screen.known = false;
}

void key_arrived(const TerminalKey& key) {
    if (key.character == 0 && key.scancode == 0)
        return;  // a sequence naming no key
    const std::int32_t code = translate_key(key.character, key.scancode, key.vk, key.state);
    // Nothing else closes a program in a terminal: Alt+F4 asks it to.
    if (code == KEY_CLOSE_WINDOW) {
        post_close_request();
        return;
    }
    const bool alt_only = (key.state & KS_ALT) != 0 && (key.state & KS_CTRL) == 0;
    // As in a window: characters typed with Alt alone are never queued.
    if (code > 255 || (code >= 0 && !alt_only))
        key_post(code);
    post_event(EV_KEY_DOWN, vk_to_scancode(key.vk), code >= 0 && code <= 255 ? code : 0);
    // Presses only: the key counts as held for a moment, as on the console.
    console_note_press(key.scancode, key.state);
}

bool hook_open() {
    TerminalDisplay& t = g_display;
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return false;
    t.converter = select_converter(32, 0);
    if (t.converter == nullptr)
        return false;
    std::int32_t cols = 0, rows = 0;
    double aspect = 1.0;
    if (!terminal_size(&cols, &rows, &aspect))
        return false;
    t.image.assign(static_cast<std::size_t>(g_core.request.width) *
                       static_cast<std::size_t>(g_core.request.height),
                   0);
    t.dirty.assign(static_cast<std::size_t>(dirty_line_count(*mode)), 1);
    t.colours = cell_colours_from(std::getenv("COLORTERM"));
    g_resized = 0;
    struct sigaction action {};
    action.sa_handler = on_resize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    t.winch_installed = sigaction(SIGWINCH, &action, &t.previous_winch) == 0;
    refit(t);
    tty_input_begin();
    tty_screen_take(ENTER_SCREEN, LEAVE_SCREEN);
    t.enter_count = tty_screen_enter_count();
    t.frame_pending = true;
    t.last_frame_ms = os::tick_count() - FRAME_INTERVAL_MS;
    t.last_repaint_ms = os::tick_count();
    dirty_mark_all();
    return true;
}

void hook_close() {
    TerminalDisplay& t = g_display;
    tty_screen_release();
    if (t.winch_installed)
        sigaction(SIGWINCH, &t.previous_winch, nullptr);
    t = TerminalDisplay{};
}

// The frame as it now is, encoded for hook_unlocked to write.
void encode_frame(TerminalDisplay& t) {
    if (g_resized != 0) {
        g_resized = 0;
        refit(t);
    }
    if (t.enter_count != tty_screen_enter_count()) {
        // Back from a stop: the screen was given back meanwhile.
        t.enter_count = tty_screen_enter_count();
        t.screen.known = false;
    }
    area_filter_run(t.filter, t.image.data(), g_core.request.width, t.picture.data());
    cells_from_picture(t.fit, t.picture.data(), t.colours, t.cells);
    // Synchronised output: a terminal that knows the mode shows the frame once it is all
    // there, instead of a half-updated picture; others ignore it.
    t.out.assign(BEGIN_FRAME);
    cell_encode(t.screen, t.cells, t.fit.cols, t.fit.rows, t.colours, t.out);
    if (t.out.size() == sizeof BEGIN_FRAME - 1)
        return;  // nothing changed
    t.out += END_FRAME;
    t.out_ready = true;
}

// A slow terminal (a remote one) holds up only this thread, never the program's drawing.
void hook_unlocked() {
    TerminalDisplay& t = g_display;
    if (!t.out_ready)
        return;
    t.out_ready = false;
    if (tty_screen_write(t.out.data(), t.out.size()))
        return;
    // The terminal has gone (hung up, closed): nothing more is shown, and the program is
    // asked to close, as when a window's display goes away.
    std::lock_guard<DisplayLock> hold(g_lock);
    if (g_core.lost.exchange(1) == 0)
        post_close_request();
}

// Passes come every 10 ms and the program may draw faster still: changed lines are gathered
// and converted only for a frame that is written.
void hook_present(ScreenMode& mode) {
    TerminalDisplay& t = g_display;
    std::uint32_t palette[256];
    if (g_core.palette.take(palette) && mode.bytes_per_pixel == 1)
        dirty_mark_all();
    std::int32_t y0 = 0, y1 = 0;
    if (dirty_span(mode, &y0, &y1)) {
        for (std::int32_t y = y0; y <= y1; ++y)
            t.dirty[y] |= mode.dirty[y];
        t.frame_pending = true;
    }
    if (g_resized != 0 || t.enter_count != tty_screen_enter_count())
        t.frame_pending = true;
    const std::uint32_t now = os::tick_count();
    if (now - t.last_repaint_ms >= REPAINT_MS) {
        // Whatever else reached the terminal (the program's own messages on stderr, which
        // may even scroll it) is painted over.
        t.last_repaint_ms = now;
        t.screen.known = false;
        t.frame_pending = true;
    }
    if (!t.frame_pending || now - t.last_frame_ms < FRAME_INTERVAL_MS)
        return;
    t.frame_pending = false;
    t.last_frame_ms = now;
    // The converter reads DirtyLines, which the pass clears after this anyway.
    std::memcpy(mode.dirty, t.dirty.data(), t.dirty.size());
    t.converter(reinterpret_cast<std::uint8_t*>(t.image.data()), g_core.request.width * 4);
    std::memset(t.dirty.data(), 0, t.dirty.size());
    encode_frame(t);
}

// A key is down for a moment after its press; when that ends it is released, with the
// event a window would post.
void hook_sync_keys() {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || mode->key_down == nullptr)
        return;
    for (std::int32_t s = 0; s < 128; ++s) {
        const std::uint8_t down = console_recently_pressed(s) ? 1 : 0;
        if (mode->key_down[s] != 0 && down == 0)
            post_event(EV_KEY_UP, s, 0);
        mode->key_down[s] = down;
    }
}

void hook_pump() {
    tty_read_keys(key_arrived, 0);
}

constexpr DriverHooks HOOKS = {
    .open = hook_open,
    .close = hook_close,
    .present = hook_present,
    .sync_keys = hook_sync_keys,
    .pump = hook_pump,
    .idle = nullptr,
    .unlocked = hook_unlocked,
};

// A terminal that can show cells: stdout is one, and not a dumb one.
bool usable_terminal() {
    if (!isatty(STDOUT_FILENO))
        return false;
    const char* term = std::getenv("TERM");
    return term != nullptr && term[0] != 0 && std::strcmp(term, "dumb") != 0;
}

std::int32_t terminal_init(const char* title, std::int32_t width, std::int32_t height,
                           std::int32_t depth, std::int32_t refresh, std::int32_t flags) {
    if (flags >= 0 && (flags & SCREEN_OPENGL))
        return -1;
    if (g_core.running.load() != 0 || !usable_terminal())
        return -1;
    window_core_reset(
        g_core, make_window_request(title, width, height, std::max(depth, 8), refresh, flags));
    return g_thread.start(g_core, g_lock, HOOKS) ? 0 : -1;
}

void terminal_exit() {
    if (g_core.running.load() == 0)
        return;
    g_thread.stop(g_core, g_lock);
}

void terminal_lock() {
    g_lock.lock();
}
void terminal_unlock() {
    g_lock.unlock();
}

void terminal_set_palette(std::int32_t index, std::int32_t red, std::int32_t green,
                          std::int32_t blue) {
    g_core.palette.store(index, red, green, blue);
}

}  // namespace

const DisplayDriver terminal_driver = {
    .name = "Terminal",
    .init = terminal_init,
    .exit = terminal_exit,
    .lock = terminal_lock,
    .unlock = terminal_unlock,
    .set_palette = terminal_set_palette,
    .wait_vsync = window_wait_vsync,
    .get_mouse = nullptr,
    .set_mouse = nullptr,
    .set_window_title = nullptr,
    .set_window_pos = nullptr,
    .fetch_modes = nullptr,
    .flip = nullptr,
    .poll_events = nullptr,
};

}  // namespace zn::terminal
