// ScreenMode and the mode set: opening, replacing and closing a graphics mode, the
// numbered mode table, the driver search, the window title and the close-at-exit handler.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gfx/core/builtin.h"
#include "gfx/core/dirty.h"
#include "gfx/core/graphics_hooks.h"
#include "gfx/drivers/display_driver.h"
#include "gfx/core/draw_context.h"
#include "gfx/core/lock.h"
#include "gfx/core/mode_set.h"
#include "gfx/core/pixel_routines.h"
#include "gfx/core/text_cells.h"
#include "runtime/console.h"
#include "runtime/error_text.h"
#include "runtime/os.h"
#include "runtime/semaphore.h"
#include "zn/zngfx.h"

namespace zn {

// The open mode; read through screen_mode() everywhere else.
ScreenMode* current_screen_mode = nullptr;

namespace {

// Title length including the terminating zero; the executable-derived title and screen_set_title
// both cut to 127 characters, so the buffer always ends in zero.
constexpr std::int32_t TITLE_SIZE = 128;
constexpr std::int32_t CONVERSION_BLOCK_SIZE = 2048;
constexpr std::int32_t EVENT_RING_BYTES = 2560;

// Goes up once for each mode record allocated, so reopening the same mode number still gives a new
// id; it is never reset.
std::uint32_t g_next_id = 1;
// Cleared by each mode change that gets past the refusal checks, so a loss reported for a previous
// mode does not carry over to the next one.
std::atomic<std::int32_t> g_display_lost{0};  // set from a driver's thread
char g_title_buffer[TITLE_SIZE];
// Null means no title was set, and the next open derives one from the executable path; otherwise
// it points at g_title_buffer.
const char* g_title = nullptr;
// Points into g_driver_name_storage when set; when null, an open falls back to the ZAVEV
// environment setting.
const char* g_driver_name = nullptr;
std::string g_driver_name_storage;
// Allocated with each mode and freed on every close, so conversion_block() returns null while no
// mode is open.
std::uint8_t* g_conversion_block = nullptr;
bool g_exit_handler_registered = false;
std::int32_t g_fail_allocation = 0;  // tests: the nth allocation of an open fails

// Every allocation of an open goes through here so the test counter can fail one of them. With the
// counter at 3, the first two calls allocate, the third returns null and leaves the counter at 0,
// and later calls allocate normally.
void* mode_alloc(std::size_t count, std::size_t size, bool zeroed) {
    if (g_fail_allocation > 0 && --g_fail_allocation == 0)
        return nullptr;
    if (!zeroed)
        return std::malloc(count * size);
    return std::calloc(count, size);
}

// Numbered modes. Text grid columns × rows are the last two values.
struct ModeRow {
    std::uint16_t width, height;
    std::uint8_t depth, line_repeat;
    std::int32_t palette_count, font_height;
    std::uint8_t text_cols, text_rows;
};
// Indexed by mode number; all-zero rows mark numbers that are not modes, and screen_open_numbered
// refuses them by their zero width.
constexpr ModeRow MODE_ROWS[MODE_TABLE_SIZE] = {
    {0, 0, 0, 0, 0, 0, 0, 0},              // 0: closes
    {320, 200, 2, 1, 16, 8, 40, 25},       // 1
    {640, 200, 1, 2, 16, 8, 80, 25},       // 2
    {0, 0, 0, 0, 0, 0, 0, 0},              // 3
    {0, 0, 0, 0, 0, 0, 0, 0},              // 4
    {0, 0, 0, 0, 0, 0, 0, 0},              // 5
    {0, 0, 0, 0, 0, 0, 0, 0},              // 6
    {320, 200, 4, 1, 16, 8, 40, 25},       // 7
    {640, 200, 4, 2, 16, 8, 80, 25},       // 8
    {640, 350, 4, 1, 64, 14, 80, 25},      // 9
    {640, 350, 1, 1, 2, 14, 80, 25},       // 10
    {640, 480, 1, 1, 2, 16, 80, 30},       // 11
    {640, 480, 4, 1, 256, 16, 80, 30},     // 12
    {320, 200, 8, 1, 256, 8, 40, 25},      // 13
    {320, 240, 8, 1, 256, 8, 40, 30},      // 14
    {400, 300, 8, 1, 256, 8, 50, 37},      // 15
    {512, 384, 8, 1, 256, 16, 64, 24},     // 16
    {640, 400, 8, 1, 256, 16, 80, 25},     // 17
    {640, 480, 8, 1, 256, 16, 80, 30},     // 18
    {800, 600, 8, 1, 256, 16, 100, 37},    // 19
    {1024, 768, 8, 1, 256, 16, 128, 48},   // 20
    {1280, 1024, 8, 1, 256, 16, 160, 64},  // 21
};

// Built on the first call because the palette and font pointers come from builtin_palette and
// builtin_font at run time; later calls return the same array.
const ModeSpec* mode_specs() {
    static ModeSpec specs[MODE_TABLE_SIZE];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < MODE_TABLE_SIZE; ++i) {
            const ModeRow& r = MODE_ROWS[i];
            specs[i] = ModeSpec{r.width,
                                r.height,
                                r.depth,
                                r.line_repeat,
                                builtin_palette(r.palette_count),
                                builtin_font(r.font_height),
                                r.text_cols,
                                r.text_rows};
        }
        built = true;
    }
    return specs;
}

