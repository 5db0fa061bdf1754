// The "OpenGL" driver on Windows: opengl32.dll by name, a hidden set-up window to read the
// extensions and find wglChoosePixelFormatARB, then the display window with the requested
// pixel format and a context current on the program's thread. No driver thread: the program
// flips and polls.
#include "gfx/drivers/display_driver.h"
#include "gfx/drivers/win32/opengl/opengl.h"

#include <algorithm>

#include "gfx/drivers/win32/gdi/gdi.h"
#include "gfx/drivers/win32/window.h"

namespace zn {

namespace {

using CreateContextFn = HGLRC(WINAPI*)(HDC);
using MakeCurrentFn = BOOL(WINAPI*)(HDC, HGLRC);
using DeleteContextFn = BOOL(WINAPI*)(HGLRC);
using GetProcAddressFn = PROC(WINAPI*)(LPCSTR);
using ExtensionsArbFn = const char*(WINAPI*)(HDC);
using ExtensionsExtFn = const char*(WINAPI*)();
using ChoosePixelFormatArbFn = BOOL(WINAPI*)(HDC, const int*, const FLOAT*, UINT, int*, UINT*);

using EnableFn = void(WINAPI*)(unsigned);
using GetStringFn = const unsigned char*(WINAPI*)(unsigned);
using GetIntegervFn = void(WINAPI*)(unsigned, int*);
using GetErrorFn = unsigned(WINAPI*)();

// The loader opens this library by name during init, and wglGetProcAddress is looked up in the
// same handle.
constexpr char LIBRARY_NAME[] = "opengl32.dll";
// The display window is created with only these clip bits; gl_enter_mode later adds either the
// popup style or the overlapped frame style, depending on the current mode.
constexpr DWORD WINDOW_STYLE = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// These values index GlState::context_fns in the same order as CONTEXT_NAMES, and CONTEXT_COUNT
// sets the size of both.
enum ContextFunction : std::int32_t { CREATE_CONTEXT, MAKE_CURRENT, DELETE_CONTEXT, CONTEXT_COUNT };
// The extra slot holds the null that ends the list, so the table loader can find the end of the
// names.
const char* const CONTEXT_NAMES[CONTEXT_COUNT + 1] = {"wglCreateContext", "wglMakeCurrent",
                                                      "wglDeleteContext", nullptr};

// Reset by every init.
struct GlState {
    // This is the handle from the loader's open call; while it stays null, gl_exit skips the
    // context, DC, window and library teardown.
    void* module;
    // These wgl functions are resolved from the library itself, not through wglGetProcAddress, and
    // are called through create_context, make_current and delete_context.
    void* context_fns[CONTEXT_COUNT];
    // This is set on the setup window; extension_function returns null for every name until it is
    // set.
    GetProcAddressFn get_proc;
    // This stays null unless the probe loaded the entry points, found WGL_ARB_pixel_format in the
    // extension text, and the function resolved; without it, choose_format uses ChoosePixelFormat.
    ChoosePixelFormatArbFn choose_arb;
    // These are indexed by GL_ENTRY_* values and resolved in load_entry_points; the pointers stay
    // valid after the setup context is deleted, because they are used later on the display
    // window's context.
    void* gl[GL_ENTRY_COUNT];
    HGLRC context;
    // gl_init gets this DC, and it is held until gl_exit releases it; gl_flip swaps through it.
    HDC dc;
    // The list is built from the format request and handed to gl_choose_lowering; wgl_state
    // reports it after that call.
    GLAttributeList list;
    // This holds the GL and WGL extension names in one buffer, written by gl_extension_text_fill
    // and searched by gl_has_extension.
    char extensions[GL_EXTENSION_TEXT_SIZE];
};

// There is one driver instance; gl_init replaces it with a value-initialised GlState, so nothing
// from an earlier run remains.
GlState g_gl{};

// Reinterprets an untyped symbol address as the function pointer type it is called through.
template <typename Fn>
Fn as(void* p) {
    return reinterpret_cast<Fn>(p);
}
template <typename Fn>
Fn gl(std::int32_t entry) {
    return as<Fn>(g_gl.gl[entry]);
}
// These three accessors call into the table that load_library_table filled, so they are only
// usable after the library step of gl_init has succeeded.
CreateContextFn create_context() {
    return as<CreateContextFn>(g_gl.context_fns[CREATE_CONTEXT]);
}
MakeCurrentFn make_current() {
    return as<MakeCurrentFn>(g_gl.context_fns[MAKE_CURRENT]);
}
DeleteContextFn delete_context() {
    return as<DeleteContextFn>(g_gl.context_fns[DELETE_CONTEXT]);
}

// The default loader wraps LoadLibraryA, GetProcAddress and FreeLibrary behind untyped handles, so
// gl_set_loader can swap in a test loader with the same shape.
void* open_library(const char* file) {
    return reinterpret_cast<void*>(LoadLibraryA(file));
}
void* library_symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void close_library(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}

constexpr LibraryLoader WINDOWS_LOADER = {
    .open = open_library,
    .symbol = library_symbol,
    .close = close_library,
};
// Every library and symbol lookup in this file goes through this pointer, so gl_set_loader must be
// called before gl_init for a test loader to take effect.
const LibraryLoader* g_loader = &WINDOWS_LOADER;

// Tests use this to make a named init step report failure, so each failure path can be reached.
bool step_fails(WglStep step) {
    return gl_step_fails(step);
}

// wglGetProcAddress answers some failures with small numbers rather than null.
void* extension_function(const char* name) {
    if (g_gl.get_proc == nullptr)
        return nullptr;
    const auto p = reinterpret_cast<std::uintptr_t>(g_gl.get_proc(name));
    // Return values 0 to 3 and all-ones are turned into null, so callers only need a null check.
    return p > 3 && p != static_cast<std::uintptr_t>(-1) ? reinterpret_cast<void*>(p) : nullptr;
}

// This is the base format: drawable to a window, OpenGL, double buffered, RGBA; every size field
// stays zero until a caller fills it in.
PIXELFORMATDESCRIPTOR descriptor() {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    return pfd;
}

// Descriptor fields are single bytes, so only the low 8 bits are kept; a request of 257 bits would
// become 1.
BYTE low_byte(std::int32_t v) {
    return static_cast<BYTE>(v & 0xFF);
}

// This descriptor is also the one passed to SetPixelFormat when the ARB chooser picked the format
// number.
PIXELFORMATDESCRIPTOR descriptor_for(const GLFormatRequest& r) {
    PIXELFORMATDESCRIPTOR pfd = descriptor();
    pfd.cColorBits = low_byte(r.colour_bits);
    pfd.cRedBits = low_byte(r.red_bits);
    pfd.cGreenBits = low_byte(r.green_bits);
    pfd.cBlueBits = low_byte(r.blue_bits);
    pfd.cAlphaBits = low_byte(r.alpha_bits);
    pfd.cDepthBits = low_byte(r.depth_bits);
    // The accumulation channel sizes are copied only when a total is requested; otherwise all of
    // them stay zero.
    if (r.accum_bits != 0) {
        pfd.cAccumBits = low_byte(r.accum_bits);
        pfd.cAccumRedBits = low_byte(r.accum_red_bits);
        pfd.cAccumGreenBits = low_byte(r.accum_green_bits);
        pfd.cAccumBlueBits = low_byte(r.accum_blue_bits);
        pfd.cAccumAlphaBits = low_byte(r.accum_alpha_bits);
    }
    if (r.stencil_bits != 0)
        pfd.cStencilBits = low_byte(r.stencil_bits);
    return pfd;
}

// The GL entry points and the extension text; false when one is missing or BGRA pixels are
// not understood.
bool load_entry_points(const char* wgl_names) {
    // Clearing first means a failed resolve leaves no pointers behind from an earlier attempt.
    std::fill(std::begin(g_gl.gl), std::end(g_gl.gl), nullptr);
    // The empty text makes gl_has_extension find nothing if the code returns early.
    g_gl.extensions[0] = 0;
    if (step_fails(WGL_STEP_ENTRY_POINTS) ||
        resolve_table(*g_loader, g_gl.module, GL_ENTRY_NAMES, g_gl.gl, GL_ENTRY_COUNT) != 0) {
        return false;
    }
    // glGetString needs a current context, which probe_with_setup_window has made current;
    // wgl_names is null when neither WGL string function was found.
    const unsigned char* names = gl<GetStringFn>(GL_ENTRY_GET_STRING)(GL_EXTENSIONS_NAME);
    gl_extension_text_fill(g_gl.extensions, reinterpret_cast<const char*>(names), wgl_names);
    // Without GL_EXT_bgra the whole probe fails, and gl_init returns -1.
    return !step_fails(WGL_STEP_BGRA) && gl_has_extension(g_gl.extensions, "GL_EXT_bgra");
}

// A hidden window with a plain format and a context current on it: only then do the
// extension strings and wglChoosePixelFormatARB answer.
bool probe_with_setup_window() {
    WindowState& ws = window_state();
    // The setup window uses the class that window_init registered, so window_init has to run
    // first.
    HWND setup = step_fails(WGL_STEP_SETUP_WINDOW)
                     ? nullptr
                     : CreateWindowExA(0, window_core().request.class_name, "OpenGL setup",
                                       WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 8, 8,
                                       nullptr, nullptr, ws.instance, nullptr);
    if (setup == nullptr)
        return false;
    HDC dc = GetDC(setup);
    // This asks for a plain 32-bit depth format only to get a context; the display window's format
    // is chosen later, on another window, because a window's pixel format can be set only once.
    PIXELFORMATDESCRIPTOR pfd = descriptor();
    pfd.cDepthBits = 32;
    // These results are not checked; if they fail, the context below comes back null and the probe
    // fails.
    SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
    HGLRC context = create_context()(dc);
    if (context != nullptr)
        make_current()(dc, context);

    // This is looked up only after the context is current. The ARB string function takes the DC,
    // while the EXT one takes no argument.
    g_gl.get_proc = as<GetProcAddressFn>(g_loader->symbol(g_gl.module, "wglGetProcAddress"));
    const char* wgl_names = nullptr;
    if (void* arb = extension_function("wglGetExtensionsStringARB")) {
        wgl_names = as<ExtensionsArbFn>(arb)(dc);
    } else if (void* ext = extension_function("wglGetExtensionsStringEXT")) {
        wgl_names = as<ExtensionsExtFn>(ext)();  // takes nothing: stdcall pops no argument
    }
    // Entry points are loaded only when a context exists; the chooser is fetched only when both
    // the loading succeeded and the extension is listed.
    const bool loaded = context != nullptr && load_entry_points(wgl_names);
    if (loaded && gl_has_extension(g_gl.extensions, "WGL_ARB_pixel_format")) {
        g_gl.choose_arb = as<ChoosePixelFormatArbFn>(extension_function("wglChoosePixelFormatARB"));
    }

    // The setup context is released and deleted before the window is destroyed; the display window
    // gets its own context in gl_init.
    make_current()(nullptr, nullptr);
    if (context != nullptr)
        delete_context()(context);
    ReleaseDC(setup, dc);
    DestroyWindow(setup);
    return loaded;
}

// This struct carries the DC into choose_arb and the chosen format back out, through the
// callback's void pointer.
struct ChooseResult {
    HDC dc;
    int format;
};

// This asks for one format matching the list. It returns false when the call fails, reports no
// match, or gives format 0, which tells gl_choose_lowering that this list produced nothing.
bool choose_arb(void* context, const std::int32_t* list) {
    auto* result = static_cast<ChooseResult*>(context);
    int format = 0;
    UINT count = 0;
    const BOOL ok = g_gl.choose_arb(result->dc, reinterpret_cast<const int*>(list), nullptr, 1,
                                    &format, &count);
    if (!ok || count == 0 || format == 0)
        return false;
    result->format = format;
    return true;
}

// The display window's format: the extension's chooser with lowering, else the plain one.
int choose_format(PIXELFORMATDESCRIPTOR& pfd) {
    // A return of 0 means there is no format, and gl_init gives up.
    if (step_fails(WGL_STEP_PIXEL_FORMAT))
        return 0;
    ChooseResult result{g_gl.dc, 0};
    // The ARB path is used only when the chooser was found and gl_choose_lowering reports success;
    // otherwise the plain descriptor decides.
    if (g_gl.choose_arb != nullptr && gl_choose_lowering(g_gl.list, choose_arb, &result)) {
        return result.format;
    }
    // ChoosePixelFormat returns 0 on failure, and gl_init checks for that.
    return ChoosePixelFormat(g_gl.dc, &pfd);
}

// These are adapters in the shape gl_read_format expects, and they call through the resolved GL
// entries.
void read_integer(std::uint32_t name, std::int32_t* value) {
    gl<GetIntegervFn>(GL_ENTRY_GET_INTEGERV)(name, reinterpret_cast<int*>(value));
}
void clear_error() {
    // The loop drains every pending error flag, so the reads that follow are not blamed on earlier
    // calls.
    while (gl<GetErrorFn>(GL_ENTRY_GET_ERROR)() != 0) {
    }
}

// GL draws through its own context, so WM_PAINT has nothing to paint, and the driver's lock and
// unlock do nothing.
void paint_nothing() {}
void do_nothing() {}

// The layer's title call gives back a display lock the program holds; this driver's lock is
// no lock, and no other thread owns the window.
void set_title(const char* title) {
    // Before the window exists, or when the title is null, nothing is set.
    if (window_state().hwnd != nullptr && title != nullptr) {
        SetWindowTextA(window_state().hwnd, title);
    }
}

}  // namespace

// Each step depends on the one before it: the library, then the window layer (class registration),
// then the setup probe, the display window, the mode, the format and finally the context. The
// first failing step returns -1 without undoing the earlier ones.
std::int32_t gl_init(const char* title, std::int32_t width, std::int32_t height, std::int32_t depth,
                     std::int32_t refresh, std::int32_t flags) {
    // All three shared states are reset before any check, so an earlier run leaves nothing behind.
    window_state() = WindowState{};
    g_gl = GlState{};
    gl_obtained_format() = GLFormat{};
    // Only framed OpenGL windows are accepted; negative flags are rejected before any bit is
    // tested.
    if (flags < 0 || !(flags & SCREEN_OPENGL) || (flags & SCREEN_BORDERLESS))
        return -1;

    g_gl.module =
        step_fails(WGL_STEP_LIBRARY)
            ? nullptr
            : load_library_table(*g_loader, LIBRARY_NAME, CONTEXT_NAMES, g_gl.context_fns);
    if (g_gl.module == nullptr)
        return -1;

    // The hooks are installed before window_init; fullscreen_toggle in the window procedure calls
    // them, and no present hook is set.
    WindowState& ws = window_state();
    ws.open_hook = gl_enter_mode;
    ws.close_hook = gl_leave_mode;
    ws.paint_hook = paint_nothing;
    if (step_fails(WGL_STEP_WINDOW_LAYER) ||
        window_init(title, width, height, std::max(depth, 8), refresh, flags) != 0) {
        return -1;
    }
    if (!probe_with_setup_window())
        return -1;
    // The window is created at 8 by 8 at the origin; gl_enter_mode then sets its style, size and
    // position.
    if (step_fails(WGL_STEP_WINDOW) || window_create(WINDOW_STYLE, 0, 0, 0, 8, 8) != 0) {
        return -1;
    }
    // The fullscreen display change happens here, before the pixel format is chosen, so the screen
    // mode's depth is current when the format is picked.
    if (step_fails(WGL_STEP_ENTER_MODE) || gl_enter_mode() != 0)
        return -1;

    GLFormatRequest& request = gl_format_request();
    const ScreenMode* mode = screen_mode();
    // The default format uses the screen mode's depth when a mode exists, and the requested depth
    // otherwise.
    gl_default_format(request, mode != nullptr ? mode->depth : depth, flags);
    g_gl.list = gl_attribute_list(request, WGL_ATTRIBUTE_CODES);
    PIXELFORMATDESCRIPTOR pfd = descriptor_for(request);

    g_gl.dc = GetDC(ws.hwnd);
    const int format = choose_format(pfd);
    if (format == 0)
        return -1;
    if (step_fails(WGL_STEP_SET_FORMAT) || !SetPixelFormat(g_gl.dc, format, &pfd))
        return -1;
    g_gl.context = step_fails(WGL_STEP_CONTEXT) ? nullptr : create_context()(g_gl.dc);
    if (g_gl.context == nullptr)
        return -1;
    // The context is current on the thread that called gl_init, so GL calls and gl_flip belong on
    // that thread.
    make_current()(g_gl.dc, g_gl.context);

    // Multisampling is switched on only when the attribute list asks for samples.
    if (gl_wants_multisample(g_gl.list))
        gl<EnableFn>(GL_ENTRY_ENABLE)(GL_MULTISAMPLE_NAME);
    // The sizes the context actually got are read back into the obtained format, which may differ
    // from the request.
    gl_read_format(read_integer, clear_error, gl_obtained_format());
    return 0;
}

// Teardown runs in this order: context, DC, display mode, window, library. window_exit runs even
// when the library never loaded.
void gl_exit() {
    WindowState& ws = window_state();
    if (g_gl.module != nullptr) {
        if (g_gl.context != nullptr) {
            make_current()(nullptr, nullptr);
            delete_context()(g_gl.context);
            g_gl.context = nullptr;
        }
        if (g_gl.dc != nullptr) {
            ReleaseDC(ws.hwnd, g_gl.dc);
            g_gl.dc = nullptr;
        }
        if (window_core().request.flags & SCREEN_FULLSCREEN)
            ChangeDisplaySettingsA(nullptr, 0);
        if (ws.hwnd != nullptr) {
            DestroyWindow(ws.hwnd);
            ws.hwnd = nullptr;
        }
        unload_library(*g_loader, g_gl.module);
    }
    gl_obtained_format() = GLFormat{};
    window_exit();
}

void gl_flip() {
    // This does nothing before init has obtained a DC, or after gl_exit.
    if (g_gl.dc != nullptr)
        SwapBuffers(g_gl.dc);
}

void gl_poll_events() {
    // Key-down flags are refreshed only while the window is active; then this thread dispatches
    // its pending messages.
    if (window_core().active.load() != 0)
        sync_key_down();
    window_pump_messages();
}

// Fullscreen changes the display to width by height at the given depth and strips the frame.
// Windowed mode grows the client size by the frame and centres the window. For example, a 640x480
// client whose frame makes the window 656x519 on a 1920x1080 screen gets x = (1920-656)>>1 = 632
// and y = (1080-519)>>1 = 280.
std::int32_t gl_enter_mode() {
    WindowState& ws = window_state();
    const WindowRequest& r = window_core().request;
    auto style = static_cast<DWORD>(GetWindowLongA(ws.hwnd, GWL_STYLE));
    int x = 0, y = 0, w = r.width, h = r.height;
    HWND after = HWND_TOP;
    UINT position_flags = SWP_FRAMECHANGED;
    if (r.flags & SCREEN_FULLSCREEN) {
        DEVMODEA dm{};
        dm.dmSize = sizeof dm;
        dm.dmPelsWidth = static_cast<DWORD>(r.width);
        dm.dmPelsHeight = static_cast<DWORD>(r.height);
        dm.dmBitsPerPel = static_cast<DWORD>(r.depth);
        dm.dmDisplayFrequency = static_cast<DWORD>(r.refresh);
        dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        // On a refusal the window is left as it was; fullscreen_toggle then switches back to the
        // previous state.
        if (ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
            return -1;
        style = (style & ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW)) | WS_POPUP;
    } else {
        // Removing the thick frame stops resizing by dragging. The maximize box remains unless
        // SCREEN_FIXED is set, and maximizing is turned into a fullscreen toggle by WM_SIZE.
        style = (style | WS_OVERLAPPEDWINDOW) & ~static_cast<DWORD>(WS_POPUP | WS_THICKFRAME);
        if (r.flags & SCREEN_FIXED)
            style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
        RECT outer{0, 0, r.width, r.height};
        AdjustWindowRect(&outer, style, FALSE);
        w = outer.right - outer.left;
        h = outer.bottom - outer.top;
        x = (GetSystemMetrics(SM_CXSCREEN) - w) >> 1;
        y = (GetSystemMetrics(SM_CYSCREEN) - h) >> 1;
        after = nullptr;
        position_flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER |
                         SWP_NOSENDCHANGING;
    }
    SetWindowLongA(ws.hwnd, GWL_STYLE, static_cast<LONG>(style));
    SetWindowPos(ws.hwnd, after, x, y, w, h, position_flags);
    ShowWindow(ws.hwnd, SW_SHOW);
    SetForegroundWindow(ws.hwnd);
    // The window is marked active directly, so gl_poll_events syncs key flags without waiting for
    // WM_ACTIVATE.
    window_core().active.store(1);
    if (ScreenMode* mode = screen_mode(); mode != nullptr) {
        HDC dc = GetDC(ws.hwnd);
        // The refresh rate is read from the display after any mode change, rather than copied from
        // the request.
        mode->refresh_rate = GetDeviceCaps(dc, VREFRESH);
        ReleaseDC(ws.hwnd, dc);
    }
    return 0;
}

void gl_leave_mode() {
    // This undoes what gl_enter_mode did: the original display settings come back and the window
    // is hidden, not destroyed.
    if (window_core().request.flags & SCREEN_FULLSCREEN)
        ChangeDisplaySettingsA(nullptr, 0);
    ShowWindow(window_state().hwnd, SW_HIDE);
}

void gl_set_loader(const LibraryLoader* loader) {
    // Passing null restores the LoadLibraryA loader.
    g_loader = loader != nullptr ? loader : &WINDOWS_LOADER;
}

WglState wgl_state() {
    return {g_gl.context, g_gl.dc, g_gl.choose_arb != nullptr, g_gl.list, g_gl.extensions};
}

// Mode listing is borrowed from the GDI driver; there is no palette, and the program's own calls
// drive flipping and polling.
const DisplayDriver opengl_driver = {
    .name = "OpenGL",
    .init = gl_init,
    .exit = gl_exit,
    .lock = do_nothing,
    .unlock = do_nothing,
    .set_palette = nullptr,
    .wait_vsync = window_wait_vsync,
    .get_mouse = window_get_mouse,
    .set_mouse = window_set_mouse,
    .set_window_title = set_title,
    .set_window_pos = window_set_position,
    .fetch_modes = gdi_fetch_modes,
    .flip = gl_flip,
    .poll_events = gl_poll_events,
};

}  // namespace zn
