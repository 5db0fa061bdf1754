// The OpenGL drivers' shared part: defaults and attribute lists over depths and flags, the
// extension test, the extension text's cut, the lowering of samples against a fake chooser,
// and library tables against a fake loader.
#include "gfx/drivers/common/gl_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zn {
namespace {

// Copies `count` values, so the compared vector ends with the closing 0 that every expected list
// carries.
std::vector<std::int32_t> values_of(const GLAttributeList& list) {
    return {list.values, list.values + list.count};
}

// The WGL list after the three fixed pairs.
std::vector<std::int32_t> wgl_list(std::initializer_list<std::int32_t> rest) {
    // Every expected WGL list starts with these three key/value pairs; `rest` must supply its own
    // closing 0.
    std::vector<std::int32_t> v = {0x2001, 1, 0x2003, 0x2027, 0x2011, 1};
    v.insert(v.end(), rest);
    return v;
}

// One row: the depth and flags passed to gl_default_format, a preset run first on a zeroed
// request, and the whole expected list.
struct DefaultsCase {
    const char* name;
    std::int32_t depth;
    std::int32_t flags;
    void (*preset)(GLFormatRequest& r);  // the fields the program asked for
    std::vector<std::int32_t> expected;
};

// With this preset the request stays all zero, so every value in the row's list comes from the
// defaults.
void asks_nothing(GLFormatRequest&) {}

TEST(GlFormat, DefaultsAndAttributeListOverDepthsAndFlags) {
    // Traced from the rows: depth 32 fills channels 8/8/8/8 and depth 16 fills 5/5/5/0. The
    // accumulation flag adds a total of 32 with 8 per channel at either depth. The stencil flag
    // adds 8, and the multisample flag adds the pairs (0x2041, 1) and (0x2042, 4).
    const std::vector<DefaultsCase> cases = {
        {"32-bit, nothing asked", 32, SCREEN_OPENGL, asks_nothing,
         wgl_list({0x2014, 32, 0x2015, 8, 0x2017, 8, 0x2019, 8, 0x201B, 8, 0x2022, 16, 0})},
        {"16-bit, nothing asked", 16, SCREEN_OPENGL, asks_nothing,
         wgl_list({0x2014, 16, 0x2015, 5, 0x2017, 5, 0x2019, 5, 0x201B, 0, 0x2022, 16, 0})},
        {"accumulation flag", 32, SCREEN_OPENGL | SCREEN_ACCUM, asks_nothing,
         wgl_list({0x2014, 32, 0x2015, 8, 0x2017, 8, 0x2019, 8, 0x201B, 8, 0x2022, 16,
                   0x201D, 32, 0x201E, 8, 0x201F, 8, 0x2020, 8, 0x2021, 8, 0})},
        {"stencil flag", 32, SCREEN_OPENGL | SCREEN_STENCIL, asks_nothing,
         wgl_list(
             {0x2014, 32, 0x2015, 8, 0x2017, 8, 0x2019, 8, 0x201B, 8, 0x2022, 16, 0x2023, 8, 0})},
        {"multisample flag", 32, SCREEN_OPENGL | SCREEN_MULTISAMPLE, asks_nothing,
         wgl_list({0x2014, 32, 0x2015, 8, 0x2017, 8, 0x2019, 8, 0x201B, 8, 0x2022, 16, 0x2041, 1,
                   0x2042, 4, 0})},
        {"every flag on a 16-bit mode: accumulation does not follow the colour", 16,
         SCREEN_OPENGL | SCREEN_ACCUM | SCREEN_STENCIL | SCREEN_MULTISAMPLE, asks_nothing,
         wgl_list({0x2014, 16, 0x2015, 5,  0x2017, 5, 0x2019, 5, 0x201B, 0,
                   0x2022, 16, 0x201D, 32, 0x201E, 8, 0x201F, 8, 0x2020, 8,
                   0x2021, 8,  0x2023, 8,  0x2041, 1, 0x2042, 4, 0})},
        {"channels asked: colour is their sum, nothing else filled", 32, SCREEN_OPENGL,
         [](GLFormatRequest& r) {
             // The colour total stays zero, so the defaults derive it as 5+6+5+1 = 17 and keep the
             // asked channels.
             r.red_bits = 5;
             r.green_bits = 6;
             r.blue_bits = 5;
             r.alpha_bits = 1;
         },
         wgl_list({0x2014, 17, 0x2015, 5, 0x2017, 6, 0x2019, 5, 0x201B, 1, 0x2022, 16, 0})},
        {"colour 24 asked: 8/8/8 without alpha", 32, SCREEN_OPENGL,
         [](GLFormatRequest& r) { r.colour_bits = 24; },
         wgl_list({0x2014, 24, 0x2015, 8, 0x2017, 8, 0x2019, 8, 0x201B, 0, 0x2022, 16, 0})},
        {"accumulation channels asked: total is their sum, flag ignored", 32,
         SCREEN_OPENGL | SCREEN_ACCUM,
         [](GLFormatRequest& r) { r.accum_red_bits = r.accum_green_bits = r.accum_blue_bits = 4; },
         wgl_list({0x2014, 32, 0x2015, 8, 0x2017, 8, 0x2019, 8, 0x201B, 8, 0x2022, 16,
                   0x201D, 12, 0x201E, 4, 0x201F, 4, 0x2020, 4, 0})},
        {"explicit depth, stencil and samples win over the flags", 32,
         SCREEN_OPENGL | SCREEN_STENCIL | SCREEN_MULTISAMPLE,
         [](GLFormatRequest& r) {
             // Nonzero values are kept, so 24, 1 and 8 replace the 16, 8 and 4 that the flags
             // would give.
             r.depth_bits = 24;
             r.stencil_bits = 1;
             r.samples = 8;
         },
         wgl_list({0x2014, 32, 0x2015, 8, 0x2017, 8, 0x2019, 8, 0x201B, 8, 0x2022, 24, 0x2023, 1,
                   0x2041, 1, 0x2042, 8, 0})},
        {"hostile negative colour: no table read out of range", 32, SCREEN_OPENGL,
         [](GLFormatRequest& r) { r.colour_bits = -40; },
         wgl_list({0x2014, -40, 0x2015, 0, 0x2017, 0, 0x2019, 0, 0x201B, 0, 0x2022, 16, 0})},
        {"headless flags read as none", 32, SCREEN_HEADLESS, asks_nothing,
         wgl_list({0x2014, 32, 0x2015, 8, 0x2017, 8, 0x2019, 8, 0x201B, 8, 0x2022, 16, 0})},
    };
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroing first means only the preset's fields are set when the defaults run.
        GLFormatRequest r{};
        c.preset(r);
        gl_default_format(r, c.depth, c.flags);
        const GLAttributeList list = gl_attribute_list(r, WGL_ATTRIBUTE_CODES);
        EXPECT_EQ(values_of(list), c.expected);
        // The longest row, every flag at 16-bit, holds 35 values counting the closing 0, and it
        // must still fit this capacity.
        EXPECT_LE(list.count, GL_ATTRIBUTE_MAX);
        const bool samples = r.samples != 0;
        // samples_index is negative when no samples pair was written; otherwise it indexes the
        // value, and the 0x2042 key sits just before it.
        ASSERT_EQ(list.samples_index >= 0, samples);
        if (samples) {
            EXPECT_EQ(list.values[list.samples_index - 1], 0x2042);
            EXPECT_EQ(list.values[list.samples_index], r.samples);
        }
        // A second fill changes nothing: the filled values stay for later opens.
        GLFormatRequest again = r;
        // The opposite depth would give 5/5/5/0 instead of 8/8/8/8, so an unchanged struct shows
        // that already-filled fields are not refilled.
        gl_default_format(again, c.depth == 32 ? 16 : 32, c.flags);
        EXPECT_EQ(std::memcmp(&again, &r, sizeof r), 0);
    }
}