// Only A to Z are lowered, so "X11" equals "x11" but bytes above 127 must match exactly. The loop
// stops at the first terminator and the final test needs both strings to end there, so strings of
// different length never match.
bool equals_ignoring_case(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

// Depth after the mode's rules: the table's depth unless a deeper request is allowed,
// raised for OpenGL, 15 → 16 and 24 → 32.
std::int32_t effective_depth(const ModeSpec* info, std::int32_t mode_number, std::int32_t requested,
                             std::int32_t flags) {
    // Only modes above 13 take a requested depth; screen_open_sized passes -1, and there the table
    // depth already is the request. Traced: mode 18 asked for 24 gives 24, then 32; mode 13 asked
    // for 32 stays 8; mode 12 with SCREEN_OPENGL goes from 4 to 16.
    std::int32_t depth = info->depth;
    if (mode_number > 13 && (requested == 8 || requested == 15 || requested == 16 ||
                             requested == 24 || requested == 32)) {
        depth = requested;
    }
    // The bit test is made only on non-negative flags, so a negative value is never read as a set
    // of bits.
    if (flags >= 0 && (flags & SCREEN_OPENGL) && depth < 16)
        depth = 16;
    if (depth == 15)
        depth = 16;
    if (depth == 24)
        depth = 32;
    return depth;
}

// The bits a pixel of that depth can hold: depth 4 gives 0xF, depth 8 gives 0xFF. Depth 32 is
// handled on its own because shifting a 32-bit 1 by 32 is undefined in C++; depths outside 1 to 32
// get all bits.
std::uint32_t mask_for_depth(std::int32_t depth) {
    if (depth == 16)
        return 0xFFFF;
    if (depth == 32)
        return 0xFFFFFFFF;
    if (depth >= 1 && depth < 32)
        return (1u << depth) - 1;
    return 0xFFFFFFFF;
}

// A page must be addressable as one span of i32 pixels and one block of i32 bytes, and all
// pages together must be a size an allocator could give (a request beyond that is refused
// before anything is touched rather than failing halfway).
constexpr std::int32_t MAX_PAGES = 1024;
constexpr std::uint64_t MAX_TOTAL_BYTES = std::uint64_t{4} << 30;

// Worked: 640x480 at depth 32 with 2 pages is 4 bytes per pixel, 1,228,800 bytes a page and
// 2,457,600 in all, inside every limit. The size uses the unrepeated height, matching the pitch ×
// height that allocate_mode_blocks requests.
bool page_size_ok(const ModeSpec* info, std::int32_t depth, std::int32_t pages) {
    const std::uint64_t bpp = static_cast<std::uint64_t>(depth + 7) / 8;
    const std::uint64_t bytes = bpp * info->width * info->height;
    const std::uint64_t total = bytes * static_cast<std::uint64_t>(pages);
    return depth >= 1 && depth <= 32 && info->height != 0 && info->line_repeat != 0 &&
           pages <= MAX_PAGES &&
           bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) &&
           total <= MAX_TOTAL_BYTES && total <= std::numeric_limits<std::size_t>::max() / 2;
}

// Clears every console hook so console calls stop reaching graphics code; done on each close and
// on each failed open.
void zero_hooks() {
    std::memset(static_cast<void*>(&runtime_context().hooks), 0, sizeof(ConsoleHooks));
}

