// The WGL "OpenGL" driver under real Win32 (Wine with Mesa): refusals, a frame rendered and
// flipped, the format got, the fixed window's style and place, keys through the program's
// poll, and an init failing at each step leaving no library, window or display mode behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "input/key_queue.h"
#include "gfx/core/mode_set.h"
#include "gfx/drivers/win32/opengl/opengl.h"
#include "gfx/drivers/win32/window.h"
#include "zn/zngfx.h"

namespace zn::test {

namespace {

// Counts libraries opened through the installed loader minus those closed, so any nonzero value
// after exit is a library left open.
int g_open_libraries = 0;
// Only a load that succeeds is counted.
void* counted_open(const char* file) {
    HMODULE module = LoadLibraryA(file);
    if (module != nullptr)
        ++g_open_libraries;
    return reinterpret_cast<void*>(module);
}
void* counted_symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void counted_close(void* handle) {
    --g_open_libraries;
    FreeLibrary(static_cast<HMODULE>(handle));
}
constexpr LibraryLoader COUNTING_LOADER = {counted_open, counted_symbol, counted_close};

// Counts the test thread's windows; the checks expect 0 after every exit.
BOOL CALLBACK count_window(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}
int thread_windows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), count_window, reinterpret_cast<LPARAM>(&count));
    return count;
}

struct DisplaySize {
    DWORD width, height, bits;
    bool operator==(const DisplaySize&) const = default;
};
DisplaySize display_size() {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    // Reads the current display mode, so a mode change left behind by a failed open shows as a
    // different size or depth.
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm);
    return {dm.dmPelsWidth, dm.dmPelsHeight, dm.dmBitsPerPel};
}

// GL 1.1 calls from opengl32, for the test's own rendering.
template <typename Fn>
Fn gl_call(const char* name) {
    // Resolves the name in an opengl32 already loaded in the process; GetModuleHandleA does not
    // load the library.
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("opengl32.dll"), name)));
}

class WglTest : public ::testing::Test {
protected:
    void SetUp() override {
        gl_set_loader(&COUNTING_LOADER);
        // Reset after the loader is installed, so each test counts only its own loads.
        g_open_libraries = 0;
        gl_set_format(nullptr);
        SetEnvironmentVariableA("ZAVEV", nullptr);
    }
    void TearDown() override {
        // Closing before the loader is removed lets the close go through counted_close and be
        // counted.
        screen_close_at_exit();
        // Step 0 turns the forced failure off for the next test.
        gl_force_step_failure(0);
        gl_set_loader(nullptr);
        gl_set_format(nullptr);
    }
    // True only when the open succeeded and the GL driver was the one chosen.
    bool open(std::int32_t flags, std::int32_t depth = 32) {
        return screen_open_sized(64, 48, depth, 1, flags, 0) == 0 &&
               screen_mode()->driver == &opengl_driver;
    }
};

TEST_F(WglTest, RefusedWithoutOpenglAndWhenBorderless) {
    for (std::int32_t flags :
         {0, SCREEN_FULLSCREEN, SCREEN_OPENGL | SCREEN_BORDERLESS, SCREEN_HEADLESS}) {
        SCOPED_TRACE(flags);
        // Each of these flag sets makes gl_init return -1.
        EXPECT_EQ(gl_init("t", 64, 48, 32, 0, flags), -1);
        gl_exit();
        // Every refusal loads no library and leaves no window.
        EXPECT_EQ(g_open_libraries, 0);
        EXPECT_EQ(thread_windows(), 0);
    }
    ASSERT_EQ(screen_open_sized(64, 48, 32, 1, 0, 0), 0);
    // Without SCREEN_OPENGL another driver takes the mode, and screen_flip there returns 1 instead
    // of the 0 seen after a GL frame.
    EXPECT_NE(screen_mode()->driver, &opengl_driver);
    EXPECT_EQ(screen_flip(), 1);
}