TEST(GlFormat, GlxListHasNoAccumulationTotal) {
    GLFormatRequest r{};
    // Same defaults as the WGL rows, so the GLX list below can be compared pair by pair.
    gl_default_format(r, 32, SCREEN_OPENGL | SCREEN_ACCUM | SCREEN_MULTISAMPLE);
    const GLAttributeList list = gl_attribute_list(r, GLX_ATTRIBUTE_CODES);
    // Here accumulation appears only as four channels of 8, with no total pair like the WGL list's
    // 32. The samples pair still ends the list before the closing 0.
    EXPECT_EQ(values_of(list),
              (std::vector<std::int32_t>{0x8010, 1,  0x8011, 1,  5,      1,  2,      32, 8, 8,  9,
                                         8,      10, 8,      11, 8,      12, 16,     14, 8, 15, 8,
                                         16,     8,  17,     8,  100000, 1,  100001, 4,  0}));
}

TEST(GlFormat, HasExtensionMatchesWholeNamesOnly) {
    struct Case {
        const char* text;
        const char* name;
        bool found;
    };
    // A name counts only when it starts the text or follows a space, and ends the text or meets a
    // space. An empty text or an empty name finds nothing.
    const Case cases[] = {
        {"GL_EXT_bgra GL_ARB_x", "GL_EXT_bgra", true},         // followed by a space
        {"GL_ARB_x GL_EXT_bgra", "GL_EXT_bgra", true},         // at the end
        {"GL_EXT_bgra", "GL_EXT_bgra", true},                  // the whole text
        {"GL_EXT_bgra_extra GL_ARB_x", "GL_EXT_bgra", false},  // only as a prefix
        {"GL_EXT_bgra_extra", "GL_EXT_bgra", false},
        {"GL_EXT_bgra_x GL_EXT_bgra", "GL_EXT_bgra", true},    // a later match counts
        {"WGL_ARB_multisample", "GL_ARB_multisample", false},  // only as a suffix
        {"WGL_ARB_multisample GL_ARB_multisample ", "GL_ARB_multisample", true},
        {"GL_EXT_bgr", "GL_EXT_bgra", false},
        {"", "GL_EXT_bgra", false},
        {"GL_EXT_bgra", "", false},
    };
    for (const Case& c : cases) {
        // The streamed text names the failing pair, since the loop has no trace.
        EXPECT_EQ(gl_has_extension(c.text, c.name), c.found) << c.text << " / " << c.name;
    }
}

