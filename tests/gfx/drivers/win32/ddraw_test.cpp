// The DirectX driver on real DirectDraw and DirectInput under Wine: the picture read back
// from the window for each depth, which driver a request lands on, DirectInput's keys,
// fullscreen, recovery through the driver's own passes, the retrace wait, the mode list
// and open/close cycles.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/key_queue.h"
#include "gdi_fixture.h"
#include "gfx/drivers/contract/driver_probe.h"
#include "gfx/core/dirty.h"
#include "gfx/core/mode_set.h"
#include "gfx/drivers/win32/ddraw/ddraw.h"
#include "resource_counts.h"

namespace zn {
namespace {

using test::HeldLock;

class DdrawFixture : public test::GdiFixture {
protected:
    void open_ddraw(std::int32_t width, std::int32_t height, std::int32_t depth,
                    std::int32_t flags = 0) {
        ASSERT_EQ(screen_open_sized(width, height, depth, 1, flags, 0), 0);
        ASSERT_EQ(screen_mode()->driver, &ddraw_driver);
        wait_passes(2);
    }

    test::DriverListGuard ddraw_guard_{{&ddraw_driver}};
};

// The client area as 0x00RRGGBB, read from the window through GDI.
std::vector<std::uint32_t> read_client(std::int32_t width, std::int32_t height) {
    HDC window_dc = GetDC(window_handle());
    HDC memory_dc = CreateCompatibleDC(window_dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(memory_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory_dc, dib);
    BitBlt(memory_dc, 0, 0, width, height, window_dc, 0, 0, SRCCOPY);
    GdiFlush();
    std::vector<std::uint32_t> pixels(static_cast<const std::uint32_t*>(bits),
                                      static_cast<const std::uint32_t*>(bits) + width * height);
    for (std::uint32_t& p : pixels)
        p &= 0xFFFFFF;
    SelectObject(memory_dc, previous);
    DeleteObject(dib);
    DeleteDC(memory_dc);
    ReleaseDC(window_handle(), window_dc);
    return pixels;
}

// What the driver's converter makes of the whole visible page (its own output), as it would
// sit in a 32-bit surface. Under the display lock.
std::vector<std::uint32_t> converter_output() {
    ScreenMode* mode = screen_mode();
    const WindowRequest& r = window_core().request;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(r.width) * r.height);
    std::memset(mode->dirty, 1, static_cast<std::size_t>(dirty_line_count(*mode)));
    window_state().converter(reinterpret_cast<std::uint8_t*>(out.data()), r.width * 4);
    for (std::uint32_t& p : out)
        p &= 0xFFFFFF;
    return out;
}

// A pattern that touches every bit of each pixel somewhere on the page.
void draw_pattern() {
    ScreenMode* mode = screen_mode();
    for (std::int32_t y = 0; y < mode->height; ++y) {
        for (std::int32_t x = 0; x < mode->width; ++x) {
            const std::uint32_t v = static_cast<std::uint32_t>(x * 2654435761u ^ y * 40503u);
            std::uint8_t* at = mode->visible_buffer + y * mode->pitch + x * mode->bytes_per_pixel;
            const std::uint32_t masked = mode->depth < 8 ? v & mode->colour_mask : v;
            std::memcpy(at, &masked, static_cast<std::size_t>(mode->bytes_per_pixel));
        }
    }
    std::memset(mode->dirty, 1, static_cast<std::size_t>(dirty_line_count(*mode)));
}

// ---------------------------------------------------------------------------------------
// Windowed presenting, read back from the window
// ---------------------------------------------------------------------------------------

struct PictureCase {
    const char* name;
    std::int32_t mode_number;  // 0: a sized mode
    std::int32_t width, height, depth;
};

class DdrawPictureTest : public DdrawFixture, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(DdrawPictureTest, WindowShowsTheConvertersOutput) {
    const PictureCase& c = GetParam();
    if (c.mode_number != 0) {
        ASSERT_EQ(screen_open_numbered(c.mode_number, 0, 1, 0, 0), 0);
        ASSERT_EQ(screen_mode()->driver, &ddraw_driver);
    } else {
        open_ddraw(c.width, c.height, c.depth);
    }
    ScreenMode* mode = screen_mode();
    palette_set(3, 10, 40, 63);  // a palette change reaches the picture too
    {
        HeldLock lock;
        draw_pattern();
    }
    wait_passes(3);