void free_conversion_block() {
    std::free(g_conversion_block);
    g_conversion_block = nullptr;
}

// Closing the open mode: stop the driver first, then free what its thread reads.
void close_open_mode() {
    ScreenMode* mode = current_screen_mode;
    if (mode == nullptr)
        return;
    if (mode->driver != nullptr && mode->driver->exit != nullptr)
        mode->driver->exit();
    release_text_cells(mode);
    // pages is null only when its own allocation failed. Otherwise page_count entries exist, and
    // those not yet allocated are still null from calloc, so this loop also frees a partly filled
    // array.
    if (mode->pages != nullptr) {
        for (std::int32_t i = 0; i < mode->page_count; ++i)
            std::free(mode->pages[i]);
        std::free(mode->pages);
    }
    std::free(mode->palette);
    std::free(mode->master_palette);
    std::free(mode->attribute_map);
    std::free(mode->dirty);
    std::free(mode->key_down);
    std::free(mode->events);
    semaphore_destroy(mode->event_lock);
    std::free(mode);
    current_screen_mode = nullptr;
}

// The pages, side tables, event lock and conversion block of a new mode; false if any
// failed (the caller closes what exists).
bool allocate_mode_blocks(ScreenMode* mode, std::int32_t pages) {
    // pitch is bytes per pixel times width, so a page holds the unrepeated height; line_repeat
    // does not enlarge the buffer.
    const std::size_t page_bytes =
        static_cast<std::size_t>(mode->pitch) * static_cast<std::size_t>(mode->height);
    mode->pages = static_cast<std::uint8_t**>(
        mode_alloc(static_cast<std::size_t>(pages), sizeof(std::uint8_t*), true));
    if (mode->pages == nullptr)
        return false;
    // Recorded before the pages are filled in, so close_open_mode walks the whole array after a
    // partial failure; entries not yet reached are null.
    mode->page_count = pages;
    for (std::int32_t i = 0; i < pages; ++i) {
        mode->pages[i] =
            static_cast<std::uint8_t*>(mode_alloc(page_bytes ? page_bytes : 1, 1, false));
        if (mode->pages[i] == nullptr)
            return false;
    }
    // The first page is the one shown at open.
    mode->visible_buffer = mode->pages[0];
    // The side tables are all requested before any result is checked; a null one is caught by the
    // final test and freed, with the rest, by the caller's close.
    mode->dirty = static_cast<std::uint8_t*>(
        mode_alloc(static_cast<std::size_t>(dirty_line_count(*mode)), 1, true));
    mode->palette = static_cast<std::uint32_t*>(mode_alloc(256, sizeof(std::uint32_t), true));
    mode->master_palette =
        static_cast<std::uint32_t*>(mode_alloc(256, sizeof(std::uint32_t), true));
    mode->attribute_map = static_cast<std::uint8_t*>(mode_alloc(16, 1, true));
    mode->key_down = static_cast<std::uint8_t*>(mode_alloc(128, 1, true));
    mode->events = static_cast<std::uint8_t*>(mode_alloc(EVENT_RING_BYTES, 1, true));
    mode->event_lock = semaphore_create();
    // The conversion block lives outside the mode record, so every close path frees it separately
    // through free_conversion_block.
    g_conversion_block = static_cast<std::uint8_t*>(mode_alloc(CONVERSION_BLOCK_SIZE, 1, true));
    return mode->dirty && mode->palette && mode->master_palette && mode->attribute_map &&
           mode->key_down && mode->events && mode->event_lock && g_conversion_block;
}

// Closing without touching the console, as at process exit; used when an open fails.
void abandon_open() {
    // Uses the same close as a normal replace but skips the console reset, leaving the caller to
    // report the error.
    close_open_mode();
    free_conversion_block();
    zero_hooks();
}

void title_from_executable() {
    // Worked: a path ending in "tools\demo.exe" gives "demo"; "archive.tar.gz" gives "archive.tar"
    // because only the last dot counts, and a name with no dot is kept whole. The path is cut to
    // 127 bytes before the last separator is searched for, so a longer path keeps only what lies
    // in its first 127 bytes.
    std::memset(g_title_buffer, 0, sizeof g_title_buffer);
    std::string path = os::executable_path();
    if (path.size() > TITLE_SIZE - 1)
        path.resize(TITLE_SIZE - 1);
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    std::memcpy(g_title_buffer, name.data(), name.size());
    g_title = g_title_buffer;
}

