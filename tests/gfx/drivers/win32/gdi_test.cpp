// The GDI driver on a real window under Wine: what each layout opens with, the presenting
// loop seen at the blit call, fullscreen toggles, open/close cycles and the mode list.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "input/key_queue.h"
#include "gdi_fixture.h"
#include "gfx/drivers/contract/driver_probe.h"
#include "resource_counts.h"
#include "gfx/core/dirty.h"
#include "gfx/core/mode_set.h"

// The import slot the driver's blits go through; a test swaps it to watch them.
extern "C" void* gdi_blit_import __asm__("__imp__SetDIBitsToDevice@48");

namespace zn {
namespace {

using test::gdi_objects;
using test::GdiFixture;
using test::HeldLock;
using test::kernel_handles;
using test::user_objects;

// ---------------------------------------------------------------------------------------
// What gdi_open builds for each layout
// ---------------------------------------------------------------------------------------

struct OpenCase {
    const char* name;
    std::int32_t mode_number;  // 0: a sized mode
    std::int32_t width, height, depth, flags;
    bool converter;                   // a conversion buffer exists
    std::int32_t dib_bits;            // biBitCount
    std::int32_t row_bytes;           // conversion buffer row, when there is one
    std::uint32_t pixel;              // written at (1, 1) of the framebuffer
    // Only the second pixel's bytes are compared: the test reads the bytes from shown.size() up to
    // twice that, which is pixel x = 1 if each converted pixel takes shown.size() bytes.
    std::vector<std::uint8_t> shown;  // bytes of that pixel in the buffer's row 1 x line_repeat
    COLORREF colour_key;              // layered windows only
};

// Runs the one test below once for each OpenCase value listed in the instantiation.
class GdiOpenTest : public GdiFixture, public ::testing::WithParamInterface<OpenCase> {};

// Copies the low bytes_per_pixel bytes of value in memory order: on little-endian Windows, 0xF800
// at 16 bits lands as 00 F8.
void put_pixel(std::int32_t x, std::int32_t y, std::uint32_t value) {
    ScreenMode* mode = screen_mode();
    std::uint8_t* at = mode->visible_buffer + y * mode->pitch + x * mode->bytes_per_pixel;
    std::memcpy(at, &value, static_cast<std::size_t>(mode->bytes_per_pixel));
}

TEST_P(GdiOpenTest, BuildsTheBitmapAndConverterTheLayoutNeeds) {
    const OpenCase& c = GetParam();
    if (c.mode_number != 0) {
        // A numbered mode does not go through open_sized, so the first two passes are waited for
        // here.
        ASSERT_EQ(screen_open_numbered(c.mode_number, 0, 1, c.flags, 0), 0);
        wait_passes(2);
    } else {
        open_sized(c.width, c.height, c.depth, c.flags);
    }
    ScreenMode* mode = screen_mode();
    const WindowState& ws = window_state();
    {
        HeldLock lock;
        put_pixel(1, 1, c.pixel);
        mode->dirty[1] = 1;
    }
    wait_passes(1);

    // The lock stays held through every check, so the driver thread cannot rebuild or present the
    // surface while it is read.
    HeldLock lock;
    const GdiSurface surface = gdi_surface();
    const BITMAPINFOHEADER& header = surface.bitmap_info->bmiHeader;
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, mode->width);
    // A negative height makes the DIB top-down, and it counts display lines: 200 framebuffer lines
    // shown twice give -400.
    EXPECT_EQ(header.biHeight, -mode->height * mode->line_repeat);
    EXPECT_EQ(header.biBitCount, c.dib_bits);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    // Every layout, not only the 8-bit ones, declares a full colour table of 256 entries.
    EXPECT_EQ(header.biClrUsed, 256u);
    // The window request is made for display lines, not framebuffer lines.
    EXPECT_EQ(window_core().request.height, mode->height * mode->line_repeat);

    RECT client{};
    GetClientRect(window_handle(), &client);
    EXPECT_EQ(client.right, mode->width);
    EXPECT_EQ(client.bottom, window_core().request.height);

