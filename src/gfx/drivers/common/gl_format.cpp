// The OpenGL drivers' shared part: format defaults, attribute lists and the lowering of
// samples, the extension text, library tables, the obtained format and the test seam.
#include "gfx/drivers/common/gl_format.h"

#include <algorithm>
#include <cstring>

namespace zn {

namespace {

// This is process-wide state, handed out by reference by the accessors below.
GLFormatRequest g_request{};
GLFormat g_obtained{};
std::int32_t g_failing_step = 0;

// Channel defaults by bytes per pixel (1 to 4): red, green and blue; alpha.
constexpr std::int32_t CHANNEL_BITS[4] = {0, 5, 8, 8};
// The index is bytes per pixel minus 1. Only 4 bytes per pixel gets an alpha default.
constexpr std::int32_t ALPHA_BITS[4] = {0, 0, 0, 8};

std::int32_t byte_index(std::int32_t bits) {
    // The bit count is rounded up to whole bytes, less 1, and held to -1..3: 0 gives -1, 15 gives
    // 1, 24 gives 2, and 40 or more gives 3.
    return std::clamp((bits + 7) / 8 - 1, -1, 3);
}

void fill(std::int32_t& field, std::int32_t value) {
    // Only a zero field takes the default, so any value the program asked for wins.
    if (field == 0)
        field = value;
}

void append(GLAttributeList& list, std::int32_t code, std::int32_t value) {
    if (code == 0)
        return;  // the platform has no such attribute
    list.values[list.count++] = code;
    list.values[list.count++] = value;
}

}  // namespace

const GLAttributeCodes WGL_ATTRIBUTE_CODES = {
    .fixed = {0x2001, 1, 0x2003, 0x2027, 0x2011, 1},  // window, full acceleration, double
    .colour = 0x2014,
    .red = 0x2015,
    .green = 0x2017,
    .blue = 0x2019,
    .alpha = 0x201B,
    .depth = 0x2022,
    .accum = 0x201D,
    .accum_red = 0x201E,
    .accum_green = 0x201F,
    .accum_blue = 0x2020,
    .accum_alpha = 0x2021,
    .stencil = 0x2023,
    .sample_buffers = 0x2041,
    .samples = 0x2042,
};

// GLX has no total for the accumulation buffer; its channels say it all.
const GLAttributeCodes GLX_ATTRIBUTE_CODES = {
    .fixed = {0x8010, 1, 0x8011, 1, 5, 1},  // window drawable, RGBA, double buffered
    .colour = 2,
    .red = 8,
    .green = 9,
    .blue = 10,
    .alpha = 11,
    .depth = 12,
    .accum = 0,
    .accum_red = 14,
    .accum_green = 15,
    .accum_blue = 16,
    .accum_alpha = 17,
    .stencil = 13,
    .sample_buffers = 100000,
    .samples = 100001,
};

// The closing null lets load_library_table count the names. The order matches the GLEntry indices:
// glEnable 0, glGetString 2, glGetIntegerv 15, glGetError 16.
const char* const GL_ENTRY_NAMES[GL_ENTRY_COUNT + 1] = {
    "glEnable",         "glDisable",      "glGetString",  "glViewport",
    "glMatrixMode",     "glLoadIdentity", "glOrtho",      "glShadeModel",
    "glDepthMask",      "glClearColor",   "glClear",      "glGenTextures",
    "glDeleteTextures", "glBindTexture",  "glTexImage2D", "glGetIntegerv",
    "glGetError",       nullptr,
};

GLFormatRequest& gl_format_request() {
    return g_request;
}

void gl_default_format(GLFormatRequest& r, std::int32_t depth, std::int32_t flags) {
    // A negative value is treated as no flags, so no flag bit is read from it.
    if (flags < 0)
        flags = 0;
    // The channels' sum comes first, then the mode's depth. Channels 5+6+5+0 give 16 whatever the
    // depth; with no channels set, depth 32 gives 32.
    fill(r.colour_bits, r.red_bits + r.green_bits + r.blue_bits + r.alpha_bits);
    fill(r.colour_bits, depth);
    // The index is held at 0 so a total of 0 still indexes the table, and row 0 leaves the
    // channels 0. A total of 16 gives row 1 (5, 5, 5, alpha 0); 32 gives row 3 (8, 8, 8, 8).
    const std::int32_t i = std::max(byte_index(r.colour_bits), 0);
    fill(r.red_bits, CHANNEL_BITS[i]);
    fill(r.green_bits, CHANNEL_BITS[i]);
    fill(r.blue_bits, CHANNEL_BITS[i]);
    fill(r.alpha_bits, ALPHA_BITS[i]);

    fill(r.accum_bits,
         r.accum_red_bits + r.accum_green_bits + r.accum_blue_bits + r.accum_alpha_bits);
    std::int32_t j = byte_index(r.accum_bits);
    // With no accumulation size from the program but SCREEN_ACCUM set, the total is 32 and each
    // channel gets 8.
    if (j < 0 && (flags & SCREEN_ACCUM)) {
        r.accum_bits = 32;
        j = 3;
    }
    // With neither, the accumulation channels stay 0, and gl_attribute_list then leaves them out.
    if (j >= 0) {
        fill(r.accum_red_bits, CHANNEL_BITS[j]);
        fill(r.accum_green_bits, CHANNEL_BITS[j]);
        fill(r.accum_blue_bits, CHANNEL_BITS[j]);
        fill(r.accum_alpha_bits, ALPHA_BITS[j]);
    }
    // Depth always gets at least the default of 16. Stencil and samples get defaults only with
    // their flags.
    fill(r.depth_bits, 16);
    if (flags & SCREEN_STENCIL)
        fill(r.stencil_bits, 8);
    if (flags & SCREEN_MULTISAMPLE)
        fill(r.samples, 4);
}

GLAttributeList gl_attribute_list(const GLFormatRequest& r, const GLAttributeCodes& codes) {
    GLAttributeList list{};
    // The index stays -1 unless samples are appended; gl_choose_lowering and gl_wants_multisample
    // test for that.
    list.samples_index = -1;
    std::copy(codes.fixed, codes.fixed + 6, list.values);
    list.count = 6;
    append(list, codes.colour, r.colour_bits);
    append(list, codes.red, r.red_bits);
    append(list, codes.green, r.green_bits);
    append(list, codes.blue, r.blue_bits);
    append(list, codes.alpha, r.alpha_bits);
    append(list, codes.depth, r.depth_bits);
    // Colour, channels and depth are sent even when 0, but accumulation, stencil and samples only
    // when nonzero. Because append drops code 0, GLX never sends an accumulation total.
    if (r.accum_bits != 0)
        append(list, codes.accum, r.accum_bits);
    if (r.accum_red_bits != 0)
        append(list, codes.accum_red, r.accum_red_bits);
    if (r.accum_green_bits != 0)
        append(list, codes.accum_green, r.accum_green_bits);
    if (r.accum_blue_bits != 0)
        append(list, codes.accum_blue, r.accum_blue_bits);
    if (r.accum_alpha_bits != 0)
        append(list, codes.accum_alpha, r.accum_alpha_bits);
    if (r.stencil_bits != 0)
        append(list, codes.stencil, r.stencil_bits);
    if (r.samples != 0) {
        append(list, codes.sample_buffers, 1);
        append(list, codes.samples, r.samples);
        // count - 1 is the slot of the samples value just appended, the one gl_choose_lowering
        // lowers.
        list.samples_index = list.count - 1;
    }
    // The closing 0 ends the list for the platform's chooser and is included in count.
    list.values[list.count++] = 0;
    return list;
}

bool gl_choose_lowering(GLAttributeList& list, GLChooseFn choose, void* context) {
    for (;;) {
        // The chooser reads the list in place, so each retry sees the lowered value.
        if (choose(context, list.values))
            return true;
        if (list.samples_index < 0)
            return false;
        std::int32_t& samples = list.values[list.samples_index];
        // Asking for 4 tries 4, 2 and 0, then stops at -2 with false. Asking for 3 tries 3 and 1,
        // then stops at -1 without trying 0.
        samples -= 2;
        if (samples < 0)
            return false;
    }
}

void gl_extension_text_fill(char (&text)[GL_EXTENSION_TEXT_SIZE], const char* gl_names,
                            const char* platform_names) {
    // One byte is kept back for the closing zero.
    constexpr std::size_t LIMIT = GL_EXTENSION_TEXT_SIZE - 1;
    std::size_t used = 0;
    bool cut = false;
    auto add = [&](const char* part) {
        if (part == nullptr)
            return;
        const std::size_t length = std::strlen(part);
        // Once the buffer is full, later parts copy nothing and only set cut.
        const std::size_t taken = std::min(length, LIMIT - used);
        std::memcpy(text + used, part, taken);
        used += taken;
        cut = cut || taken < length;
    };
    add(gl_names);
    // The two lists meet with a space, or the last GL name and the first platform name
    // would read as one.
    if (used > 0 && text[used - 1] != ' ' && platform_names != nullptr && platform_names[0] != 0) {
        add(" ");
    }
    add(platform_names);
    if (cut) {
        // A name cut in two would pass for a shorter one: it goes.
        while (used > 0 && text[used - 1] != ' ')
            --used;
    }
    // used never exceeds LIMIT, so the zero always lands inside the buffer; after trimming, the
    // text may end with a space.
    text[used] = 0;
}

bool gl_has_extension(const char* text, const char* name) {
    if (text == nullptr || name == nullptr || name[0] == 0)
        return false;
    const std::size_t length = std::strlen(name);
    // The search resumes one byte past each hit, so a name first found inside a longer one is
    // still found later. For "ab" in "ab_c ab", the hit at 0 is rejected (followed by '_') and the
    // one at 5 is accepted.
    for (const char* at = std::strstr(text, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool starts = at == text || at[-1] == ' ';
        const bool ends = at[length] == 0 || at[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

std::int32_t resolve_table(const LibraryLoader& loader, void* handle, const char* const* names,
                           void** table, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        // Entries are filled in name order; on a failure, the entries after the missing one are
        // left as they were.
        table[i] = loader.symbol(handle, names[i]);
        if (table[i] == nullptr)
            return -1;
    }
    return 0;
}

void* load_library_table(const LibraryLoader& loader, const char* file, const char* const* names,
                         void** table) {
    void* handle = loader.open(file);
    if (handle == nullptr)
        return nullptr;
    std::int32_t count = 0;
    // The names are counted up to the null, so GL_ENTRY_NAMES resolves 17 entries.
    while (names[count] != nullptr)
        ++count;
    if (resolve_table(loader, handle, names, table, count) != 0) {
        // The library is closed before null is returned, so the caller has no handle to unload.
        loader.close(handle);
        return nullptr;
    }
    return handle;
}

void unload_library(const LibraryLoader& loader, void*& handle) {
    if (handle == nullptr)
        return;
    loader.close(handle);
    // The slot is emptied, so a second call does nothing.
    handle = nullptr;
}

GLFormat& gl_obtained_format() {
    return g_obtained;
}

void gl_read_format(GLGetIntegervFn get_integer, void (*clear_error)(), GLFormat& out) {
    // The struct is reset first, so any field a query leaves unwritten reads 0.
    out = GLFormat{};
    get_integer(0x0D52, &out.red_bits);
    get_integer(0x0D53, &out.green_bits);
    get_integer(0x0D54, &out.blue_bits);
    get_integer(0x0D55, &out.alpha_bits);
    get_integer(0x0D56, &out.depth_bits);
    get_integer(0x0D57, &out.stencil_bits);
    get_integer(0x80A9, &out.samples);
    // This drops the error left by a query the context does not know, so the next glGetError
    // caller does not see it.
    clear_error();
    // The total is the sum of the four channels as read: 8+8+8+8 gives 32.
    out.colour_bits = out.red_bits + out.green_bits + out.blue_bits + out.alpha_bits;
}

void gl_force_step_failure(std::int32_t step) {
    // The number stays set for every following init until this is called again.
    g_failing_step = step;
}
bool gl_step_fails(std::int32_t step) {
    // Only the single step equal to the stored number fails.
    return step == g_failing_step;
}

}  // namespace zn