    HeldLock lock;
    const WindowRequest& r = window_core().request;
    EXPECT_EQ(r.height, mode->height * mode->line_repeat);
    const DdrawObjects dd = ddraw_objects();
    ASSERT_NE(dd.draw, nullptr);
    ASSERT_NE(dd.primary, nullptr);
    ASSERT_NE(dd.back, nullptr);
    EXPECT_NE(dd.back, dd.primary);  // windowed: a system-memory surface blitted over
    EXPECT_NE(dd.clipper, nullptr);
    EXPECT_NE(dd.keyboard, nullptr);
    EXPECT_EQ(dd.y_offset, 0);
    EXPECT_EQ(dd.format.bits, 32);  // the test display is 24-bit, shown as 32 by Wine
    EXPECT_EQ(dd.palette, nullptr);
    RECT client{};
    GetClientRect(window_handle(), &client);
    EXPECT_EQ(client.right, r.width);
    EXPECT_EQ(client.bottom, r.height);

    const std::vector<std::uint32_t> shown = read_client(r.width, r.height);
    const std::vector<std::uint32_t> want = converter_output();
    std::int32_t wrong = 0, first = -1;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (shown[i] != want[i]) {
            if (first < 0)
                first = static_cast<std::int32_t>(i);
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "first at (" << first % r.width << ", " << first / r.width << "): shown "
                        << std::hex << (first >= 0 ? shown[first] : 0) << ", converter "
                        << (first >= 0 ? want[first] : 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, DdrawPictureTest,
                         // Wider than the narrowest captioned window, so nothing is stretched.
                         ::testing::Values(PictureCase{"Depth8", 0, 160, 48, 8},
                                           PictureCase{"Depth16OddWidth", 0, 161, 30, 16},
                                           PictureCase{"Depth32", 0, 160, 48, 32},
                                           // Mode 8: 640 x 200 at 4 bits, each line shown twice.
                                           PictureCase{"RepeatedLines", 8, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------
// Which driver a request lands on, through the Windows list itself
// ---------------------------------------------------------------------------------------

struct PickCase {
    const char* name;
    const char* zavev;  // null: unset
    std::int32_t flags;
    const char* want;
};

class DriverPickTest : public ::testing::TestWithParam<PickCase> {
protected:
    static std::vector<const DisplayDriver*> platform_list() {
        std::vector<const DisplayDriver*> list;
        for (const DisplayDriver* const* d = driver_list(); *d != nullptr; ++d)
            list.push_back(*d);
        return list;
    }
    void TearDown() override { test::set_zavev(nullptr); }
    test::DriverListGuard guard_{platform_list()};
};

TEST_P(DriverPickTest, LandsOnTheDriverNamedOrNext) {
    const PickCase& c = GetParam();
    test::set_zavev(c.zavev);
    ASSERT_EQ(screen_open_sized(64, 48, 8, 1, c.flags, 0), 0);
    EXPECT_STREQ(screen_mode()->driver->name, c.want);
    screen_close_at_exit();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DriverPickTest,
    ::testing::Values(PickCase{"NoZavevIsDirectX", nullptr, 0, "DirectX"},
                      PickCase{"ZavevDirectX", "DirectX", 0, "DirectX"},
                      PickCase{"ZavevGdi", "GDI", 0, "GDI"},
                      PickCase{"LayeredSkipsDirectX", nullptr, SCREEN_LAYERED, "GDI"}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

TEST(DdrawInit, OpenGlAndLayeredRequestsGoToTheNextDriver) {
    EXPECT_STREQ(driver_list()[0]->name, "DirectX");
    EXPECT_STREQ(driver_list()[1]->name, "GDI");
    for (const std::int32_t flags : {SCREEN_OPENGL, SCREEN_LAYERED}) {
        test::DriverListGuard guard{{&ddraw_driver, &test::recording_alpha}};
        ASSERT_EQ(screen_open_sized(64, 48, 8, 1, flags, 0), 0) << flags;
        EXPECT_EQ(screen_mode()->driver, &test::recording_alpha) << flags;
        EXPECT_EQ(window_state().hwnd, nullptr);
        screen_close_at_exit();
    }
}

// ---------------------------------------------------------------------------------------
// DirectInput's key table
// ---------------------------------------------------------------------------------------

TEST_F(DdrawFixture, KeyTableFollowsDirectInput) {
    open_ddraw(64, 48, 8);
    SetForegroundWindow(window_handle());
    wait_passes(2);
    auto key = [](WORD vk, WORD scan, DWORD flags) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.wScan = scan;
        in.ki.dwFlags = flags;
        SendInput(1, &in, sizeof in);
    };
    auto down_after_passes = [this](int scancode) {
        wait_passes(3);
        HeldLock lock;
        return screen_mode()->key_down[scancode];
    };
    key(VK_ESCAPE, 0x01, 0);
    EXPECT_EQ(down_after_passes(0x01), 1);
    key(VK_ESCAPE, 0x01, KEYEVENTF_KEYUP);
    EXPECT_EQ(down_after_passes(0x01), 0);
    // An extended key (right Ctrl, DirectInput's byte 0x9D) sets its base scancode.
    key(VK_RCONTROL, 0x1D, KEYEVENTF_EXTENDEDKEY);
    EXPECT_EQ(down_after_passes(0x1D), 1);
    key(VK_RCONTROL, 0x1D, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
    EXPECT_EQ(down_after_passes(0x1D), 0);
}

// ---------------------------------------------------------------------------------------
// Fullscreen
// ---------------------------------------------------------------------------------------

TEST_F(DdrawFixture, FullscreenAtTheDisplaysSizeWritesThePrimaryDirectly) {
    open_ddraw(1024, 768, 32, SCREEN_FULLSCREEN);
    HeldLock lock;
    const DdrawObjects dd = ddraw_objects();
    EXPECT_EQ(dd.back, dd.primary);
    EXPECT_EQ(dd.clipper, nullptr);
    EXPECT_EQ(dd.y_offset, 0);
    EXPECT_EQ(GetWindowLongA(window_handle(), GWL_STYLE) & WS_POPUP, WS_POPUP);
}

class DdrawCentringTest : public DdrawFixture, public ::testing::WithParamInterface<int> {};

TEST_P(DdrawCentringTest, FullscreenPictureSitsInTheMiddleOfTheModeSet) {
    // The test display is 1024 x 768: 700 lines are refused, the next standard height taken.
    const std::int32_t depth = GetParam();
    open_ddraw(1024, 700, depth, SCREEN_FULLSCREEN);
    ScreenMode* mode = screen_mode();
    palette_set(5, 63, 0, 31);
    {
        HeldLock lock;
        draw_pattern();
    }
    wait_passes(3);
    HeldLock lock;
    const DdrawObjects dd = ddraw_objects();
    ASSERT_EQ(dd.back, dd.primary);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(dd.primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(desc.dwHeight, 768u);
    EXPECT_EQ(dd.y_offset, 34);
    EXPECT_EQ(dd.format.bits, static_cast<std::int32_t>(desc.ddpfPixelFormat.dwRGBBitCount));
    // The picture's rows, as the converter writes them, from line y_offset on.
    std::vector<std::uint8_t> want(static_cast<std::size_t>(desc.lPitch) * 700);
    std::memset(mode->dirty, 1, 700);
    window_state().converter(want.data(), desc.lPitch);
    const auto* surface = static_cast<const std::uint8_t*>(desc.lpSurface);
    const std::size_t row = static_cast<std::size_t>(1024) * (dd.format.bits + 7) / 8;
    std::int32_t wrong_rows = 0;
    for (std::int32_t y = 0; y < 700; ++y) {
        if (std::memcmp(surface + (y + dd.y_offset) * desc.lPitch, want.data() + y * desc.lPitch,
                        row) != 0) {
            ++wrong_rows;
        }
    }
    dd.primary->Unlock(desc.lpSurface);
    EXPECT_EQ(wrong_rows, 0);
    if (dd.format.bits == 8) {
        // An 8-bit display shows the palette through a DirectDraw palette.
        std::printf("an 8-bit display: the palette goes through DirectDraw\n");
        ASSERT_NE(dd.palette, nullptr);
        PALETTEENTRY entry{};
        ASSERT_EQ(dd.palette->GetEntries(0, 5, 1, &entry), DD_OK);
        EXPECT_EQ(entry.peRed, mode->palette[5] & 0xFF);
        EXPECT_EQ(entry.peBlue, (mode->palette[5] >> 16) & 0xFF);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, DdrawCentringTest, ::testing::Values(8, 32));

TEST_F(DdrawFixture, RefusedFullscreenFallsBackToAWindow) {
    // The test display has no 640-wide mode: ddraw_open fails after the last standard
    // height, and the mode set asks again for a window.
    open_ddraw(640, 400, 8, SCREEN_FULLSCREEN);
    HeldLock lock;
    EXPECT_EQ(window_core().request.flags & SCREEN_FULLSCREEN, 0u);
    EXPECT_NE(ddraw_objects().back, ddraw_objects().primary);
    EXPECT_TRUE(IsWindowVisible(window_handle()));
}

TEST_F(DdrawFixture, ToggleThereAndBackReturnsTheWindowWhereItWas) {
    // 1024 x 768 is the display's own mode (taken); 640 x 480 is refused and undone.
    for (const std::int32_t width : {1024, 640}) {
        const std::int32_t height = width == 1024 ? 768 : 480;
        open_ddraw(width, height, 32);
        const LPARAM alt_held = 1 << 29;
        window_set_position(40, 30);
        wait_passes(2);
        RECT before{};
        GetWindowRect(window_handle(), &before);
        send(WM_SYSKEYDOWN, VK_RETURN, alt_held);
        {
            HeldLock lock;
            EXPECT_EQ((window_core().request.flags & SCREEN_FULLSCREEN) != 0, width == 1024);
            ASSERT_NE(window_handle(), nullptr);
            ASSERT_NE(ddraw_objects().primary, nullptr);
        }
        if (width == 1024)
            send(WM_SYSKEYDOWN, VK_RETURN, alt_held);
        HeldLock lock;
        EXPECT_EQ(window_core().request.flags & SCREEN_FULLSCREEN, 0u);
        RECT after{};
        GetWindowRect(window_handle(), &after);
        EXPECT_EQ(after.left, before.left) << width;
        EXPECT_EQ(after.top, before.top) << width;
        EXPECT_NE(ddraw_objects().back, ddraw_objects().primary);
        window_unlock();
        screen_close_at_exit();
        window_lock();
    }
}

// ---------------------------------------------------------------------------------------
// Recovery through the driver's own passes
// ---------------------------------------------------------------------------------------

TEST_F(DdrawFixture, DisplayModeChangeReopensAndPresentsAgain) {
    open_ddraw(160, 48, 32);
    const HWND before = window_handle();
    {
        HeldLock lock;
        ddraw_recovery().reopen_pending = true;  // as a restore reporting the wrong mode does
    }
    wait_passes(3);
    {
        HeldLock lock;
        EXPECT_NE(window_handle(), before);
        EXPECT_FALSE(ddraw_recovery().reopen_pending);
        draw_pattern();
    }
    wait_passes(3);
    HeldLock lock;
    EXPECT_EQ(read_client(160, 48), converter_output());
    EXPECT_EQ(window_core().lost.load(), 0);
}

SurfaceOps g_gone_ops = {
    .is_lost = [] { return static_cast<HRESULT>(DDERR_SURFACELOST); },
    .restore = [] { return static_cast<HRESULT>(DDERR_WRONGMODE); },
    .reopen = [] { return false; },
    .reopened = [] {},
};

TEST_F(DdrawFixture, DisplayThatNeverComesBackAsksTheProgramToClose) {
    open_ddraw(64, 48, 8);
    take_keys();
    take_events();
    {
        HeldLock lock;
        ddraw_surface_ops_override(&g_gone_ops);
        screen_mode()->dirty[0] = 1;  // the next lock finds the display gone
    }
    // Until it gives up, the program's lock is never held up for long.
    for (int i = 0; i < 5; ++i) {
        screen_lock();
        screen_unlock(-1, -1);
        Sleep(10);
    }
    {
        HeldLock lock;
        EXPECT_TRUE(ddraw_recovery().reopen_pending);
        ddraw_recovery().reopen_failures = REOPEN_TRIES - 1;
        ddraw_recovery().wait_passes = 0;
    }
    for (int tries = 0; tries < 500 && window_core().lost.load() == 0; ++tries)
        Sleep(2);
    EXPECT_EQ(window_core().lost.load(), 1);
    EXPECT_EQ(take_keys(), std::vector<std::int32_t>{KEY_CLOSE_WINDOW});
    EXPECT_EQ(event_kinds(take_events()), std::vector<std::int32_t>{EV_CLOSE_REQUEST});
    {
        HeldLock lock;
        ddraw_surface_ops_override(nullptr);
    }
    screen_close_at_exit();
    EXPECT_EQ(window_core().running.load(), 0);
}

// ---------------------------------------------------------------------------------------
// Retrace wait and the mode list
// ---------------------------------------------------------------------------------------

TEST_F(DdrawFixture, RetraceWaitReturnsAndNeverSpins) {
    open_ddraw(64, 48, 8);
    const DWORD start = GetTickCount();
    for (int i = 0; i < 5; ++i)
        ddraw_wait_vsync();
    const DWORD elapsed = GetTickCount() - start;
    // A hang guard, not a speed goal: one retrace is ~16 ms.
    EXPECT_LT(elapsed, 5000u);
    if (screen_mode()->refresh_rate == 0) {
        // No rate (Wine's case, whose retrace wait returns at once): the frame-period sleep,
        // so a loop polling the retrace does not spin (the tick count moves in steps of
        // up to 16 ms, so only a clear lower bound is asked).
        EXPECT_GE(elapsed, 5u * 10u);
    }
    wait_passes(2);  // the driver's passes go on after the waits
}

TEST(DdrawFetchModes, ListsTheDisplaysModesOpenOrClosed) {
    const std::uint32_t own = (static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)) << 16) |
                              static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN));
    auto modes_of = [](std::int32_t depth) {
        std::int32_t count = -1;
        std::uint32_t* modes = ddraw_fetch_modes(depth, &count);
        EXPECT_EQ(modes == nullptr, count == 0) << depth;
        std::vector<std::uint32_t> got(modes, modes + std::max(count, 0));
        std::free(modes);
        return got;
    };
    const std::vector<std::uint32_t> closed = modes_of(32);
    EXPECT_NE(std::find(closed.begin(), closed.end(), own), closed.end());
    EXPECT_TRUE(modes_of(7).empty());

    test::DriverListGuard guard{{&ddraw_driver}};
    ASSERT_EQ(screen_open_sized(64, 48, 8, 1, 0, 0), 0);
    EXPECT_EQ(modes_of(32), closed);
    screen_close_at_exit();
}

// ---------------------------------------------------------------------------------------
// Open/close cycles leave nothing behind
// ---------------------------------------------------------------------------------------

SIZE_T private_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

BOOL CALLBACK count_own_window(HWND window, LPARAM count) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId())
        ++*reinterpret_cast<std::int32_t*>(count);
    return TRUE;
}

std::int32_t process_windows() {
    std::int32_t n = 0;
    EnumWindows(count_own_window, reinterpret_cast<LPARAM>(&n));
    return n;
}

TEST_F(DdrawFixture, OpenCloseCyclesLeakNothing) {
    auto cycle = [] {
        ASSERT_EQ(screen_open_sized(640, 480, 16, 1, 0, 0), 0);
        screen_lock();
        screen_clear(0);
        screen_unlock(-1, -1);
        Sleep(12);  // at least one presenting pass
        screen_close_at_exit();
    };
    for (int i = 0; i < 3; ++i)
        cycle();  // first-use allocations of the platform
    const std::int32_t threads = test::process_thread_count();
    const std::int32_t handles = test::kernel_handles();
    const std::int32_t windows = process_windows();
    const SIZE_T bytes = private_bytes();
    // Each cycle loads and frees ddraw.dll and dinput.dll, which under Wine sets up and takes
    // down wined3d: about 2 s. CYCLES keeps the test within the suite's time.
    constexpr int CYCLES = 25;
    for (int i = 0; i < CYCLES; ++i)
        cycle();
    EXPECT_EQ(test::process_thread_count(), threads);
    EXPECT_LE(test::kernel_handles(), handles + 4);
    EXPECT_EQ(process_windows(), windows);
    // A back surface (1.2 MB here) or a DirectDraw object with its surfaces left behind in
    // each cycle would add tens of megabytes. (GDI and USER objects are not counted: Wine's
    // DirectDraw makes and frees device contexts at every blit, and the table index they
    // get wanders over a range of some forty slots even without a leak.)
    EXPECT_LT(private_bytes(), bytes + 4 * 1024 * 1024);
}

}  // namespace
}  // namespace zn