TEST_F(WglTest, RendersInTheFormatAskedForInAFixedCentredWindow) {
    GLFormatRequest wanted{};
    // Only a stencil size is asked for; every other field is left at zero.
    wanted.stencil_bits = 8;
    gl_set_format(&wanted);
    ASSERT_TRUE(open(SCREEN_OPENGL | SCREEN_FIXED));
    // Exactly one library was loaded for the context.
    EXPECT_EQ(g_open_libraries, 1);
    EXPECT_TRUE(wgl_state().choose_pixel_format_arb) << "Wine offers WGL_ARB_pixel_format";

    GLFormat got{};
    ASSERT_EQ(gl_get_format(&got), 0);
    EXPECT_EQ(got.red_bits, 8);
    EXPECT_EQ(got.green_bits, 8);
    EXPECT_EQ(got.blue_bits, 8);
    // The depth buffer is checked only for at least 16 bits, since none was asked for.
    EXPECT_GE(got.depth_bits, 16);
    EXPECT_GE(got.stencil_bits, 8);

    using ClearColourFn = void(WINAPI*)(float, float, float, float);
    using ClearFn = void(WINAPI*)(unsigned);
    using ReadBufferFn = void(WINAPI*)(unsigned);
    using ReadPixelsFn = void(WINAPI*)(int, int, int, int, unsigned, unsigned, void*);
    auto clear_colour = gl_call<ClearColourFn>("glClearColor");
    auto clear = gl_call<ClearFn>("glClear");
    auto read_buffer = gl_call<ReadBufferFn>("glReadBuffer");
    auto read_pixels = gl_call<ReadPixelsFn>("glReadPixels");
    ASSERT_TRUE(clear_colour && clear && read_buffer && read_pixels);
    // A green of 128 / 255 is read back as the byte 128.
    clear_colour(1.0f, 128 / 255.0f, 0.0f, 1.0f);
    clear(0x4000);
    // The frame the flip shows; that it reaches the screen is the end-to-end test's part.
    read_buffer(0x0405);  // GL_BACK
    unsigned char rgba[4] = {};
    read_pixels(10, 10, 1, 1, 0x1908, 0x1401, rgba);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 128);
    EXPECT_EQ(rgba[2], 0);
    // A GL frame flips with result 0.
    EXPECT_EQ(screen_flip(), 0);
    screen_poll_events();

    // A fixed window: caption and minimise box, no maximise box or sizing frame, the
    // client area the mode's size, centred on the screen.
    HWND hwnd = window_handle();
    const auto style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
    EXPECT_NE(style & WS_MINIMIZEBOX, 0u);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME | WS_POPUP), 0u);
    RECT client{}, outer{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(client.right, 64);
    EXPECT_EQ(client.bottom, 48);
    // The window's centre must lie within one pixel of the screen's centre on each axis.
    EXPECT_LE(std::abs((outer.left + outer.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2), 1);
    EXPECT_LE(std::abs((outer.top + outer.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2), 1);

    // The runtime's primitives draw into the pages and crash nothing.
    draw_ellipse(nullptr, 32, 24, 10, 0xFFFFFF, 0, 0, ELLIPSE_WHOLE_END, -1, 4);
    const auto* centre =
        reinterpret_cast<const std::uint32_t*>(screen_mode()->visible_buffer) + 24 * 64 + 32;
    // The ellipse centre at (32, 24) in a 64-wide 32-bit buffer is element 24 * 64 + 32 = 1568,
    // and its colour bits must be white.
    EXPECT_EQ(*centre & 0xFFFFFF, 0xFFFFFFu);
    screen_set_title("renamed while locked");  // the lock is no lock here
    screen_lock();
    screen_set_title("renamed");
    screen_unlock(-1, -1);
    char caption[32] = {};
    GetWindowTextA(hwnd, caption, sizeof caption);
    // The title set inside the lock is the one the window ends up with.
    EXPECT_STREQ(caption, "renamed");

    screen_close_at_exit();
    // Close frees the library and the window.
    EXPECT_EQ(g_open_libraries, 0);
    EXPECT_EQ(thread_windows(), 0);
}

TEST_F(WglTest, MultisamplingIsAskedForAndLoweredUntilAFormatIsFound) {
    ASSERT_TRUE(open(SCREEN_OPENGL | SCREEN_MULTISAMPLE));
    const GLAttributeList& list = wgl_state().list;
    // The attribute list holds a sample count at a known index.
    ASSERT_GE(list.samples_index, 0);
    const std::int32_t asked = list.values[list.samples_index];
    // The request starts at 4 samples and is lowered until a format is found; these are the only
    // values accepted.
    EXPECT_TRUE(asked == 4 || asked == 2 || asked == 0 || asked == -2) << asked;
    GLFormat got{};
    ASSERT_EQ(gl_get_format(&got), 0);
    EXPECT_EQ(got.red_bits, 8);
    if (asked > 0) {
        // The count is compared only when multisampling was actually asked for.
        EXPECT_GE(got.samples, asked);
    }
    // Lowering the attribute list leaves the format request itself at 4 samples.
    EXPECT_EQ(gl_format().samples, 4);  // the request keeps what was asked
}

TEST_F(WglTest, KeyDownTableFollowsTheKeyboardThroughThePoll) {
    ASSERT_TRUE(open(SCREEN_OPENGL));
    // Polling for about 100 ms lets the new window come to the foreground before input is sent.
    for (int i = 0; i < 50; ++i) {
        screen_poll_events();
        Sleep(2);
    }
    ASSERT_EQ(GetForegroundWindow(), window_handle());
    // Keys already queued are drained, so the next fetch returns the Escape press.
    while (key_pending() != 0)
        key_fetch();
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = VK_ESCAPE;
    // The scan code is 1, the index the key-down table is checked at below.
    in.ki.wScan = 1;
    SendInput(1, &in, sizeof in);
    bool down = false;
    for (int tries = 0; tries < 500 && !down; ++tries) {
        screen_poll_events();
        down = key_is_down(1) != 0;
        Sleep(2);
    }
    EXPECT_TRUE(down);
    // The press is also queued, with the code 27.
    EXPECT_EQ(key_fetch(), 27);
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
    // Only the release clears the table's entry.
    for (int tries = 0; tries < 500 && down; ++tries) {
        screen_poll_events();
        down = key_is_down(1) != 0;
        Sleep(2);
    }
    EXPECT_FALSE(down);
}

TEST_F(WglTest, FailingAtEachStepLeavesNothingBehind) {
    const DisplaySize display = display_size();
    // The variable is set to "OpenGL" for the failure loop and cleared afterwards.
    SetEnvironmentVariableA("ZAVEV", "OpenGL");
    for (std::int32_t step = 1; step <= WGL_STEP_COUNT; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        // Step n forces the init to fail at its nth step.
        gl_force_step_failure(step);
        // A failed GL init makes the whole open fail, and no mode is left behind.
        EXPECT_NE(screen_open_sized(64, 48, 32, 1, SCREEN_OPENGL, 0), 0);
        EXPECT_EQ(screen_mode(), nullptr);
        EXPECT_EQ(g_open_libraries, 0);
        EXPECT_EQ(thread_windows(), 0);
        EXPECT_EQ(window_core().running.load(), 0);
        EXPECT_EQ(wgl_state().context, nullptr);
        // The display mode matches the one read before the loop.
        EXPECT_EQ(display_size(), display);
    }
    gl_force_step_failure(0);
    SetEnvironmentVariableA("ZAVEV", nullptr);
    // With the failure turned off, a normal GL open still succeeds after all the failed ones.
    ASSERT_TRUE(open(SCREEN_OPENGL));
    screen_close_at_exit();
    EXPECT_EQ(g_open_libraries, 0);
    EXPECT_EQ(thread_windows(), 0);
}

}  // namespace

}  // namespace zn::test