// "unknown driver 'x' (available: X11, null)" when the list has no driver of that name,
// else empty.
std::string unknown_driver_text(const char* name, const DisplayDriver* const* list) {
    // A match anywhere returns empty at once, so the list of names is complete only when no driver
    // matches. The text always ends with null, which choose_driver takes by name without looking
    // at the list.
    std::string available;
    for (std::int32_t i = 0; list != nullptr && list[i] != nullptr; ++i) {
        if (equals_ignoring_case(list[i]->name, name))
            return {};
        available.append(list[i]->name).append(", ");
    }
    return std::string("unknown driver '")
        .append(name)
        .append("' (available: ")
        .append(available)
        .append("null)");
}

// A name that matches no driver is said once on stderr (per name), since the search then
// quietly takes another driver.
void warn_unknown_driver(const std::string& text) {
    // Only the last warned text is remembered, so an unknown name warns once in a row but warns
    // again after a different unknown name.
    static std::string warned;
    if (text.empty() || text == warned)
        return;
    warned = text;
    std::fprintf(stderr, "zngfx: %s; trying the others\n", text.c_str());
}

// Why no driver opened: each driver's own reason ("DISPLAY is not set"), named when
// several drivers gave one.
struct DriverFailures {
    std::vector<std::pair<const DisplayDriver*, std::string>> reasons;

    void note(const DisplayDriver* driver) {
        // Takes the reason the driver's init left pending; a failure without pending text adds
        // nothing.
        std::string reason = error_take_pending_text();
        if (reason.empty())
            return;
        // A driver tried again, at the second refresh rate or in a later pass, replaces its
        // earlier reason, so each driver appears once with its latest reason.
        for (auto& [known, text] : reasons) {
            if (known == driver) {
                text = std::move(reason);
                return;
            }
        }
        reasons.emplace_back(driver, std::move(reason));
    }

    // A single reason is returned bare; several become "X11: reason; other: reason" in try order;
    // none at all gives a generic message with the asked size, such as "no display driver could
    // open a 640x480x8 screen".
    std::string text(std::int32_t width, std::int32_t height, std::int32_t depth) const {
        if (reasons.size() == 1)
            return reasons[0].second;
        std::string all;
        for (const auto& [driver, reason] : reasons) {
            if (!all.empty())
                all.append("; ");
            all.append(driver->name).append(": ").append(reason);
        }
        if (all.empty()) {
            char size[64];
            std::snprintf(size, sizeof size, "%dx%dx%d", static_cast<int>(width),
                          static_cast<int>(height), static_cast<int>(depth));
            all = std::string("no display driver could open a ") + size + " screen";
        }
        return all;
    }
};

// Passes over the driver list, each driver tried at the asked refresh rate and then at 0.
// Without a name: every driver, then every driver with fullscreen inverted. With one: the
// named driver, every driver, the named one again, then every driver with fullscreen
// inverted. `flags` receives the fullscreen inversions.
const DisplayDriver* choose_driver(const char* name, std::int32_t width, std::int32_t height,
                                   std::int32_t depth, std::int32_t refresh, std::int32_t* flags) {
    // A headless request or the name null returns the null driver at once, without reading the
    // list or calling any init here.
    if (*flags == SCREEN_HEADLESS || (name != nullptr && equals_ignoring_case(name, "null"))) {
        return &null_driver;
    }
    const DisplayDriver* const* list = active_driver_list();
    const bool named = name != nullptr;
    const std::string unknown = named ? unknown_driver_text(name, list) : std::string();
    warn_unknown_driver(unknown);
    DriverFailures failures;
    error_take_pending_text();  // an old reason is not this open's
    // Named: n runs 4, 3, 2, 1; even passes try only the named driver, odd passes every driver,
    // and fullscreen flips after pass 2, so only pass 1 uses the inverted setting. Unnamed: passes
    // 2 and 1 both try every driver and the bit flips after each, so a complete failure leaves
    // flags as given.
    for (std::int32_t n = named ? 4 : 2; n > 0; --n) {
        const bool every_driver = (n & 1) != 0 || !named;
        for (std::int32_t i = 0; list != nullptr && list[i] != nullptr; ++i) {
            const DisplayDriver* driver = list[i];
            if (!every_driver && !equals_ignoring_case(driver->name, name))
                continue;
            // Each driver is tried at the asked rate and then at 0; with refresh 0 it is simply
            // tried twice.
            for (std::int32_t rate : {refresh, 0}) {
                if (driver->init != nullptr &&
                    driver->init(g_title, width, height, depth, rate, *flags) == 0) {
                    error_take_pending_text();  // a failed earlier try is not an error now
                    return driver;
                }
                failures.note(driver);
                // A failed init is undone with exit before the next try, so no driver is left half
                // open.
                if (driver->exit != nullptr)
                    driver->exit();
            }
        }
        if (!named || n == 2)
            *flags ^= SCREEN_FULLSCREEN;
    }
    // The unknown-name text comes first, so the error says why the named driver was not used
    // before listing the others' reasons.
    std::string text = failures.text(width, height, depth);
    if (!unknown.empty())
        text = unknown + "; " + text;
    error_set_text(text.c_str());
    return nullptr;
}

