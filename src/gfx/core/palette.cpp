// Palette and colour: the shown palette and its reset to the mode's default, attribute
// maps, the emulated palette ports, colour-to-pixel packing and the graphics colour setter.
#include <array>
#include <cstdint>

#include "gfx/core/draw_context.h"
#include "gfx/core/lock.h"
#include "gfx/core/palette.h"
#include "gfx/core/pixel_routines.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

// Palette-port emulation state, shared by reads and writes.
std::int32_t g_dac_index = 0;
// Bit position of the next component: 2, 10, then 18, one step of 8 per byte, so each 6-bit
// component lands in the top six bits of its byte.
std::int32_t g_dac_shift = 2;
// Components written so far through the data port, placed by g_dac_shift.
std::uint32_t g_dac_acc = 0;

constexpr std::int32_t DAC_READ_INDEX = 0x3C7;
constexpr std::int32_t DAC_WRITE_INDEX = 0x3C8;
constexpr std::int32_t DAC_DATA = 0x3C9;
constexpr std::int32_t INPUT_STATUS = 0x3DA;
// Once the shift passes this value, all three components of an entry have been read or written.
constexpr std::int32_t LAST_COMPONENT_SHIFT = 18;

// Mode 1's four attribute sets, chosen by a reset index from -1 to -4 in map_for.
constexpr std::uint8_t MAP_MODE1[4][4] = {
    {0, 11, 13, 15}, {0, 10, 12, 14}, {0, 3, 5, 7}, {0, 2, 4, 6}};
