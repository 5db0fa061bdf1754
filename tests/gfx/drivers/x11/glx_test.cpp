// The GLX "OpenGL" driver on a private Xvfb with Mesa: refusals, a frame rendered and flipped
// reaching the window, the format asked for and got, keys through the program's own poll,
// primitives into the pages, and an open failing at each step leaving nothing behind.
#include "gfx/drivers/x11/x11_fixture.h"

#include <dlfcn.h>

#include <filesystem>

#include "gfx/drivers/x11/glx/glx_driver.h"
#include "gfx/drivers/x11/x11_window.h"

#if ZNGFX_HAVE_XTST
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif
#if ZNGFX_HAVE_XRES
#include <X11/extensions/XRes.h>
#endif

namespace zn::test {

namespace {

// Leak checking (when the tests run under LeakSanitizer): Mesa keeps a few blocks for good
// the first time a display uses its driver, and unloads the code that points to them when
// the display closes. What the driver allocates itself is counted by the tests below.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));
struct MesaAllocations {
    MesaAllocations() {
        if (__lsan_disable != nullptr)
            __lsan_disable();
    }
    ~MesaAllocations() {
        if (__lsan_enable != nullptr)
            __lsan_enable();
    }
};

// ThreadSanitizer: the renderer's own threads lock and unlock inside Mesa, seen only through
// the interceptors, and that reads as races; everything of ours is still checked.
extern "C" const char* __tsan_default_suppressions() {
    // Mesa's software renderer races inside itself; libX11 unlocks a display lock it has
    // already torn down when a connection breaks under a call (the killed-connection test).
    return "race:swrast_dri.so\nmutex:libX11.so.6\n";
}

// dlopen as the driver does it, with a count of what is still open.
int g_open_libraries = 0;
void* counted_open(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle != nullptr)
        ++g_open_libraries;
    return handle;
}
void* counted_symbol(void* handle, const char* name) {
    return dlsym(handle, name);
}
void counted_close(void* handle) {
    --g_open_libraries;
    dlclose(handle);
}
constexpr LibraryLoader COUNTING_LOADER = {counted_open, counted_symbol, counted_close};

struct ServerCounts {
    int clients = 0;
    long resources = 0;
    unsigned root_children = 0;
    bool operator==(const ServerCounts&) const = default;
};

ServerCounts server_counts(Display* display) {
    ServerCounts counts;
    XSync(display, False);
    Window root = 0, parent = 0, *children = nullptr;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children,
               &counts.root_children);
    if (children != nullptr)
        XFree(children);
#if ZNGFX_HAVE_XRES
    XResClient* clients = nullptr;
    XResQueryClients(display, &counts.clients, &clients);
    for (int i = 0; i < counts.clients; ++i) {
        int types = 0;
        XResType* kinds = nullptr;
        XResQueryClientResources(display, clients[i].resource_base, &types, &kinds);
        for (int k = 0; k < types; ++k)
            counts.resources += static_cast<long>(kinds[k].count);
        if (kinds != nullptr)
            XFree(kinds);
    }
    if (clients != nullptr)
        XFree(clients);
#endif
    return counts;
}

// The GL 1.1 calls a test renders with, from the same libGL the driver opened.
struct TestGl {
    void* library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    template <typename Fn>
    Fn get(const char* name) {
        return reinterpret_cast<Fn>(library != nullptr ? dlsym(library, name) : nullptr);
    }
    ~TestGl() {
        if (library != nullptr)
            dlclose(library);
    }
};

class GlxModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        x11::xlib_setup();
        const XvfbServer* server = shared_xvfb(24);
        ASSERT_NE(server, nullptr) << "Xvfb could not be started";
        setenv("DISPLAY", server->name().c_str(), 1);
        unsetenv("ZAVEV");
        display_ = XOpenDisplay(server->name().c_str());
        ASSERT_NE(display_, nullptr);
        x11::glx_set_loader(&COUNTING_LOADER);
        g_open_libraries = 0;
        gl_set_format(nullptr);
    }

    void TearDown() override {
        screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
        gl_force_step_failure(0);
        x11::glx_set_loader(nullptr);
        gl_set_format(nullptr);
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }

    // An OpenGL mode through the list as it stands (X11 first, then OpenGL).
    bool open(std::int32_t flags, std::int32_t depth = 32) {
        return screen_open_sized(64, 48, depth, 1, flags, 0) == 0 &&
               screen_mode()->driver == &x11::glx_driver;
    }

    // The window's pixel at (x, y) as 0xRRGGBB, read by the test's own connection.
    std::uint32_t window_pixel(int x, int y) {
        XSync(display_, False);
        XImage* image =
            XGetImage(display_, x11::x11_window().window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0xFFFFFFFF;
        const std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    MesaAllocations mesa_;  // from before SetUp to after TearDown
    Display* display_ = nullptr;
};

TEST_F(GlxModeTest, RefusedWithoutOpenglAndWhenBorderless) {
    for (std::int32_t flags :
         {0, SCREEN_FULLSCREEN, SCREEN_OPENGL | SCREEN_BORDERLESS, SCREEN_HEADLESS}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(x11::glx_init("t", 64, 48, 32, 0, flags), -1);
        x11::glx_exit();
        EXPECT_EQ(g_open_libraries, 0);  // refused before libGL was opened
    }
    // Through the mode set: no driver in the list serves a borderless OpenGL mode.
    setenv("ZAVEV", "OpenGL", 1);
    EXPECT_NE(screen_open_sized(64, 48, 32, 1, SCREEN_OPENGL | SCREEN_BORDERLESS, 0), 0);
    // And the X11 driver still serves the other modes first.
    unsetenv("ZAVEV");
    ASSERT_EQ(screen_open_sized(64, 48, 32, 1, 0, 0), 0);
    EXPECT_EQ(screen_mode()->driver, &x11::x11_driver);
    EXPECT_EQ(screen_flip(), 1);
}

TEST_F(GlxModeTest, RenderedFrameReachesTheWindowAfterFlip) {
    ASSERT_TRUE(open(SCREEN_OPENGL));
    EXPECT_NE(screen_mode()->flags & SM_OPENGL, 0u);
    EXPECT_EQ(g_open_libraries, 1);
    TestGl gl;
    auto clear_colour = gl.get<void (*)(float, float, float, float)>("glClearColor");
    auto clear = gl.get<void (*)(unsigned)>("glClear");
    auto finish = gl.get<void (*)()>("glFinish");
    ASSERT_TRUE(clear_colour && clear && finish);

    const std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x804020};
    for (std::uint32_t c : colours) {
        clear_colour(static_cast<float>(c >> 16) / 255.0f,
                     static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(c & 0xFF) / 255.0f, 1.0f);
        clear(0x4000);  // GL_COLOR_BUFFER_BIT
        finish();
        EXPECT_EQ(screen_flip(), 0);
        screen_poll_events();
        EXPECT_EQ(window_pixel(0, 0), c);
        EXPECT_EQ(window_pixel(63, 47), c);
    }

    // The runtime's own primitives draw into the pages and crash nothing.
    draw_ellipse(nullptr, 32, 24, 10, 0xFFFFFF, 0, 0, ELLIPSE_WHOLE_END, -1, 4);
    const std::uint32_t* centre =
        reinterpret_cast<const std::uint32_t*>(screen_mode()->visible_buffer) + 24 * 64 + 32;
    EXPECT_EQ(*centre & 0xFFFFFF, 0xFFFFFFu);

    screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
    EXPECT_EQ(g_open_libraries, 0);
}

TEST_F(GlxModeTest, FormatAskedForAndGot) {
    GLFormatRequest wanted{};
    wanted.depth_bits = 24;
    ASSERT_EQ(gl_set_format(&wanted), 0);
    ASSERT_TRUE(open(SCREEN_OPENGL | SCREEN_STENCIL, 16));
    GLFormat got{};
    ASSERT_EQ(gl_get_format(&got), 0);
    EXPECT_GE(got.red_bits, 5);
    EXPECT_GE(got.green_bits, 5);
    EXPECT_GE(got.blue_bits, 5);
    EXPECT_EQ(got.colour_bits, got.red_bits + got.green_bits + got.blue_bits + got.alpha_bits);
    EXPECT_GE(got.depth_bits, 24);
    EXPECT_GE(got.stencil_bits, 8);
    // The request now holds what this open filled in for a 16-bit mode.
    EXPECT_EQ(gl_format().colour_bits, 16);
    EXPECT_EQ(gl_format().stencil_bits, 8);

    // Multisampling: whatever the server offers after lowering, the mode opens.
    screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
    EXPECT_EQ(gl_get_format(&got), 1);
    gl_set_format(nullptr);
    ASSERT_TRUE(open(SCREEN_OPENGL | SCREEN_MULTISAMPLE));
    ASSERT_EQ(gl_get_format(&got), 0);
    EXPECT_TRUE(got.samples == 0 || got.samples == 2 || got.samples >= 4) << got.samples;
    EXPECT_EQ(got.red_bits, 8);
}