// "640x480x8, 2 pages" for the messages of refused sizes.
std::string size_text(std::int32_t width, std::int32_t height, std::int32_t depth,
                      std::int32_t pages) {
    char text[96];
    std::snprintf(text, sizeof text, "%dx%dx%d", static_cast<int>(width), static_cast<int>(height),
                  static_cast<int>(depth));
    std::string s = text;
    // A single page is left out: 640x480x8 with 1 page gives "640x480x8", with 2 pages "640x480x8,
    // 2 pages".
    if (pages > 1)
        s.append(", ").append(std::to_string(pages)).append(" pages");
    return s;
}

void finish(bool opened, std::int32_t flags) {
    // After a shutdown close the text view is left alone; otherwise it is set with 1 after an open
    // and 0 after a close.
    if (flags != SCREEN_SHUTDOWN)
        set_text_view(0, 0, opened ? 1 : 0);
}

}  // namespace

std::uint8_t* conversion_block() {
    return g_conversion_block;
}

const ModeSpec& mode_table(std::int32_t mode_number) {
    const ModeSpec* specs = mode_specs();
    // Out-of-range numbers get the empty row 0 rather than an error; callers detect it by its zero
    // width.
    if (mode_number < 0 || mode_number >= MODE_TABLE_SIZE)
        return specs[0];
    return specs[mode_number];
}