constexpr std::uint8_t MAP_MODE2[2] = {0, 15};
constexpr std::uint8_t MAP_MODE7[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::uint8_t MAP_MODE9[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

struct AttributeMap {
    const std::uint8_t* entries;
    std::int32_t size;
};

AttributeMap map_for(std::int32_t mode_number, std::int32_t reset_index) {
    switch (mode_number) {
        case 1: {
            // Reset index -1 picks row 0, -2 row 1, -3 row 2, and -4 or lower row 3. Modes without
            // a map return size 0, so each shown entry takes its own description colour.
            const std::int32_t which = reset_index <= -4 ? 3 : -reset_index - 1;
            return {MAP_MODE1[which], 4};
        }
        case 2:
            return {MAP_MODE2, 2};
        case 7:
        case 8:
            return {MAP_MODE7, 16};
        case 9:
            return {MAP_MODE9, 16};
        default:
            return {nullptr, 0};
    }
}

// Three bytes per entry, the first stored lowest: bytes 10, 20, 30 give 0x1E140A.
std::uint32_t desc_colour(const PaletteDesc* desc, std::int32_t i) {
    const std::uint8_t* rgb = desc->rgb + 3 * i;
    return rgb[0] | (std::uint32_t{rgb[1]} << 8) | (std::uint32_t{rgb[2]} << 16);
}

void send_to_driver(const ScreenMode* mode, std::int32_t index, std::uint32_t colour) {
    if (mode->driver->set_palette != nullptr) {
        mode->driver->set_palette(index, colour & 0xFF, (colour >> 8) & 0xFF,
                                  (colour >> 16) & 0xFF);
    }
}

void mark_page_dirty(const ScreenMode* mode) {
    // Marks every line dirty so the new colours are presented over the whole page.
    pixel_routines.fill_bytes(mode->dirty, 1, static_cast<std::size_t>(mode->height));
}

// Pixel values the depth can hold: 2 at depth 1, 16 at depth 4, 256 at depth 8.
std::int32_t pixel_values(const ScreenMode* mode) {
    return 1 << mode->depth;
}

// The 6-bit component scaled to 8 bits, truncated: floor(v × 255 / 63) in double, taken
// once for all 64 values (the palette loop of a frame asks 768 times).
constexpr std::uint32_t expand6_exact(std::uint32_t v) {
    return static_cast<std::uint32_t>(static_cast<double>(v) * 255.0 / 63.0);
}

// Worked: 63 gives 255, 32 gives 129 (8160 / 63 is about 129.5, truncated), 1 gives 4.
constexpr auto EXPAND6 = [] {
    std::array<std::uint8_t, 64> table{};
    for (std::uint32_t v = 0; v < 64; ++v)
        table[v] = static_cast<std::uint8_t>(expand6_exact(v));
    return table;
}();

std::uint32_t expand6(std::uint32_t v) {
    // Only the low six bits pick an entry, so higher bits of a component are ignored.
    return EXPAND6[v & 0x3F];
}

void set_palette_entry(ScreenMode* mode, std::int32_t index, std::uint32_t value) {
    const std::int32_t count = mode->palette_desc->count;
    // The index wraps within the description's count, which the mask treats as a power of two:
    // index 20 in a 16-entry palette becomes 4.
    index &= count - 1;
    // In a 256-entry palette, value holds three 6-bit components, expanded straight into the shown
    // entry.
    if (count == 256) {
        mode->palette[index] =
            expand6(value) | expand6(value >> 8) << 8 | expand6(value >> 16) << 16;
    } else {
        // Only pixel values the depth can show have an attribute: in the 64-colour mode an
        // index of 16 or more names no pixel and would land outside the map.
        if (index >= 16 || index >= pixel_values(mode))
            return;
        // With fewer entries, the value picks a master entry instead: with 16 entries, value 0x1A
        // selects 0xA, and the attribute records that choice.
        const std::uint32_t v = value & static_cast<std::uint32_t>(count - 1);
        mode->attribute_map[index] = static_cast<std::uint8_t>(v);
        mode->palette[index] = mode->master_palette[v];
    }
    send_to_driver(mode, index, mode->palette[index]);
}

ScreenMode* palette_mode() {
    ScreenMode* mode = screen_mode();
    // Palette calls act only at depth 8 or below; for direct-colour modes this returns null and
    // they are left alone.
    return mode != nullptr && mode->depth <= 8 ? mode : nullptr;
}

}  // namespace

std::uint32_t pixel_from_colour(std::int32_t bytes_per_pixel, std::uint32_t colour) {
    if (bytes_per_pixel == 2) {
        const std::uint32_t red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF;
        const std::uint32_t blue = colour & 0xFF;
        // Worked: 0xFF8040 packs to 5-6-5 as 0xF800 | 0x400 | 0x8 = 0xFC08; the low bits of each
        // component are dropped.
        return ((red << 8) & 0xF800) | ((green << 3) & 0x7E0) | (blue >> 3);
    }
    if (bytes_per_pixel == 1)
        return colour & 0xFF;
    return colour;
}

void palette_set(std::int32_t index, std::int32_t colour, std::int32_t green, std::int32_t blue) {
    ScreenMode* mode = palette_mode();
    if (mode == nullptr)
        return;
    auto_lock();
    if (index >= 0) {
        // With green and blue given, three 8-bit components are cut to 6 bits and packed, so 255,
        // 128, 0 gives 63 | 32 << 8; with either negative, colour is taken as an already packed
        // value.
        const std::uint32_t value =
            green < 0 || blue < 0 ? static_cast<std::uint32_t>(colour)
                                  : static_cast<std::uint32_t>((colour >> 2) | ((green >> 2) << 8) |
                                                               ((blue >> 2) << 16));
        set_palette_entry(mode, index, value);
    } else {
        // A negative index resets: the master palette gets every description entry, then each
        // shown pixel value takes its colour through the mode's attribute map where one exists.
        const AttributeMap map = map_for(mode->mode_number, index);
        const PaletteDesc* desc = mode->palette_desc;
        for (std::int32_t i = 0; i < desc->count; ++i) {
            mode->master_palette[i] = desc_colour(desc, i);
            if (i >= pixel_values(mode))
                continue;
            std::uint32_t colour_i;
            if (i < map.size) {
                mode->attribute_map[i] = map.entries[i];
                colour_i = desc_colour(desc, map.entries[i]);
            } else {
                colour_i = desc_colour(desc, i);
            }
            mode->palette[i] = colour_i;
            send_to_driver(mode, i, colour_i);
        }
    }
    mark_page_dirty(mode);
    auto_unlock();
}

void palette_set_all(const std::int32_t* values) {
    ScreenMode* mode = palette_mode();
    if (mode == nullptr || values == nullptr)
        return;
    auto_lock();
    // values must hold one entry per pixel value; a negative entry leaves its palette entry
    // unchanged.
    for (std::int32_t i = 0; i < pixel_values(mode); ++i) {
        if (values[i] >= 0)
            set_palette_entry(mode, i, static_cast<std::uint32_t>(values[i]));
    }
    mark_page_dirty(mode);
    auto_unlock();
}

void palette_resend() {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return;
    // Sends all 256 shown entries without checking depth or taking the lock.
    for (std::int32_t i = 0; i < 256; ++i)
        send_to_driver(mode, i, mode->palette[i]);
}

std::uint32_t colour_set(std::uint32_t fg, std::uint32_t bg, std::uint32_t which) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return 0;
    DrawContext* ctx = get_draw_context();
    // Returned with the background in the high half and the foreground in the low, as they were
    // before any change.
    const std::uint32_t previous = (ctx->bg << 16) | ctx->fg;
    // A set bit in which means that colour is not given: 1 for the foreground, 2 for the
    // background.
    const bool fg_given = !(which & 1), bg_given = !(which & 2);
    switch (mode->mode_number) {
        case 1:
            // In mode 1 the background picks a reset row: or-ing 0xFFFFFFFC turns 0 to 3 into -4
            // to -1, so bg 0 selects row 3 and bg 3 row 0. The foreground sets entry 0 from a
            // packed value.
            if (bg_given)
                palette_set(static_cast<std::int32_t>(bg | 0xFFFFFFFCu), 0, 0, 0);
            if (fg_given)
                palette_set(0, static_cast<std::int32_t>(fg), -1, -1);
            break;
        case 7:
        case 8:
        case 9:
            // Modes 7 to 9 keep a 4-bit foreground in the context; the background goes to palette
            // entry 0.
            if (fg_given)
                ctx->fg = fg & 0xF;
            if (bg_given)
                palette_set(0, static_cast<std::int32_t>(bg), -1, -1);
            break;
        default: {
            auto convert = [&](std::uint32_t v) -> std::uint32_t {
                if (mode->depth > 8)
                    return pixel_from_colour(ctx->target_bpp, v);
                // The mask is built in 64 bits, so a 4-byte target gives 0xFFFFFFFF rather than an
                // undefined 32-bit shift.
                const std::uint64_t mask = (std::uint64_t{1} << (8 * ctx->target_bpp)) - 1;
                return static_cast<std::uint32_t>(v & mask);
            };
            if (fg_given)
                ctx->fg = convert(fg);
            if (bg_given)
                ctx->bg = convert(bg);
            break;
        }
    }
    return previous;
}

