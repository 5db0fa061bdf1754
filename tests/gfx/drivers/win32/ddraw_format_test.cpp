// The DirectDraw driver's decisions without a display: surface formats to converters, the
// display-mode search, the mode list, the keyboard data format, and the lost-surface retries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "input/key_queue.h"
#include "gfx/core/mode_set.h"
#include "gfx/drivers/converters.h"
#include "gfx/drivers/win32/ddraw/ddraw_format.h"
#include "gfx/drivers/win32/ddraw/surface_recovery.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

// ---------------------------------------------------------------------------------------
// Surface format -> converter
// ---------------------------------------------------------------------------------------

struct FormatCase {
    // Also the test's name, through the instantiation's naming lambda.
    const char* name;
    DWORD flags, bits, red, green, blue;
    std::int32_t want_bits, want_bgr;
    int cell;  // for an 8-bit mode; -1: copy_lines, -2: no converter wanted
};

// Builds the DirectDraw pixel format of a case, with dwSize set and only the flags, bit count and
// colour masks filled in.
DDPIXELFORMAT pixel_format(const FormatCase& c) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = c.flags;
    f.dwRGBBitCount = c.bits;
    f.dwRBitMask = c.red;
    f.dwGBitMask = c.green;
    f.dwBBitMask = c.blue;
    return f;
}

class SurfaceFormatTest : public ::testing::TestWithParam<FormatCase> {
protected:
    // Closes any mode a case opened, even when an ASSERT ends it early, so the next case starts
    // without a screen.
    void TearDown() override { screen_close_at_exit(); }
};

TEST_P(SurfaceFormatTest, MasksChooseBitsOrderAndConverterCell) {
    const FormatCase& c = GetParam();
    // The masks decide the result: a 16-bit format with 0x03E0 green reports 15 bits, and reversed
    // masks set bgr; cases with cell -2 stop after this check.
    const SurfaceFormat got = surface_format(pixel_format(c));
    EXPECT_EQ(got.bits, c.want_bits);
    EXPECT_EQ(got.bgr, c.want_bgr);
    if (c.cell == -2)
        return;

    // An 8-bit mode is opened with the null driver, so select_converter chooses for an 8-bit
    // screen.
    screen_set_driver_name("null");
    ASSERT_EQ(screen_open_sized(64, 8, 8, 1, 0, 0), 0);
    const Converter conv = select_converter(got.bits, got.bgr);
    if (c.cell == -1) {
        EXPECT_EQ(conv, copy_lines);
    } else {
        // The plain or the vector form of the cell, in the group of the order chosen.
        const Converter* table = converter_table();
        // The converter table is grouped by order, RGB or BGR, and by plain or vector form; either
        // form of the cell is accepted.
        const int plain = (c.want_bgr ? CONVERTER_BGR_PLAIN : CONVERTER_RGB_PLAIN) + c.cell;
        const int vector = (c.want_bgr ? CONVERTER_BGR_VECTOR : CONVERTER_RGB_VECTOR) + c.cell;
        EXPECT_TRUE(conv == table[plain] || conv == table[vector]);
    }
    // Restores the default driver choice for later tests.
    screen_set_driver_name(nullptr);
}