std::int32_t screen_set_mode(const ModeSpec* info, std::int32_t mode_number, std::int32_t depth,
                             std::int32_t pages, std::int32_t refresh, std::int32_t flags) {
    // At least one page is always made; 0 or a negative count becomes 1.
    if (pages < 1)
        pages = 1;
    // A layered window is made fixed and borderless as well.
    if (flags >= 0 && (flags & SCREEN_LAYERED))
        flags |= SCREEN_FIXED | SCREEN_BORDERLESS;
    // A zero-width description closes just like mode 0, so only a described, non-empty mode opens.
    const bool opening = mode_number != 0 && info != nullptr && info->width != 0;
    std::int32_t final_depth = 0;
    if (opening) {
        // Refused before anything is touched: a request whose pages cannot be addressed.
        final_depth = effective_depth(info, mode_number, depth, flags);
        // Both refusals return before close_open_mode, so an invalid request leaves the previous
        // mode open. shape_ok separates a bad depth, zero height or zero line repeat ("mode ... is
        // not valid") from a size beyond the limits ("size ... too large"); the height shown is
        // the displayed rows.
        if (!page_size_ok(info, final_depth, pages)) {
            const bool shape_ok = final_depth >= 1 && final_depth <= 32 && info->height != 0 &&
                                  info->line_repeat != 0;
            return error_report(
                1, shape_ok ? "size %s too large" : "mode %s is not valid",
                size_text(info->width, info->height * info->line_repeat, final_depth, pages)
                    .c_str());
        }
        if (info->palette_desc == nullptr || info->font == nullptr) {
            return error_report(1, "the mode has no %s",
                                info->font == nullptr ? "font" : "palette");
        }
    }

    // From here the old mode is gone whatever follows: a failed open leaves no mode open.
    close_open_mode();
    free_conversion_block();
    g_display_lost.store(0);

    if (!opening) {
        zero_hooks();
        if (flags != SCREEN_SHUTDOWN) {
            // The console is handed back only on an ordinary close; a shutdown close at process
            // exit leaves it.
            console_reset_80x25();
            text_view_store(-1, -1);
        }
        finish(false, flags);
        return 0;
    }

    // Hooks are installed before the mode exists; each failure below zeroes them again, directly
    // or through abandon_open.
    install_graphics_hooks(runtime_context().hooks);
    auto* mode = static_cast<ScreenMode*>(mode_alloc(1, sizeof(ScreenMode), true));
    if (mode == nullptr) {
        zero_hooks();
        return error_report(1, "out of memory");
    }
    // Published before the blocks are allocated, so abandon_open, through close_open_mode, frees a
    // partly built mode.
    current_screen_mode = mode;
    mode->id = g_next_id++;
    mode->mode_number = mode_number;
    mode->width = info->width;
    mode->height = info->height;
    mode->depth = final_depth;
    mode->colour_mask = mask_for_depth(final_depth);
    // Worked: depth 15 was already raised to 16, so 2 bytes per pixel, and an 800-wide mode has a
    // pitch of 1600 bytes; depths 1 and 4 round up to one byte per pixel.
    mode->bytes_per_pixel = (final_depth + 7) / 8;
    mode->pitch = mode->bytes_per_pixel * mode->width;
    mode->palette_desc = info->palette_desc;
    mode->line_repeat = info->line_repeat;
    mode->font = info->font;

    if (!allocate_mode_blocks(mode, pages)) {
        abandon_open();
        return error_report(1, "out of memory for a %s screen",
                            size_text(info->width, info->height, final_depth, pages).c_str());
    }
    // A headless open ignores the blend and OpenGL bits; otherwise each becomes a mode flag.
    if (flags != SCREEN_HEADLESS) {
        if (flags & SCREEN_BLEND)
            mode->flags |= SM_BLEND;
        if (flags & SCREEN_OPENGL)
            mode->flags |= SM_OPENGL;
    }
    // Chosen by pixel size before any drawing.
    select_pixel_routines(mode->bytes_per_pixel);
    if (!unpack_builtin_data()) {
        abandon_open();
        return error_report(1, "the built-in fonts and palettes could not be unpacked");
    }
    if (g_title == nullptr)
        title_from_executable();
    // A name set through screen_set_driver_name wins over the ZAVEV environment setting.
    const char* name = g_driver_name != nullptr ? g_driver_name : os::env("ZAVEV");
    if (name != nullptr && name[0] == 0)
        name = nullptr;  // an empty setting names nothing

    // The driver gets the displayed height, rows times line repeat: mode 2's 200 rows with repeat
    // 2 ask for 400. flags may come back with fullscreen inverted.
    const DisplayDriver* driver = choose_driver(name, mode->width, mode->height * mode->line_repeat,
                                                final_depth, refresh, &flags);
    if (driver == nullptr) {
        abandon_open();  // keeps the reason choose_driver left
        return error_set(1);
    }
    mode->driver = driver;
    // Index -1 resets the palette and attribute map to the mode's defaults; palette_set does
    // nothing above depth 8.
    palette_set(-1, 0, 0, 0);
    mode->text_cols = info->text_cols;
    mode->text_rows = info->text_rows;

    // A driver's thread may already be presenting: the first clear is a frame like any
    // other, drawn under the lock and marked, so no window keeps the pages' first contents.
    auto_lock();
    DrawContext* ctx = get_draw_context();
    alloc_text_cells(ctx, 1);
    for (std::int32_t p = 0; p < mode->page_count; ++p) {
        std::uint8_t* line = mode->pages[p];
        for (std::int32_t y = 0; y < mode->height; ++y, line += mode->pitch) {
            ctx->fill_span(line, ctx->bg, mode->width);
        }
    }
    // Every line is marked so the driver presents the cleared pages in full.
    std::memset(mode->dirty, 1, static_cast<std::size_t>(dirty_line_count(*mode)));
    auto_unlock();
    // std::atexit is called once per process, however many modes are opened.
    if (!g_exit_handler_registered) {
        g_exit_handler_registered = true;
        std::atexit(screen_close_at_exit);
    }
    finish(true, flags);
    return 0;
}