TEST_F(GlxModeTest, FullscreenKeepsThePictureCentredThroughTheViewport) {
    ASSERT_TRUE(open(SCREEN_OPENGL));
    TestGl gl;
    auto get_integers = gl.get<void (*)(unsigned, int*)>("glGetIntegerv");
    ASSERT_TRUE(get_integers);
    int viewport[4] = {};
    get_integers(0x0BA2, viewport);  // GL_VIEWPORT
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 0, 64, 48}));

    // No window manager on the test server: the window itself covers the screen.
    x11::toggle_fullscreen(x11::x11_window());
    XSync(display_, False);
    for (int i = 0; i < 200 && x11::x11_window().window_w != 1024; ++i) {
        screen_poll_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(x11::x11_window().window_w, 1024);
    screen_poll_events();
    get_integers(0x0BA2, viewport);
    // GL counts rows from the bottom: the picture at (480, 360) from the top left.
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4),
              (std::vector<int>{480, 768 - 360 - 48, 64, 48}));

    x11::toggle_fullscreen(x11::x11_window());
    for (int i = 0; i < 200 && x11::x11_window().window_w != 64; ++i) {
        screen_poll_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    screen_poll_events();
    get_integers(0x0BA2, viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 0, 64, 48}));
}

#if ZNGFX_HAVE_XTST
TEST_F(GlxModeTest, KeysArriveThroughTheProgramsPoll) {
    ASSERT_TRUE(open(SCREEN_OPENGL));
    auto poll_until = [](const std::function<bool()>& done) {
        for (int i = 0; i < 400; ++i) {
            screen_poll_events();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    ASSERT_TRUE(poll_until([] { return x11::window_core().active.load() != 0; }));
    take_keys();
    const KeyCode escape = XKeysymToKeycode(display_, XK_Escape);
    XTestFakeKeyEvent(display_, escape, True, 0);
    XSync(display_, False);
    EXPECT_TRUE(poll_until([] { return screen_mode()->key_down[1] == 1; }));
    EXPECT_EQ(take_keys(), std::vector<std::int32_t>{27});
    XTestFakeKeyEvent(display_, escape, False, 0);
    XSync(display_, False);
    EXPECT_TRUE(poll_until([] { return screen_mode()->key_down[1] == 0; }));
}
#endif

TEST_F(GlxModeTest, FailingAtEachStepLeavesNothingBehind) {
    // A first open and close, so what the server and libGL keep for the process is made.
    ASSERT_TRUE(open(SCREEN_OPENGL));
    screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
    const ServerCounts before = server_counts(display_);
    setenv("ZAVEV", "OpenGL", 1);
    for (std::int32_t step = 1; step <= x11::GLX_STEP_COUNT; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        gl_force_step_failure(step);
        EXPECT_NE(screen_open_sized(64, 48, 32, 1, SCREEN_OPENGL, 0), 0);
        EXPECT_EQ(screen_mode(), nullptr);
        EXPECT_EQ(g_open_libraries, 0);
        EXPECT_EQ(x11::window_core().running.load(), 0);
        EXPECT_EQ(x11::x11_window().display, nullptr);
        EXPECT_EQ(server_counts(display_), before);
    }
    gl_force_step_failure(0);
    ASSERT_TRUE(open(SCREEN_OPENGL));
    screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
    EXPECT_EQ(g_open_libraries, 0);
    EXPECT_EQ(server_counts(display_), before);
}

}  // namespace

}  // namespace zn::test
