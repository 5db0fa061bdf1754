// What the OpenGL drivers share on every platform: the format request and its defaults, the
// attribute list for the platform's chooser and the lowering of samples, the extension text,
// libraries loaded by name, the format a program got, and the step seam for tests.
#pragma once

#include <cstdint>

#include "zn/zngfx.h"

namespace zn {

// --- format request --------------------------------------------------------------------------

// The process-wide request; gl_set_format writes it, each init fills its zero fields.
GLFormatRequest& gl_format_request();

// Fills the fields of r that are 0 from the mode's depth and the SCREEN_STENCIL, SCREEN_ACCUM
// and SCREEN_MULTISAMPLE flags.
void gl_default_format(GLFormatRequest& r, std::int32_t depth, std::int32_t flags);

// --- attribute list ----------------------------------------------------------------------------

inline constexpr std::int32_t GL_ATTRIBUTE_MAX = 64;

// The platform's attribute codes: three fixed (attribute, value) pairs first, then one code
// per request field.
struct GLAttributeCodes {
    std::int32_t fixed[6];
    std::int32_t colour, red, green, blue, alpha, depth;
    std::int32_t accum, accum_red, accum_green, accum_blue, accum_alpha;
    std::int32_t stencil, sample_buffers, samples;
};

extern const GLAttributeCodes WGL_ATTRIBUTE_CODES;  // WGL_ARB_pixel_format / _multisample
extern const GLAttributeCodes GLX_ATTRIBUTE_CODES;  // GLX 1.3 / GLX_ARB_multisample

struct GLAttributeList {
    std::int32_t values[GL_ATTRIBUTE_MAX];
    std::int32_t count;          // integers in use, the closing 0 included
    std::int32_t samples_index;  // where the samples value sits, -1 when not asked for
};

// The fixed pairs, colour, channels and depth always; accumulation, stencil and samples when
// nonzero; a closing 0.
GLAttributeList gl_attribute_list(const GLFormatRequest& r, const GLAttributeCodes& codes);

// Asks the platform's chooser for the list; while it refuses and samples are asked for,
// asks again with 2 samples fewer down to 0. False: the caller falls back to its plain
// chooser. The list keeps the last samples value tried (negative when all were refused).
using GLChooseFn = bool (*)(void* context, const std::int32_t* list);
bool gl_choose_lowering(GLAttributeList& list, GLChooseFn choose, void* context);

// Multisampling is switched on when the list still asks for samples.
inline bool gl_wants_multisample(const GLAttributeList& list) {
    return list.samples_index >= 0 && list.values[list.samples_index] > 0;
}

// --- extensions --------------------------------------------------------------------------------

inline constexpr std::int32_t GL_EXTENSION_TEXT_SIZE = 16384;

// The GL names, then the platform's (WGL or GLX) names, as one space-separated text cut to
// the buffer (always ended by a zero byte). Either may be null.
void gl_extension_text_fill(char (&text)[GL_EXTENSION_TEXT_SIZE], const char* gl_names,
                            const char* platform_names);

// A whole name in the text: starting it or after a space, and ending it or before a space.
bool gl_has_extension(const char* text, const char* name);

// --- libraries loaded by name ------------------------------------------------------------------

// The platform's loader; tests put a counting or failing one in its place.
struct LibraryLoader {
    void* (*open)(const char* file);
    void* (*symbol)(void* handle, const char* name);
    void (*close)(void* handle);
};

// 0, or -1 at the first missing name: the entries before it stay filled, that one is null.
std::int32_t resolve_table(const LibraryLoader& loader, void* handle, const char* const* names,
                           void** table, std::int32_t count);
// Loads the library and resolves the null-ended names; a missing name gives the library back.
void* load_library_table(const LibraryLoader& loader, const char* file, const char* const* names,
                         void** table);
// Gives the library in the slot back and empties the slot; an empty slot is left as it is.
void unload_library(const LibraryLoader& loader, void*& handle);

// --- the format obtained -----------------------------------------------------------------------

// Cleared by each init, read from the current context when the mode is open.
GLFormat& gl_obtained_format();
// get_integer wraps the platform's glGetIntegerv (whose calling convention differs), and
// clear_error its glGetError: GL_SAMPLES is unknown to contexts without multisampling.
using GLGetIntegervFn = void (*)(std::uint32_t name, std::int32_t* value);
void gl_read_format(GLGetIntegervFn get_integer, void (*clear_error)(), GLFormat& out);

// The OpenGL entry points the drivers resolve from the library, in this order. The driver
// calls glEnable, glGetString, glGetIntegerv and glGetError itself; the rest (the calls a
// GL 1.1 program starts with) are checked to be there.
inline constexpr std::int32_t GL_ENTRY_COUNT = 17;
extern const char* const GL_ENTRY_NAMES[GL_ENTRY_COUNT + 1];
enum GLEntry : std::int32_t {
    GL_ENTRY_ENABLE = 0,
    GL_ENTRY_GET_STRING = 2,
    GL_ENTRY_GET_INTEGERV = 15,
    GL_ENTRY_GET_ERROR = 16
};

inline constexpr std::uint32_t GL_EXTENSIONS_NAME = 0x1F03;
inline constexpr std::uint32_t GL_MULTISAMPLE_NAME = 0x809D;

// --- test seam -----------------------------------------------------------------------------------

// Tests: step n of the next inits fails as if the platform had refused it (0: none).
void gl_force_step_failure(std::int32_t step);
bool gl_step_fails(std::int32_t step);

}  // namespace zn