std::int32_t screen_open_numbered(std::int32_t mode, std::int32_t depth, std::int32_t pages,
                                  std::int32_t flags, std::int32_t refresh) {
    // The unsigned cast turns negative numbers into large ones, so one comparison rejects both
    // ends; 3 to 6 pass the range test but fail on their zero width.
    if (static_cast<std::uint32_t>(mode) > 21 || (mode != 0 && mode_table(mode).width == 0)) {
        return error_report(1, "no screen mode %d (there are 1, 2 and 7 to 21)",
                            static_cast<int>(mode));
    }
    // Mode 0 passes a null description, which screen_set_mode reads as a close.
    const ModeSpec* info = mode != 0 ? &mode_table(mode) : nullptr;
    const std::int32_t result = screen_set_mode(info, mode, depth, pages, refresh, flags);
    if (result != 0)
        return result;
    // Reached only on success: the print column goes back to 0 and the result is given through
    // error_set(0).
    print_column_set(0);
    return error_set(0);
}

std::int32_t screen_open_sized(std::int32_t width, std::int32_t height, std::int32_t depth,
                               std::int32_t pages, std::int32_t flags, std::int32_t refresh) {
    // 15 and 24 are accepted here and raised to 16 and 32 by effective_depth.
    const bool depth_ok = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 15 ||
                          depth == 16 || depth == 24 || depth == 32;
    // The mode record holds 16-bit sizes: anything wider would wrap, so it is refused.
    if (!depth_ok) {
        return error_report(1, "unsupported depth %d (1, 2, 4, 8, 15, 16, 24 or 32)",
                            static_cast<int>(depth));
    }
    if (width <= 0 || height <= 0) {
        return error_report(1, "size %dx%d is empty", static_cast<int>(width),
                            static_cast<int>(height));
    }
    if (width > 0xFFFF || height > 0xFFFF) {
        return error_report(1, "size %dx%d too large (at most 65535 each way)",
                            static_cast<int>(width), static_cast<int>(height));
    }
    // The text grid is 8-bit: wide or tall screens keep 255 columns or rows.
    const ModeSpec info{static_cast<std::uint16_t>(width),
                        static_cast<std::uint16_t>(height),
                        static_cast<std::uint8_t>(depth),
                        1,
                        builtin_palette(256),
                        builtin_font(8),
                        static_cast<std::uint8_t>(width / 8 > 255 ? 255 : width / 8),
                        static_cast<std::uint8_t>(height / 8 > 255 ? 255 : height / 8)};
    // Mode number -1 is no table mode: effective_depth keeps the requested depth held in the
    // description, and the per-mode attribute maps in map_for do not apply. The text grid is width
    // and height over 8, so 2560x1440 gives 255 columns (320 capped) and 180 rows.
    const std::int32_t result = screen_set_mode(&info, -1, depth, pages, refresh, flags);
    if (result != 0)
        return result;
    print_column_set(0);
    return error_set(0);
}

void screen_close_at_exit() {
    // Acts only while a mode is open; SCREEN_SHUTDOWN closes without handing the console back.
    if (current_screen_mode != nullptr)
        screen_set_mode(nullptr, 0, 0, 0, 0, SCREEN_SHUTDOWN);
}

void screen_set_title(const char* text) {
    // The buffer is zeroed first, so strncpy's 127-byte limit still leaves a terminator. A null
    // text gives an empty title rather than an unset one, so the executable name is no longer
    // taken.
    std::memset(g_title_buffer, 0, sizeof g_title_buffer);
    if (text != nullptr)
        std::strncpy(g_title_buffer, text, TITLE_SIZE - 1);
    g_title = g_title_buffer;
    // An open mode's window is retitled at once; without a mode the title waits for the next open.
    if (current_screen_mode != nullptr && current_screen_mode->driver != nullptr &&
        current_screen_mode->driver->set_window_title != nullptr) {
        current_screen_mode->driver->set_window_title(g_title_buffer);
    }
}

const char* screen_title() {
    return g_title;
}

void screen_note_display_lost() {
    g_display_lost.store(1);
}

std::int32_t screen_display_lost() {
    return g_display_lost.load();
}

const char* screen_driver_name() {
    const ScreenMode* mode = current_screen_mode;
    return mode != nullptr && mode->driver != nullptr ? mode->driver->name : nullptr;
}

void screen_forget_title() {
    g_title = nullptr;
}

void mode_set_fail_allocation(std::int32_t nth) {
    g_fail_allocation = nth;
}

void screen_set_driver_name(const char* name) {
    if (name == nullptr) {
        g_driver_name = nullptr;
        return;
    }
    // The name is copied, so the caller's string need not outlive the call.
    g_driver_name_storage = name;
    g_driver_name = g_driver_name_storage.c_str();
}

}  // namespace zn