TEST(GlFormat, ExtensionTextJoinsBothListsAndCutsWholeNames) {
    // A static buffer of exactly GL_EXTENSION_TEXT_SIZE, so the cut below happens at its real
    // size.
    static char text[GL_EXTENSION_TEXT_SIZE];
    // A GL list without a closing space still meets the platform list at a space.
    gl_extension_text_fill(text, "GL_A GL_EXT_bgra", "WGL_ARB_pixel_format WGL_B");
    EXPECT_STREQ(text, "GL_A GL_EXT_bgra WGL_ARB_pixel_format WGL_B");
    EXPECT_TRUE(gl_has_extension(text, "GL_EXT_bgra"));
    // A null list adds nothing, and a trailing space in the other list is kept as given.
    gl_extension_text_fill(text, "GL_A ", nullptr);
    EXPECT_STREQ(text, "GL_A ");
    gl_extension_text_fill(text, nullptr, "GLX_A");
    EXPECT_STREQ(text, "GLX_A");

    // Longer than the buffer: the name cut at the end goes, and so does what did not fit.
    std::string gl;
    // Five-byte "GL_N " names fill up to within 12 bytes of the size, so the long name that
    // follows straddles the last usable byte.
    while (gl.size() < GL_EXTENSION_TEXT_SIZE - 12)
        gl += "GL_N ";
    gl += "GL_ARB_multisample_long_tail GL_EXT_late";
    // The last byte is needed for the terminator, so text can reach at most index size-2.
    const std::size_t cut_at = GL_EXTENSION_TEXT_SIZE - 1;
    ASSERT_LT(gl.find("GL_ARB_multisample"), cut_at);
    // Checks that the long name starts before the cut and ends after it, so it is the name that
    // gets cut.
    ASSERT_GT(gl.find("GL_ARB_multisample") + std::strlen("GL_ARB_multisample_long_tail"), cut_at);
    // Filling with 'x' makes a missing terminator show up as a length that runs past the buffer.
    std::memset(text, 'x', sizeof text);
    gl_extension_text_fill(text, gl.c_str(), "WGL_ARB_pixel_format");
    const std::size_t length = std::strlen(text);
    EXPECT_LT(length, sizeof text);
    EXPECT_TRUE(gl_has_extension(text, "GL_N"));
    // The kept fragment must not pass for its shorter prefix name. The later GL name and the whole
    // platform list did not fit.
    EXPECT_FALSE(gl_has_extension(text, "GL_ARB_multisample"));
    EXPECT_FALSE(gl_has_extension(text, "GL_EXT_late"));
    EXPECT_FALSE(gl_has_extension(text, "WGL_ARB_pixel_format"));
}