std::int32_t port_read(std::int32_t port) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr)
        return -1;
    port &= 0xFFFF;
    if (port == DAC_DATA) {
        if (mode->depth > 8)
            return -1;
        // Each read returns one 6-bit component of the current entry, so an entry whose red is
        // 0xFF reads back 63. After the third read the index advances, wrapping at the palette
        // count.
        const auto result =
            static_cast<std::int32_t>((mode->palette[g_dac_index] >> g_dac_shift) & 0x3F);
        g_dac_shift += 8;
        if (g_dac_shift > LAST_COMPONENT_SHIFT) {
            g_dac_shift = 2;
            g_dac_index = (g_dac_index + 1) & (mode->palette_desc->count - 1);
        }
        return result;
    }
    if (port == INPUT_STATUS) {
        // A status read waits for the vertical retrace when the driver offers it, and always
        // returns 8.
        if (mode->driver->wait_vsync != nullptr)
            mode->driver->wait_vsync();
        return 8;
    }
    return -1;
}

std::int32_t port_write(std::int32_t port, std::int32_t value) {
    ScreenMode* mode = screen_mode();
    port &= 0xFFFF;
    value &= 0xFF;
    if (mode == nullptr || mode->depth > 8)
        return -1;
    const std::int32_t count = mode->palette_desc->count;
    // Setting either index starts a fresh entry from its first component.
    if (port == DAC_READ_INDEX || port == DAC_WRITE_INDEX) {
        g_dac_acc = 0;
        g_dac_index = value & (count - 1);
        g_dac_shift = 2;
        return 0;
    }
    if (port != DAC_DATA)
        return -1;
    // The third data write moves the shift past 18 and completes the entry; earlier writes only
    // accumulate.
    g_dac_acc |= static_cast<std::uint32_t>(value & 0x3F) << g_dac_shift;
    g_dac_shift += 8;
    if (g_dac_shift <= LAST_COMPONENT_SHIFT)
        return 0;
    if (count == 256) {
        // Shifting right by 2 turns the accumulated components back into 6-bit values, in the
        // packed form palette_set takes when green is negative.
        palette_set(g_dac_index, static_cast<std::int32_t>((g_dac_acc >> 2) & 0x3F3F3F), -1, -1);
    } else {
        auto_lock();
        // With fewer entries, the master entry changes, and so does every shown pixel value whose
        // attribute names it.
        mode->master_palette[g_dac_index] = g_dac_acc;
        for (std::int32_t i = 0; i < pixel_values(mode) && i < 16; ++i) {
            if (mode->attribute_map[i] == g_dac_index) {
                mode->palette[i] = g_dac_acc;
                send_to_driver(mode, i, g_dac_acc);
            }
        }
        mark_page_dirty(mode);
        auto_unlock();
    }
    g_dac_acc = 0;
    g_dac_shift = 2;
    // The index advances so that consecutive triples fill consecutive entries.
    g_dac_index = (g_dac_index + 1) & (count - 1);
    return 0;
}

}  // namespace zn
