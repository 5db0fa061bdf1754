// The "OpenGL" driver on X11. libGL is opened by name at run time, as opengl32.dll is on
// Windows: the library and every program linked with it need no GL files to build or start,
// and a machine without libGL just moves on to the next driver. The window layer runs without
// its thread here; the context is current on the program's thread, which flips and polls.
#include "gfx/drivers/display_driver.h"
#include "gfx/drivers/x11/glx/glx_driver.h"

#include <dlfcn.h>

#include <algorithm>

#include "gfx/drivers/x11/x11_driver.h"
#include "gfx/drivers/x11/x11_window.h"

namespace zn::x11 {

namespace {

// GLX's own types, declared here so the build needs no GL headers.
struct GlxConfigRecord;
struct GlxContextRecord;
using GlxConfig = GlxConfigRecord*;
using GlxContext = GlxContextRecord*;

using QueryExtensionFn = Bool (*)(Display*, int*, int*);
using QueryExtensionsStringFn = const char* (*)(Display*, int);
using ChooseConfigFn = GlxConfig* (*)(Display*, int, const int*, int*);
using VisualFromConfigFn = XVisualInfo* (*)(Display*, GlxConfig);
using CreateContextFn = GlxContext (*)(Display*, GlxConfig, int, GlxContext, Bool);
using MakeCurrentFn = Bool (*)(Display*, XID, GlxContext);
using DestroyContextFn = void (*)(Display*, GlxContext);
using SwapBuffersFn = void (*)(Display*, XID);

using EnableFn = void (*)(std::uint32_t);
using GetStringFn = const unsigned char* (*)(std::uint32_t);
using ViewportFn = void (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t);
using GetIntegervFn = void (*)(std::uint32_t, std::int32_t*);
using GetErrorFn = std::uint32_t (*)();

constexpr int GLX_RGBA_TYPE = 0x8014;
constexpr char LIBRARY_NAME[] = "libGL.so.1";

enum GlxFunction : std::int32_t {
    QUERY_EXTENSION,
    QUERY_EXTENSIONS_STRING,
    CHOOSE_CONFIG,
    VISUAL_FROM_CONFIG,
    CREATE_CONTEXT,
    MAKE_CURRENT,
    DESTROY_CONTEXT,
    SWAP_BUFFERS,
    GLX_FUNCTION_COUNT,
};

const char* const GLX_NAMES[GLX_FUNCTION_COUNT + 1] = {
    "glXQueryExtension",        "glXQueryExtensionsString", "glXChooseFBConfig",
    "glXGetVisualFromFBConfig", "glXCreateNewContext",      "glXMakeCurrent",
    "glXDestroyContext",        "glXSwapBuffers",           nullptr,
};

// Reset by every init.
struct GlxState {
    void* library;
    void* glx[GLX_FUNCTION_COUNT];
    void* gl[GL_ENTRY_COUNT];
    GlxConfig config;
    GlxContext context;
    GLAttributeList list;
    const char* glx_names;
    std::int32_t viewport_w, viewport_h;  // the window size the viewport was set for
    char extensions[GL_EXTENSION_TEXT_SIZE];
};

GlxState g_glx{};

template <typename Fn>
Fn glx(GlxFunction f) {
    return reinterpret_cast<Fn>(g_glx.glx[f]);
}
template <typename Fn>
Fn gl(std::int32_t entry) {
    return reinterpret_cast<Fn>(g_glx.gl[entry]);
}

// Mesa keeps process-wide state (its driver's extension tables among them) that it never
// frees: unmapped by a close, it would be made again, and lost, at every open. The library
// stays mapped once opened; closes still balance opens.
void* open_library(const char* file) {
    return dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}
void* library_symbol(void* handle, const char* name) {
    return dlsym(handle, name);
}
void close_library(void* handle) {
    dlclose(handle);
}

constexpr LibraryLoader DLOPEN_LOADER = {
    .open = open_library,
    .symbol = library_symbol,
    .close = close_library,
};
const LibraryLoader* g_loader = &DLOPEN_LOADER;

bool step_fails(GlxStep step) {
    return gl_step_fails(step);
}

struct ChooseContext {
    Display* display;
    int screen;
};

bool choose_config(void* context, const std::int32_t* list) {
    const auto* c = static_cast<const ChooseContext*>(context);
    int count = 0;
    GlxConfig* configs = glx<ChooseConfigFn>(CHOOSE_CONFIG)(c->display, c->screen, list, &count);
    const bool found = configs != nullptr && count > 0;
    if (found)
        g_glx.config = configs[0];  // the best match comes first
    if (configs != nullptr)
        XFree(configs);
    return found;
}

// Before the window: the configuration for the request, and its visual.
bool glx_choose_visual(X11Window& w, const ScreenMode* mode) {
    int error_base = 0, event_base = 0;
    if (step_fails(GLX_STEP_EXTENSION) ||
        !glx<QueryExtensionFn>(QUERY_EXTENSION)(w.display, &error_base, &event_base)) {
        return false;
    }
    g_glx.glx_names = glx<QueryExtensionsStringFn>(QUERY_EXTENSIONS_STRING)(w.display, w.screen);

    GLFormatRequest& request = gl_format_request();
    gl_default_format(request, mode->depth, static_cast<std::int32_t>(window_core().request.flags));
    g_glx.list = gl_attribute_list(request, GLX_ATTRIBUTE_CODES);
    ChooseContext chooser{w.display, w.screen};
    bool chosen =
        !step_fails(GLX_STEP_CONFIG) && gl_choose_lowering(g_glx.list, choose_config, &chooser);
    if (!chosen && !step_fails(GLX_STEP_CONFIG)) {
        // Anything double-buffered that a window can show.
        std::int32_t plain[7];
        std::copy(GLX_ATTRIBUTE_CODES.fixed, GLX_ATTRIBUTE_CODES.fixed + 6, plain);
        plain[6] = 0;
        chosen = choose_config(&chooser, plain);
    }
    if (!chosen)
        return false;

    XVisualInfo* info = step_fails(GLX_STEP_VISUAL)
                            ? nullptr
                            : glx<VisualFromConfigFn>(VISUAL_FROM_CONFIG)(w.display, g_glx.config);
    if (info == nullptr)
        return false;
    w.visual = info->visual;
    w.depth = info->depth;
    XFree(info);
    w.colormap = XCreateColormap(w.display, w.root, w.visual, AllocNone);
    w.own_colormap = true;
    return true;
}

void read_integer(std::uint32_t name, std::int32_t* value) {
    gl<GetIntegervFn>(GL_ENTRY_GET_INTEGERV)(name, value);
}
void clear_error() {
    while (gl<GetErrorFn>(GL_ENTRY_GET_ERROR)() != 0) {
    }
}

// The GL entry points and the extension text; false when one is missing or the context
// cannot take BGRA pixels.
bool load_entry_points() {
    std::fill(std::begin(g_glx.gl), std::end(g_glx.gl), nullptr);
    g_glx.extensions[0] = 0;
    if (step_fails(GLX_STEP_ENTRY_POINTS) ||
        resolve_table(*g_loader, g_glx.library, GL_ENTRY_NAMES, g_glx.gl, GL_ENTRY_COUNT) != 0) {
        return false;
    }
    const unsigned char* names = gl<GetStringFn>(GL_ENTRY_GET_STRING)(GL_EXTENSIONS_NAME);
    gl_extension_text_fill(g_glx.extensions, reinterpret_cast<const char*>(names), g_glx.glx_names);
    return !step_fails(GLX_STEP_BGRA) && gl_has_extension(g_glx.extensions, "GL_EXT_bgra");
}

// After the window: the context, current on this thread.
bool glx_create(X11Window& w, const ScreenMode*) {
    g_glx.context = step_fails(GLX_STEP_CONTEXT)
                        ? nullptr
                        : glx<CreateContextFn>(CREATE_CONTEXT)(w.display, g_glx.config,
                                                               GLX_RGBA_TYPE, nullptr, True);
    if (g_glx.context == nullptr)
        return false;
    if (step_fails(GLX_STEP_MAKE_CURRENT) ||
        !glx<MakeCurrentFn>(MAKE_CURRENT)(w.display, w.window, g_glx.context)) {
        return false;
    }
    if (!load_entry_points())
        return false;
    if (gl_wants_multisample(g_glx.list))
        gl<EnableFn>(GL_ENTRY_ENABLE)(GL_MULTISAMPLE_NAME);
    gl_read_format(read_integer, clear_error, gl_obtained_format());
    g_glx.viewport_w = w.window_w;
    g_glx.viewport_h = w.window_h;
    return true;
}

void glx_destroy(X11Window& w) {
    if (g_glx.context != nullptr) {
        // A dead connection takes the context's server side with it; ours goes with libGL.
        if (!connection_lost()) {
            glx<MakeCurrentFn>(MAKE_CURRENT)(w.display, 0, nullptr);
            glx<DestroyContextFn>(DESTROY_CONTEXT)(w.display, g_glx.context);
        }
        g_glx.context = nullptr;
    }
    if (w.own_colormap && !connection_lost())
        XFreeColormap(w.display, w.colormap);
    w.own_colormap = false;
    w.colormap = 0;
}

const Backend GLX_BACKEND = {
    .choose_visual = glx_choose_visual,
    .create = glx_create,
    .destroy = glx_destroy,
    .present = nullptr,
    .event = nullptr,
};

void do_nothing() {}

}  // namespace

std::int32_t glx_init(const char* title, std::int32_t width, std::int32_t height,
                      std::int32_t depth, std::int32_t refresh, std::int32_t flags) {
    g_glx = GlxState{};
    gl_obtained_format() = GLFormat{};
    if (flags < 0 || !(flags & SCREEN_OPENGL) || (flags & SCREEN_BORDERLESS))
        return -1;
    g_glx.library = step_fails(GLX_STEP_LIBRARY)
                        ? nullptr
                        : load_library_table(*g_loader, LIBRARY_NAME, GLX_NAMES, g_glx.glx);
    if (g_glx.library == nullptr)
        return -1;
    if (step_fails(GLX_STEP_WINDOW_LAYER))
        return -1;
    return x11_window_init(&GLX_BACKEND, title, width, height, std::max(depth, 8), refresh, flags);
}

void glx_exit() {
    x11_exit();  // closes the window, and the context with it
    unload_library(*g_loader, g_glx.library);
    gl_obtained_format() = GLFormat{};
}

void glx_flip() {
    X11Window& w = x11_window();
    if (w.display == nullptr || w.window == 0 || window_core().lost.load() != 0)
        return;
    glx<SwapBuffersFn>(SWAP_BUFFERS)(w.display, w.window);
}

void glx_poll_events() {
    X11Window& w = x11_window();
    if (w.display == nullptr)
        return;
    x11_poll();
    if (g_glx.context == nullptr || window_core().lost.load() != 0)
        return;
    if (w.window_w != g_glx.viewport_w || w.window_h != g_glx.viewport_h) {
        // The window grew into fullscreen or back: the picture stays centred, as in X11 modes.
        g_glx.viewport_w = w.window_w;
        g_glx.viewport_h = w.window_h;
        const WindowRequest& r = window_core().request;
        gl<ViewportFn>(3)(w.offset_x, w.window_h - w.offset_y - r.height, r.width, r.height);
    }
}

void glx_set_loader(const LibraryLoader* loader) {
    g_loader = loader != nullptr ? loader : &DLOPEN_LOADER;
}

const DisplayDriver glx_driver = {
    .name = "OpenGL",
    .init = glx_init,
    .exit = glx_exit,
    .lock = do_nothing,
    .unlock = do_nothing,
    .set_palette = nullptr,
    .wait_vsync = window_wait_vsync,
    .get_mouse = x11_get_mouse,
    .set_mouse = x11_set_mouse,
    .set_window_title = x11_set_title,
    .set_window_pos = x11_set_position,
    .fetch_modes = x11_fetch_modes,
    .flip = glx_flip,
    .poll_events = glx_poll_events,
};

}  // namespace zn::x11