    if (!c.converter) {
        EXPECT_EQ(ws.converter, nullptr);
        EXPECT_EQ(surface.conversion_buffer, nullptr);
    } else {
        ASSERT_NE(ws.converter, nullptr);
        ASSERT_NE(surface.conversion_buffer, nullptr);
        EXPECT_EQ(surface.conversion_pitch, c.row_bytes);
        // The size is the width rounded up to a multiple of four pixels, times display lines,
        // times bytes per pixel. For 321 x 40 at 16 bits that is 324 * 40 * 2 = 25920.
        EXPECT_EQ(surface.conversion_bytes, static_cast<std::size_t>((mode->width + 3) & ~3) *
                                                window_core().request.height *
                                                mode->bytes_per_pixel);
        // Every display line of framebuffer line 1 shows the pixel.
        for (std::int32_t r = 0; r < mode->line_repeat; ++r) {
            const std::uint8_t* row =
                surface.conversion_buffer + (mode->line_repeat + r) * surface.conversion_pitch;
            const std::vector<std::uint8_t> got(row + c.shown.size(), row + 2 * c.shown.size());
            EXPECT_EQ(got, c.shown) << "display line " << mode->line_repeat + r;
        }
    }
    if (c.flags & SCREEN_LAYERED) {
        EXPECT_TRUE(GetWindowLongA(window_handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
        // These start from values that no case expects, so a key or alpha the call leaves
        // unwritten cannot pass.
        COLORREF key = 1;
        BYTE alpha = 1;
        DWORD how = 0;
        ASSERT_TRUE(GetLayeredWindowAttributes(window_handle(), &key, &alpha, &how));
        EXPECT_EQ(key, c.colour_key);
        // Only the colour-key flag is checked; any other bits in how are allowed.
        EXPECT_EQ(how & LWA_COLORKEY, static_cast<DWORD>(LWA_COLORKEY));
    }
}

// The lambda names each generated test after the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GdiOpenTest,
    ::testing::Values(
        OpenCase{"Depth8Width640StraightFromTheFramebuffer",
                 0,
                 640,
                 480,
                 8,
                 0,
                 false,
                 8,
                 0,
                 0x05,
                 {},
                 0},
        OpenCase{"Depth32Width640StraightFromTheFramebuffer",
                 0,
                 640,
                 48,
                 32,
                 0,
                 false,
                 32,
                 0,
                 0xFF112233,
                 {},
                 0},
        // 5-6-5 pure red becomes 5-5-5 red; rows of 642 bytes round up to 644.
        OpenCase{"Depth16ConvertsTo555InFourByteRows",
                 0,
                 321,
                 40,
                 16,
                 0,
                 true,
                 16,
                 644,
                 0xF800,
                 {0x00, 0x7C},
                 0},
        OpenCase{
            "Depth8Width321CopiesInto324ByteRows", 0, 321, 40, 8, 0, true, 8, 324, 0x07, {0x07}, 0},
        // Mode 8: 640 x 200 at 4 bits with each line shown twice.
        OpenCase{
            "RepeatedLinesGoThroughTheCopyConverter", 8, 0, 0, 0, 0, true, 8, 640, 0x0C, {0x0C}, 0},
        OpenCase{"Layered32ClearsTheTopByteAndKeysMagenta",
                 0,
                 64,
                 48,
                 32,
                 SCREEN_LAYERED,
                 true,
                 32,
                 256,
                 0xFF102030,
                 {0x30, 0x20, 0x10, 0x00},
                 0xFF00FF},
        // The top-byte clearing is for 32-bit pixels; a layered 16-bit mode keeps 5-5-5.
        OpenCase{"Layered16KeepsTheConversionTo555",
                 0,
                 64,
                 48,
                 16,
                 SCREEN_LAYERED,
                 true,
                 16,
                 128,
                 0xF800,
                 {0x00, 0x7C},
                 0xFF00FF},
        OpenCase{"Layered8KeysColourZero", 0, 64, 48, 8, SCREEN_LAYERED, false, 8, 0, 0x01, {}, 0}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST_F(GdiFixture, PaletteReachesTheColourTableAndTheLogicalPalette) {
    open_sized(64, 48, 8);
    // Entry 7 is set through the runtime's palette call; two passes give the driver time to copy
    // it into both tables.
    palette_set(7, 64, 128, 192);
    wait_passes(2);
    HeldLock lock;
    const std::uint32_t colour = screen_mode()->palette[7];  // 0x00BBGGRR
    ASSERT_NE(colour, 0u);
    const RGBQUAD entry = gdi_surface().bitmap_info->bmiColors[7];
    // The colour table holds red, green and blue in separate fields, while the mode's palette word
    // packs red in its low byte.
    EXPECT_EQ(entry.rgbRed, colour & 0xFF);
    EXPECT_EQ(entry.rgbGreen, (colour >> 8) & 0xFF);
    EXPECT_EQ(entry.rgbBlue, (colour >> 16) & 0xFF);
    PALETTEENTRY logical{};
    // GetPaletteEntries must return 1 for the one entry asked for.
    ASSERT_EQ(GetPaletteEntries(gdi_surface().logical_palette, 7, 1, &logical), 1u);
    EXPECT_EQ(logical.peRed, colour & 0xFF);
    EXPECT_EQ(logical.peGreen, (colour >> 8) & 0xFF);
    EXPECT_EQ(logical.peBlue, (colour >> 16) & 0xFF);
    // The pass has consumed the palette change, so nothing is left pending.
    EXPECT_FALSE(window_core().palette.pending());
}

TEST_F(GdiFixture, ToggleWhoseReopenFailsTwiceLeavesNoWindowAndStillCloses) {
    // Fullscreen is refused, and the way back fails too: a layered window on OS 4.x.
    open_sized(64, 48, 32);
    const HWND before = window_handle();
    {
        HeldLock lock;
        // Set under the lock so that the driver thread and the window procedure both see the
        // changed version and flag when the toggle runs.
        window_state().os_version = 0x40A;
        window_core().request.flags |= SCREEN_LAYERED;
    }
    // Bit 29 of lParam is the context code for Alt held. SendMessageA returns only after the
    // window procedure has handled the message, so the checks below see the toggle's result.
    send(WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
    EXPECT_FALSE(IsWindow(before));
    EXPECT_EQ(window_handle(), nullptr);
    // The driver thread goes on without showing anything; lock, unlock and close still work.
    screen_lock();
    screen_clear(0);
    screen_unlock(-1, -1);
    wait_passes(2);
    {
        HeldLock lock;
        // A pass still took the dirty flags set by screen_unlock, although no window was there to
        // present into.
        EXPECT_EQ(screen_mode()->dirty[1], 0);
    }
    screen_close_at_exit();
    // After close the driver thread has stopped running.
    EXPECT_EQ(window_core().running.load(), 0);
}

// ---------------------------------------------------------------------------------------
// The presenting loop, watched at the blit call
// ---------------------------------------------------------------------------------------

struct Blit {
    // Only the placement and source arguments are kept; dc, info and usage are passed on but not
    // recorded.
    int x, y;
    DWORD width, height;
    int src_x, src_y;
    UINT start_scan, lines;
    const void* bits;
};

// Appended to on the driver thread from inside the blit, and read by the test under the display
// lock.
std::vector<Blit> g_blits;
// Set at the first swap and kept after that, so a later recorder never mistakes the recording
// function for the real one.
void* g_real_blit = nullptr;

int WINAPI recording_blit(HDC dc, int x, int y, DWORD width, DWORD height, int src_x, int src_y,
                          UINT start_scan, UINT lines, const void* bits, const BITMAPINFO* info,
                          UINT usage) {
    g_blits.push_back(Blit{x, y, width, height, src_x, src_y, start_scan, lines, bits});
    using Fn = int(WINAPI*)(HDC, int, int, DWORD, DWORD, int, int, UINT, UINT, const void*,
                            const BITMAPINFO*, UINT);
    // The call is forwarded, so the window is still drawn while blits are recorded.
    return reinterpret_cast<Fn>(g_real_blit)(dc, x, y, width, height, src_x, src_y, start_scan,
                                             lines, bits, info, usage);
}

// Swaps the import slot for the scope; the blits happen under the display lock, so the
// record is read under it too.
class BlitRecorder {
public:
    BlitRecorder() { swap(reinterpret_cast<void*>(recording_blit)); }
    ~BlitRecorder() { swap(g_real_blit); }
    BlitRecorder(const BlitRecorder&) = delete;
    BlitRecorder& operator=(const BlitRecorder&) = delete;

private:
    static void swap(void* to) {
        HeldLock lock;
        DWORD old = 0;
        // The import slot is made writable only for the store, and its old protection is put back
        // afterwards.
        VirtualProtect(&gdi_blit_import, sizeof(void*), PAGE_READWRITE, &old);
        // Only the first swap saves the real pointer. On restore the slot already holds the
        // recorder, so this is skipped.
        if (g_real_blit == nullptr)
            g_real_blit = gdi_blit_import;
        gdi_blit_import = to;
        VirtualProtect(&gdi_blit_import, sizeof(void*), old, &old);
        // Each swap empties the record, so a new recorder starts with no blits left from earlier
        // passes.
        g_blits.clear();
    }
};

TEST_F(GdiFixture, OnlyTheSpanFromFirstToLastDirtyLineIsBlittedOnce) {
    open_sized(640, 480, 8);
    BlitRecorder recorder;
    ScreenMode* mode = screen_mode();
    {
        HeldLock lock;
        std::memset(mode->dirty, 0, 480);
        mode->dirty[10] = 1;
        mode->dirty[20] = 1;
    }
    // Polls for up to about 2500 x 2 ms = 5 s until the driver thread has blitted once.
    for (int tries = 0; tries < 2500; ++tries) {
        Sleep(2);
        HeldLock lock;
        if (!g_blits.empty())
            break;
    }
    HeldLock lock;
    // One call covers both dirty lines, with the clean lines between them: 10 to 20 inclusive is
    // 20 - 10 + 1 = 11 lines.
    ASSERT_EQ(g_blits.size(), 1u);
    const Blit& b = g_blits[0];
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 10);
    EXPECT_EQ(b.width, 640u);
    EXPECT_EQ(b.height, 11u);
    EXPECT_EQ(b.src_x, 0);
    EXPECT_EQ(b.src_y, 0);
    EXPECT_EQ(b.start_scan, 0u);
    EXPECT_EQ(b.lines, 11u);
    EXPECT_EQ(b.bits, mode->visible_buffer + 10 * 640);
    // The pass clears every dirty flag it presented, including those in the span it skipped over.
    for (int y = 0; y < 480; ++y)
        ASSERT_EQ(mode->dirty[y], 0) << "line " << y;
}

TEST_F(GdiFixture, RepeatedLinesBlitBothDisplayLinesOfADirtyLine) {
    ASSERT_EQ(screen_open_numbered(8, 0, 1, 0, 0), 0);
    wait_passes(2);
    BlitRecorder recorder;
    ScreenMode* mode = screen_mode();
    {
        HeldLock lock;
        std::memset(mode->dirty, 0, static_cast<std::size_t>(dirty_line_count(*mode)));
        mode->dirty[50] = 1;
    }
    for (int tries = 0; tries < 2500; ++tries) {
        Sleep(2);
        HeldLock lock;
        if (!g_blits.empty())
            break;
    }
    HeldLock lock;
    ASSERT_EQ(g_blits.size(), 1u);
    EXPECT_EQ(g_blits[0].y, 100);
    EXPECT_EQ(g_blits[0].lines, 2u);
    // With repeated lines the blit reads the conversion buffer, at 640 bytes per display row,
    // rather than the framebuffer.
    EXPECT_EQ(g_blits[0].bits, gdi_surface().conversion_buffer + 100 * 640);
}

TEST_F(GdiFixture, NothingDirtyMeansNoBlit) {
    open_sized(64, 48, 8);
    BlitRecorder recorder;
    Sleep(100);  // ten passes of the loop with nothing to show
    HeldLock lock;
    // Passes that find no dirty line make no blit call at all.
    EXPECT_TRUE(g_blits.empty());
}

// ---------------------------------------------------------------------------------------
// Fullscreen toggles
// ---------------------------------------------------------------------------------------

struct ToggleCase {
    const char* name;
    std::int32_t width, height, depth, flags;
    // The display accepted the mode; false both when it refused it and when no toggle happened.
    bool fullscreen_after;  // the display took the mode
    bool new_window;        // the window was made again
};

class GdiToggleTest : public GdiFixture, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(GdiToggleTest, AltEnterTogglesOrIsUndone) {
    const ToggleCase& c = GetParam();
    open_sized(c.width, c.height, c.depth, c.flags);
    const HWND before = window_handle();
    // Events from the open are drained, so they do not carry over into later reads.
    take_events();
    {
        HeldLock lock;
        std::uint32_t drained[256];
        // The palette is drained, so pending() afterwards shows only what the toggle sent again.
        window_core().palette.take(drained);
    }
    const LPARAM alt_held = 1 << 29;
    // The window procedure returns 0 for Alt+Enter.
    EXPECT_EQ(send(WM_SYSKEYDOWN, VK_RETURN, alt_held), 0);

    HeldLock lock;
    const WindowState& ws = window_state();
    const WindowCore& core = window_core();
    EXPECT_EQ((core.request.flags & SCREEN_FULLSCREEN) != 0, c.fullscreen_after);
    EXPECT_EQ(ws.hwnd != before, c.new_window);
    ASSERT_NE(ws.hwnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(ws.hwnd));
    // After the toggle, or after its undoing, the window is shown and counted active again.
    EXPECT_EQ(core.active.load(), 1);
    if (c.new_window) {
        EXPECT_FALSE(IsWindow(before));
        EXPECT_TRUE(core.palette.pending());  // the palette was sent again
        const LONG style = GetWindowLongA(ws.hwnd, GWL_STYLE);
        // A new window uses the popup style exactly when it went fullscreen.
        EXPECT_EQ((style & WS_POPUP) != 0, c.fullscreen_after);
    }
    if (c.fullscreen_after) {
        // Back to the desktop's own mode before the next test.
        window_unlock();
        send(WM_SYSKEYDOWN, VK_RETURN, alt_held);
        window_lock();
        EXPECT_EQ(core.request.flags & SCREEN_FULLSCREEN, 0u);
    }
}

// Only the fixed-window case keeps its window; both other cases close the window and make it
// again.
INSTANTIATE_TEST_SUITE_P(
    Displays, GdiToggleTest,
    ::testing::Values(
        // The test display offers only its own size; 640 x 480 is refused and undone.
        ToggleCase{"RefusedModeIsUndone", 640, 480, 8, 0, false, true},
        ToggleCase{"DesktopSizedModeGoesFullscreen", 1024, 768, 32, 0, true, true},
        ToggleCase{"FixedWindowsDoNotToggle", 64, 48, 8, SCREEN_FIXED, false, false}),
    [](const ::testing::TestParamInfo<ToggleCase>& info) { return std::string(info.param.name); });

TEST_F(GdiFixture, MaximisingTogglesInsteadOfMaximising) {
    open_sized(640, 480, 8);
    const HWND before = window_handle();
    // MAKELPARAM puts the width in the low word and the height in the high word.
    send(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1024, 768));
    HeldLock lock;
    EXPECT_NE(window_handle(), before);  // closed and opened again (the mode was refused)
    EXPECT_EQ(window_core().request.flags & SCREEN_FULLSCREEN, 0u);
    // The new window is not left maximised.
    EXPECT_FALSE(IsZoomed(window_handle()));
}

// ---------------------------------------------------------------------------------------
// Open/close cycles leave nothing behind
// ---------------------------------------------------------------------------------------

TEST_F(GdiFixture, HundredOpenCloseCyclesLeakNothing) {
    // A failing ASSERT inside the lambda returns only from the lambda; the loop goes on with the
    // next cycle.
    auto cycle = [] {
        ASSERT_EQ(screen_open_sized(321, 40, 16, 1, 0, 0), 0);  // with a conversion buffer
        screen_lock();
        screen_clear(0);
        screen_unlock(-1, -1);
        Sleep(12);  // at least one presenting pass
        screen_close_at_exit();
    };
    for (int i = 0; i < 3; ++i)
        cycle();  // first-use allocations of the platform
    // The baselines are taken after the warm-up cycles, so one-time allocations are not counted as
    // leaks.
    const std::int32_t threads = test::process_thread_count();
    const std::int32_t handles = kernel_handles();
    const std::int32_t gdi = gdi_objects();
    const std::int32_t user = user_objects();
    for (int i = 0; i < 100; ++i)
        cycle();
    // A leak of one object per cycle would show as 100; a few are the platform's own.
    EXPECT_EQ(test::process_thread_count(), threads);
    EXPECT_LE(kernel_handles(), handles + 4);
    EXPECT_LE(gdi_objects(), gdi + 4);
    EXPECT_LE(user_objects(), user + 4);
}

// ---------------------------------------------------------------------------------------
// Display settings
// ---------------------------------------------------------------------------------------

TEST(GdiFetchModes, PairsFifteenWithSixteenAndTwentyFourWithThirtyTwo) {
    // Indexed by bits per pixel, from 0 to 32; deeper settings are skipped.
    std::vector<std::uint32_t> all_depths[33];
    DEVMODEA setting{};
    setting.dmSize = sizeof setting;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &setting); ++i) {
        if (setting.dmBitsPerPel <= 32) {
            // Width goes in the high 16 bits and height in the low 16, so 640 x 480 becomes
            // 0x028001E0.
            all_depths[setting.dmBitsPerPel].push_back((setting.dmPelsWidth << 16) |
                                                       setting.dmPelsHeight);
        }
    }
    auto expect_list = [](std::int32_t depth, const std::vector<std::uint32_t>& want) {
        // Starting at -1 makes a call that never writes the count fail, since no list has a
        // negative size.
        std::int32_t count = -1;
        std::uint32_t* modes = gdi_fetch_modes(depth, &count);
        EXPECT_EQ(count, static_cast<std::int32_t>(want.size())) << "depth " << depth;
        // The list pointer is null exactly when the expected list is empty.
        EXPECT_EQ(modes == nullptr, want.empty());
        if (modes != nullptr) {
            EXPECT_EQ(std::vector<std::uint32_t>(modes, modes + count), want);
        }
        // The caller owns the returned list and frees it with std::free, null included.
        std::free(modes);
    };
    // The enumeration interleaves depths; a merged list keeps the enumeration's order.
    auto merged = [&](int a, int b) {
        std::vector<std::uint32_t> out;
        DEVMODEA s{};
        s.dmSize = sizeof s;
        for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &s); ++i) {
            if (s.dmBitsPerPel == static_cast<DWORD>(a) ||
                s.dmBitsPerPel == static_cast<DWORD>(b)) {
                out.push_back((s.dmPelsWidth << 16) | s.dmPelsHeight);
            }
        }
        return out;
    };
    ASSERT_FALSE(all_depths[32].empty());  // the test display has at least its own mode
    // Asking for 16 or for 15 bits returns the same merged list, and likewise for 32 and 24.
    expect_list(16, merged(15, 16));
    expect_list(15, merged(15, 16));
    expect_list(32, merged(24, 32));
    expect_list(24, merged(24, 32));
    expect_list(8, all_depths[8]);
    // Depth 7 gives an empty list and a null pointer.
    expect_list(7, {});
}

}  // namespace
}  // namespace zn