constexpr DWORD RGB_FLAG = DDPF_RGB;
INSTANTIATE_TEST_SUITE_P(
    Formats, SurfaceFormatTest,
    ::testing::Values(
        FormatCase{"Palettised8", RGB_FLAG | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 8, 0, -1},
        FormatCase{"Rgb565", RGB_FLAG, 16, 0xF800, 0x07E0, 0x001F, 16, 0, CELL_8_TO_16},
        FormatCase{"Rgb555IsFifteen", RGB_FLAG, 16, 0x7C00, 0x03E0, 0x001F, 15, 0, CELL_8_TO_15},
        FormatCase{"Bgr565", RGB_FLAG, 16, 0x001F, 0x07E0, 0xF800, 16, 1, CELL_8_TO_16},
        FormatCase{"Bgr555", RGB_FLAG, 16, 0x001F, 0x03E0, 0x7C00, 15, 1, CELL_8_TO_15},
        FormatCase{"Rgb888", RGB_FLAG, 24, 0xFF0000, 0xFF00, 0xFF, 24, 0, CELL_8_TO_24},
        FormatCase{"Bgr888", RGB_FLAG, 24, 0xFF, 0xFF00, 0xFF0000, 24, 1, CELL_8_TO_24},
        FormatCase{"Xrgb8888", RGB_FLAG, 32, 0xFF0000, 0xFF00, 0xFF, 32, 0, CELL_8_TO_32},
        FormatCase{"Xbgr8888", RGB_FLAG, 32, 0xFF, 0xFF00, 0xFF0000, 32, 1, CELL_8_TO_32},
        FormatCase{"FourCcIsNotRgb", DDPF_FOURCC, 16, 0, 0, 0, 0, 0, -2},
        FormatCase{"NoRgbFlag", 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, -2}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Display-mode search
// ---------------------------------------------------------------------------------------

using ModeCall = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::uint32_t>;

struct FakeDisplay {
    // Calls whose width, height, bits and flags all match an entry here succeed.
    std::vector<ModeCall> accepted;  // (width, height, bits, flags) the display takes
    std::vector<ModeCall> calls;
};

// Logs every attempt and checks that the refresh of 70 reaches each one; an attempt succeeds only
// on an exact match with an accepted mode.
bool fake_set_mode(void* context, std::int32_t width, std::int32_t height, std::int32_t bits,
                   std::int32_t refresh, std::uint32_t flags) {
    auto* display = static_cast<FakeDisplay*>(context);
    EXPECT_EQ(refresh, 70);
    const ModeCall call{width, height, bits, flags};
    display->calls.push_back(call);
    for (const ModeCall& a : display->accepted) {
        if (a == call)
            return true;
    }
    return false;
}

struct SteppingCase {
    const char* name;
    std::int32_t width, height, depth;
    std::vector<ModeCall> accepted;
    // The height set_display_mode_stepping returns, or -1.
    std::int32_t want_height;  // -1: none taken
    std::vector<ModeCall> want_calls;
};

class DisplayModeSteppingTest : public ::testing::TestWithParam<SteppingCase> {};

TEST_P(DisplayModeSteppingTest, StepsThroughDepthsThenStandardHeights) {
    const SteppingCase& c = GetParam();
    FakeDisplay display{c.accepted, {}};
    EXPECT_EQ(set_display_mode_stepping(c.width, c.height, c.depth, 70, fake_set_mode, &display),
              c.want_height);
    EXPECT_EQ(display.calls, c.want_calls);
}

// The cases show the order: at each height the asked depth first, then 15 for 16 and 24 for 32;
// heights go from 200 to 240 and from 400 to 480, 600, 768 and 1024; only 320 × 200 × 8 sets flag
// 1.
INSTANTIATE_TEST_SUITE_P(
    Displays, DisplayModeSteppingTest,
    ::testing::Values(
        SteppingCase{"FourHundredLinesRefusedGivesFourEighty",
                     640,
                     400,
                     8,
                     {{640, 480, 8, 0}},
                     480,
                     {{640, 400, 8, 0}, {640, 480, 8, 0}}},
        SteppingCase{"Vga320x200x8AsksForTheStandardMode",
                     320,
                     200,
                     8,
                     {{320, 200, 8, 1}},
                     200,
                     {{320, 200, 8, 1}}},
        SteppingCase{"Mode320x200x16IsNoStandardModeAndTriesFifteen",
                     320,
                     200,
                     16,
                     {{320, 240, 15, 0}},
                     240,
                     {{320, 200, 16, 0}, {320, 200, 15, 0}, {320, 240, 16, 0}, {320, 240, 15, 0}}},
        SteppingCase{"ThirtyTwoFallsBackToTwentyFour",
                     640,
                     480,
                     32,
                     {{640, 480, 24, 0}},
                     480,
                     {{640, 480, 32, 0}, {640, 480, 24, 0}}},
        SteppingCase{"NothingUpTo1024IsMinusOne",
                     640,
                     480,
                     32,
                     {},
                     -1,
                     {{640, 480, 32, 0},
                      {640, 480, 24, 0},
                      {640, 600, 32, 0},
                      {640, 600, 24, 0},
                      {640, 768, 32, 0},
                      {640, 768, 24, 0},
                      {640, 1024, 32, 0},
                      {640, 1024, 24, 0}}},
        SteppingCase{"TallerThan1023IsTriedOnce", 800, 1100, 8, {}, -1, {{800, 1100, 8, 0}}}),
    [](const ::testing::TestParamInfo<SteppingCase>& info) {
        return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------
// The mode list
// ---------------------------------------------------------------------------------------

TEST(DdrawModeList, FifteenAndSixteenSplitByTheGreenMask) {
    struct Mode {
        DWORD width, height, bits, green;
    };
    const Mode modes[] = {{640, 480, 16, 0x07E0},
                          {800, 600, 16, 0x03E0},
                          {1024, 768, 32, 0xFF00},
                          {320, 200, 8, 0},
                          {640, 400, 16, 0x03E0}};
    // Feeds each mode to mode_list_add as one enumeration step and returns the list as width << 16
    // | height, e.g. 800 × 600 is 0x03200258; the list's memory is released with std::free.
    auto list_for = [&](std::int32_t depth) {
        ModeList list{depth, nullptr, 0};
        for (const Mode& m : modes) {
            DDSURFACEDESC desc{};
            desc.dwSize = sizeof desc;
            desc.dwWidth = m.width;
            desc.dwHeight = m.height;
            desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
            desc.ddpfPixelFormat.dwRGBBitCount = m.bits;
            desc.ddpfPixelFormat.dwGBitMask = m.green;
            EXPECT_EQ(mode_list_add(&desc, &list), DDENUMRET_OK);
        }
        std::vector<std::uint32_t> got(list.modes, list.modes + list.count);
        std::free(list.modes);
        return got;
    };
    // 16-bit modes split by green mask: 0x03E0 goes to depth 15, 0x07E0 to 16; with no 24-bit
    // mode, depth 24 gets an empty list.
    EXPECT_EQ(list_for(15), (std::vector<std::uint32_t>{800u << 16 | 600, 640u << 16 | 400}));
    EXPECT_EQ(list_for(16), (std::vector<std::uint32_t>{640u << 16 | 480}));
    EXPECT_EQ(list_for(32), (std::vector<std::uint32_t>{1024u << 16 | 768}));
    EXPECT_EQ(list_for(8), (std::vector<std::uint32_t>{320u << 16 | 200}));
    EXPECT_TRUE(list_for(24).empty());
}

// ---------------------------------------------------------------------------------------
// DirectInput's keyboard format, byte for byte
// ---------------------------------------------------------------------------------------

TEST(DdrawKeyboardFormat, IsTheStandardKeyboardLayout) {
    const DIDATAFORMAT& f = keyboard_format();
    // The fields in front of rgodf are compared as five 32-bit words.
    const std::uint32_t header[5] = {24, 16, 2, 256, 256};
    EXPECT_EQ(std::memcmp(&f, header, sizeof header), 0);
    ASSERT_NE(f.rgodf, nullptr);
    // GUID_Key {55728220-D33C-11CF-BFC7-444553540000} in memory order.
    const std::uint8_t key_guid[16] = {0x20, 0x82, 0x72, 0x55, 0x3C, 0xD3, 0xCF, 0x11,
                                       0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
    // Each of the 256 objects must point at the key GUID and hold offset i, a type word carrying i
    // in its second byte, and zero flags.
    for (std::uint32_t i = 0; i < 256; ++i) {
        const DIOBJECTDATAFORMAT& o = f.rgodf[i];
        ASSERT_NE(o.pguid, nullptr);
        EXPECT_EQ(std::memcmp(o.pguid, key_guid, 16), 0) << "object " << i;
        const std::uint32_t want[3] = {i, (i << 8) | 0x8000000Cu, 0};
        EXPECT_EQ(std::memcmp(&o.dwOfs, want, sizeof want), 0) << "object " << i;
    }
    // GUID_SysKeyboard {6F1D2B61-D5A0-11CF-BFC7-444553540000}, IID_IDirectDraw2
    // {B3A6F3E0-2B43-11CF-A2DE-00AA00B93356}.
    const std::uint8_t sys_keyboard[16] = {0x61, 0x2B, 0x1D, 0x6F, 0xA0, 0xD5, 0xCF, 0x11,
                                           0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
    const std::uint8_t draw2[16] = {0xE0, 0xF3, 0xA6, 0xB3, 0x43, 0x2B, 0xCF, 0x11,
                                    0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56};
    // The device and interface GUIDs the driver passes, also byte for byte.
    EXPECT_EQ(std::memcmp(&DINPUT_GUID_SYS_KEYBOARD, sys_keyboard, 16), 0);
    EXPECT_EQ(std::memcmp(&DDRAW_IID_DIRECTDRAW2, draw2, 16), 0);
}

// ---------------------------------------------------------------------------------------
// Lost surfaces against a script
// ---------------------------------------------------------------------------------------

struct Script {
    // Each script list is read through next, one entry per call.
    std::vector<HRESULT> is_lost;  // consumed in order; the last repeats
    std::vector<HRESULT> restore;
    std::vector<bool> reopen;
    // Call counts the tests compare with their expectations.
    int is_lost_calls = 0, restore_calls = 0, reopen_calls = 0, reopened_calls = 0;
};
// Global because the SurfaceOps lambdas capture nothing and reach the script only through it.
Script g_script;

template <typename T>
T next(const std::vector<T>& results, int& calls) {
    // The index stops at the last entry: with {LOST, LOST, OK}, calls 0 to 3 give LOST, LOST, OK,
    // OK.
    const std::size_t at =
        std::min<std::size_t>(static_cast<std::size_t>(calls), results.size() - 1);
    ++calls;
    return results[at];
}

constexpr SurfaceOps SCRIPT_OPS = {
    .is_lost = [] { return next(g_script.is_lost, g_script.is_lost_calls); },
    .restore = [] { return next(g_script.restore, g_script.restore_calls); },
    .reopen = [] { return static_cast<bool>(next(g_script.reopen, g_script.reopen_calls)); },
    .reopened = [] { ++g_script.reopened_calls; },
};

struct RestoreCase {
    const char* name;
    std::vector<HRESULT> is_lost, restore;
    HRESULT want;
    int want_restores;
    bool want_reopen_pending;
};

class RestoreSurfacesTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreSurfacesTest, FollowsTheScript) {
    const RestoreCase& c = GetParam();
    // Reopen would succeed, but restore_surfaces must not call it at all.
    g_script = Script{c.is_lost, c.restore, {true}};
    SurfaceRecovery recovery;
    EXPECT_EQ(restore_surfaces(SCRIPT_OPS, recovery), c.want);
    EXPECT_EQ(g_script.restore_calls, c.want_restores);
    EXPECT_EQ(recovery.reopen_pending, c.want_reopen_pending);
    // restore_surfaces only marks a reopen as pending; reopen_step is what performs it.
    EXPECT_EQ(g_script.reopen_calls, 0);  // never from inside a lock or blit
}

// A lost surface is restored until is_lost is clear, at most RESTORE_TRIES times; DDERR_WRONGMODE
// stops after one restore and asks for a reopen; other is_lost results are returned without a
// restore.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RestoreSurfacesTest,
    ::testing::Values(
        RestoreCase{"NotLostTouchesNothing", {DD_OK}, {DD_OK}, DD_OK, 0, false},
        RestoreCase{"LostTwiceThenRestored",
                    {DDERR_SURFACELOST, DDERR_SURFACELOST, DD_OK},
                    {DD_OK},
                    DD_OK,
                    2,
                    false},
        // Restore failing for another reason (the display owned by another program).
        RestoreCase{"RestoreKeepsFailingIsBounded",
                    {DDERR_SURFACELOST},
                    {DDERR_NOEXCLUSIVEMODE},
                    DDERR_SURFACELOST,
                    RESTORE_TRIES,
                    false},
        RestoreCase{"WrongModeAsksForAReopen",
                    {DDERR_SURFACELOST},
                    {DDERR_WRONGMODE},
                    DDERR_WRONGMODE,
                    1,
                    true},
        RestoreCase{
            "OtherIsLostResultsAreReturned", {DDERR_GENERIC}, {DD_OK}, DDERR_GENERIC, 0, false}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

TEST(SurfaceRecovery, ReopenIsTriedAtOnceThenPacedUntilItWorks) {
    // The surface is lost once, then clear; reopening fails twice before it works.
    g_script = Script{{DDERR_SURFACELOST, DD_OK}, {DDERR_WRONGMODE}, {false, false, true}};
    SurfaceRecovery recovery;
    ASSERT_EQ(restore_surfaces(SCRIPT_OPS, recovery), DDERR_WRONGMODE);
    // While the display is gone nothing is locked or blitted.
    EXPECT_EQ(restore_surfaces(SCRIPT_OPS, recovery), DDERR_WRONGMODE);
    EXPECT_EQ(g_script.is_lost_calls, 1);

    int passes = 0;
    while (g_script.reopened_calls == 0 && passes < 1000) {
        EXPECT_FALSE(reopen_step(SCRIPT_OPS, recovery));
        ++passes;
    }
    EXPECT_EQ(g_script.reopen_calls, 3);
    // The first try runs at once, and each retry waits REOPEN_WAIT_PASSES passes: tries fall on
    // passes 0, W + 1 and 2W + 2, so 2W + 3 passes in all.
    EXPECT_EQ(passes, 1 + 2 * (REOPEN_WAIT_PASSES + 1));
    EXPECT_FALSE(recovery.reopen_pending);
    EXPECT_EQ(recovery.reopen_failures, 0);
    // After a successful reopen, is_lost gives its repeated DD_OK and the surfaces count as
    // restored.
    EXPECT_EQ(restore_surfaces(SCRIPT_OPS, recovery), DD_OK);
    EXPECT_FALSE(reopen_step(SCRIPT_OPS, recovery));  // nothing pending: no reopen
    EXPECT_EQ(g_script.reopen_calls, 3);
}

TEST(SurfaceRecovery, GivesUpOnceAfterTheLastTry) {
    // Every reopen fails, so recovery has to give up.
    g_script = Script{{DDERR_SURFACELOST}, {DDERR_WRONGMODE}, {false}};
    SurfaceRecovery recovery;
    ASSERT_EQ(restore_surfaces(SCRIPT_OPS, recovery), DDERR_WRONGMODE);
    int gave_up_at = -1;
    for (int pass = 0; pass < REOPEN_TRIES * (REOPEN_WAIT_PASSES + 1) + 50; ++pass) {
        if (reopen_step(SCRIPT_OPS, recovery)) {
            EXPECT_EQ(gave_up_at, -1) << "gave up twice";
            gave_up_at = pass;
        }
    }
    // reopen_step returns true only once, on the pass of the last try, (REOPEN_TRIES − 1) × (W +
    // 1); no more reopens follow.
    EXPECT_EQ(gave_up_at, (REOPEN_TRIES - 1) * (REOPEN_WAIT_PASSES + 1));
    EXPECT_EQ(g_script.reopen_calls, REOPEN_TRIES);
    EXPECT_EQ(g_script.reopened_calls, 0);
    // After giving up, restore_surfaces still reports DDERR_WRONGMODE.
    EXPECT_EQ(restore_surfaces(SCRIPT_OPS, recovery), DDERR_WRONGMODE);
}

}  // namespace
}  // namespace zn