// A platform that takes at most `accepted` samples (-1: refuses every multisample list, -2:
// refuses everything), recording what it was asked.
struct FakeChooser {
    std::int32_t accepted;
    std::vector<std::int32_t> asked;  // the samples value of each call, -1 when absent
    // Walks key/value pairs up to a zero key and records the last 0x2042 value. It accepts when
    // that value is at most `accepted`, so with -1 a list without the key (recorded as -1) would
    // pass.
    static bool choose(void* self, const std::int32_t* list) {
        auto* f = static_cast<FakeChooser*>(self);
        std::int32_t samples = -1;
        for (const std::int32_t* p = list; *p != 0; p += 2) {
            if (p[0] == 0x2042)
                samples = p[1];
        }
        f->asked.push_back(samples);
        if (f->accepted == -2)
            return false;
        return samples <= f->accepted;
    }
};

// Each step subtracts two and stops before going negative. So 4 tries 4, 2, 0, while 3 tries 3 and
// 1 and never 0. A request of 0 writes no samples pair, so there is a single try.
TEST(GlFormat, SamplesAreLoweredByTwoDownToNoneBeforeTheFallback) {
    struct Case {
        std::int32_t samples;
        std::int32_t accepted;
        bool chosen;
        std::vector<std::int32_t> asked;
        // True only when a list was accepted with samples above zero.
        bool multisample;
    };
    const Case cases[] = {
        {4, 8, true, {4}, true},        {4, 2, true, {4, 2}, true},
        {4, 0, true, {4, 2, 0}, false}, {4, -1, false, {4, 2, 0}, false},
        {3, 1, true, {3, 1}, true},     {3, -1, false, {3, 1}, false},
        {0, -2, false, {-1}, false},  // nothing asked: one try, then the fallback
        {0, 0, true, {-1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, platform takes " << c.accepted);
        GLFormatRequest r{};
        r.samples = c.samples;
        gl_default_format(r, 32, SCREEN_OPENGL);
        GLAttributeList list = gl_attribute_list(r, WGL_ATTRIBUTE_CODES);
        // A fresh record per row, so `asked` holds only this row's tries.
        FakeChooser chooser{c.accepted, {}};
        // The chooser is handed over as a plain function plus a context pointer, which choose
        // casts back.
        EXPECT_EQ(gl_choose_lowering(list, FakeChooser::choose, &chooser), c.chosen);
        EXPECT_EQ(chooser.asked, c.asked);
        EXPECT_EQ(gl_wants_multisample(list), c.multisample);
    }
}

// Libraries of names; counts what is open.
struct FakeLibraries {
    // Static so the plain function pointers in LibraryLoader can reach the state; it persists
    // across tests and is reset in each one.
    static inline std::map<std::string, std::vector<std::string>> files;
    static inline int open_count = 0;
    // Opens only names present in the map and counts each open. The handle is the map's own name
    // list, which stays valid while the map is unchanged.
    static void* open(const char* file) {
        auto it = files.find(file);
        if (it == files.end())
            return nullptr;
        ++open_count;
        return &it->second;
    }
    // Returns the address of the matching string, so a found name is never null.
    static void* symbol(void* handle, const char* name) {
        for (std::string& s : *static_cast<std::vector<std::string>*>(handle)) {
            if (s == name)
                return &s;
        }
        return nullptr;
    }
    // Only decrements, so a nonzero count means opens left without a matching close.
    static void close(void*) { --open_count; }
};

TEST(GlFormat, LibraryTablesGiveTheLibraryBackWhenANameIsMissing) {
    const LibraryLoader loader = {FakeLibraries::open, FakeLibraries::symbol, FakeLibraries::close};
    FakeLibraries::files = {{"gl", {"a", "b", "c"}}};
    FakeLibraries::open_count = 0;
    const char* const all[] = {"a", "b", "c", nullptr};
    const char* const gap[] = {"a", "x", "c", nullptr};
    // Three slots for three names; each name list ends with nullptr.
    void* table[3] = {};

    void* handle = load_library_table(loader, "gl", all, table);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(FakeLibraries::open_count, 1);
    for (void* entry : table)
        EXPECT_NE(entry, nullptr);

    // Slots start non-null so the test can tell which were written. The first is resolved, the
    // missing second is set to null, and resolving stops there with -1.
    void* partial[3] = {&handle, &handle, &handle};
    EXPECT_EQ(resolve_table(loader, handle, gap, partial, 3), -1);
    EXPECT_NE(partial[0], nullptr);
    EXPECT_EQ(partial[1], nullptr);
    EXPECT_EQ(partial[2], &handle);  // not reached

    // The handle is cleared through the reference, so the second call finds an empty slot and
    // closes nothing. A count of 0 then shows exactly one close happened.
    unload_library(loader, handle);
    EXPECT_EQ(handle, nullptr);
    unload_library(loader, handle);  // an empty slot stays empty
    EXPECT_EQ(FakeLibraries::open_count, 0);

    // A missing name makes loading fail, and a count back at 0 shows the opened library was closed
    // again. An unknown file opens nothing.
    EXPECT_EQ(load_library_table(loader, "gl", gap, table), nullptr);
    EXPECT_EQ(load_library_table(loader, "missing", all, table), nullptr);
    EXPECT_EQ(FakeLibraries::open_count, 0);
}

TEST(GlFormat, PublicSetterAndNoFormatWithoutAnOpenglMode) {
    // The format is shared state read through gl_format, so it is saved here and restored at the
    // end for other tests.
    const GLFormatRequest saved = gl_format();
    GLFormatRequest wanted{};
    wanted.depth_bits = 24;
    wanted.samples = 2;
    EXPECT_EQ(gl_set_format(&wanted), 0);
    EXPECT_EQ(gl_format().depth_bits, 24);
    EXPECT_EQ(gl_format().samples, 2);
    // A null request resets the stored format, leaving depth_bits at 0.
    EXPECT_EQ(gl_set_format(nullptr), 0);
    EXPECT_EQ(gl_format().depth_bits, 0);

    GLFormat format{};
    EXPECT_EQ(gl_get_format(&format), 1);
    // Checked only when no screen mode is set, since then screen_flip is expected to return 1.
    if (screen_mode() == nullptr) {
        EXPECT_EQ(screen_flip(), 1);
    }
    screen_poll_events();  // nothing open: nothing happens
    // Puts back the format that was in place before this test.
    gl_set_format(&saved);
}

}  // namespace
}  // namespace zn
