// Tests of the pixel-format converters: every cell of every instruction set against a
// per-pixel statement of the rules, the worked values, the selection rule and pixman.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx/core/mode_set.h"
#include "gfx/drivers/converters.h"
#include "gfx/simd/cpu_features.h"
#include "test_support/display_pixel.h"
#include "test_support/forced_cpu.h"
#include "zn/zngfx.h"

#if defined(ZNGFX_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace zn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both are negative, so `cell < 0` separates them from the ConverterCell indices used to look up
// forms.
constexpr int COPY = -1;         // copy_lines
constexpr int ALPHA_CLEAR = -2;  // alpha_clear_copy

// One conversion under test. bgr 1 selects the swapped colour order, and cell picks the form from
// the per-set tables.
struct Case {
    const char* name;
    int src_depth;  // 8, 16 or 32
    int dest_bits;  // 8, 15, 16, 24, 32
    int bgr;
    int cell;  // ConverterCell, COPY or ALPHA_CLEAR
};

const Case ALL_CASES[] = {
    {"8->8", 8, 8, 0, COPY},
    {"8->15 RGB", 8, 15, 0, CELL_8_TO_15},
    {"8->15 BGR", 8, 15, 1, CELL_8_TO_15},
    {"8->16 RGB", 8, 16, 0, CELL_8_TO_16},
    {"8->16 BGR", 8, 16, 1, CELL_8_TO_16},
    {"8->24 RGB", 8, 24, 0, CELL_8_TO_24},
    {"8->24 BGR", 8, 24, 1, CELL_8_TO_24},
    {"8->32 RGB", 8, 32, 0, CELL_8_TO_32},
    {"8->32 BGR", 8, 32, 1, CELL_8_TO_32},
    {"16->15 RGB", 16, 15, 0, CELL_16_TO_15},
    {"16->15 BGR", 16, 15, 1, CELL_16_TO_15},
    {"16->16 RGB", 16, 16, 0, CELL_16_TO_16},
    {"16->16 BGR", 16, 16, 1, CELL_16_TO_16},
    {"16->24 RGB", 16, 24, 0, CELL_16_TO_24},
    {"16->24 BGR", 16, 24, 1, CELL_16_TO_24},
    {"16->32 RGB", 16, 32, 0, CELL_16_TO_32},
    {"16->32 BGR", 16, 32, 1, CELL_16_TO_32},
    {"32->15 RGB", 32, 15, 0, CELL_32_TO_15},
    {"32->15 BGR", 32, 15, 1, CELL_32_TO_15},
    {"32->16 RGB", 32, 16, 0, CELL_32_TO_16},
    {"32->16 BGR", 32, 16, 1, CELL_32_TO_16},
    {"32->24 RGB", 32, 24, 0, CELL_32_TO_24},
    {"32->24 BGR", 32, 24, 1, CELL_32_TO_24},
    {"32->32 RGB", 32, 32, 0, CELL_32_TO_32},
    {"32->32 BGR", 32, 32, 1, CELL_32_TO_32},
    {"32 alpha clear", 32, 32, 0, ALPHA_CLEAR},
};

// Ordered from the lowest set to the highest. FORCED and ISA_NAMES follow the same order, and
// ForcedFeaturesSelectThatSetsForms relies on it when it allows sets 0..i.
const ConverterIsa ALL_ISAS[] = {ConverterIsa::plain, ConverterIsa::sse2, ConverterIsa::ssse3,
                                 ConverterIsa::avx2, ConverterIsa::avx512vbmi};
constexpr int ISA_COUNT = CONVERTER_ISA_COUNT;
const char* const ISA_NAMES[] = {"plain", "sse2", "ssse3", "avx2", "avx512vbmi"};

int dest_bytes(int bits) {
    // Rounds bits up to whole bytes: 15 gives 2, 24 gives 3.
    return (bits + 7) / 8;
}

// The copy is the same for every set. Alpha clear has its own form per set. Other cells come from
// converter_forms, which may give null for a set, so callers skip that set.
Converter form_of(const Case& c, ConverterIsa isa) {
    if (c.cell == COPY)
        return copy_lines;
    if (c.cell == ALPHA_CLEAR)
        return alpha_clear_copy_form(isa);
    const Converter* forms = converter_forms(isa, c.bgr);
    return forms ? forms[c.cell] : nullptr;
}

// ---------------------------------------------------------------------------------------
// The rules, one pixel at a time
// ---------------------------------------------------------------------------------------

// The display pixel for one source pixel, as the value whose little-endian bytes are
// stored. p is the palette index, the 5-6-5 pixel or the 0xAARRGGBB pixel.
std::uint32_t reference_pixel(const Case& c, std::uint32_t p, const std::uint32_t* palette) {
    // A copy stores the source pixel unchanged.
    if (c.cell == COPY)
        return p;
    // Alpha clear keeps the colour and zeroes the top byte.
    if (c.cell == ALPHA_CLEAR)
        return p & 0x00FFFFFF;
    return test::display_pixel(c.src_depth, p, palette, c.dest_bits, c.bgr != 0);
}

std::uint32_t source_pixel(const std::uint8_t* line, int x, int depth) {
    // Reads the depth/8 bytes of pixel x into the low bytes of a zeroed word; for example, 16-bit
    // pixel 5 starts at byte 10.
    std::uint32_t v = 0;
    std::memcpy(&v, line + x * (depth / 8), static_cast<std::size_t>(depth / 8));
    return v;
}

// ---------------------------------------------------------------------------------------
// Fixture: a headless mode whose page, palette and DirtyLines the tests fill themselves
// ---------------------------------------------------------------------------------------

class Converters : public ::testing::Test {
protected:
    // Closes whatever mode is still open, so a test that stops early does not leave its mode to
    // the next one.
    void TearDown() override { screen_close_at_exit(); }

    void open(int width, int height, int depth) {
        ASSERT_EQ(screen_open_sized(width, height, depth, 1, SCREEN_HEADLESS, 0), 0);
        ASSERT_NE(screen_mode(), nullptr);
    }

    void randomise(std::mt19937& rng) {
        // Fills every page byte, including the pitch slack, and every palette entry, including its
        // top byte. About a third of the DirtyLines are set to 0; the rest get a random value from
        // 1 to 255, so any non-zero value must count as dirty.
        ScreenMode* sm = screen_mode();
        std::uint8_t* page = sm->visible_buffer;
        for (int i = 0; i < sm->pitch * sm->height; ++i)
            page[i] = static_cast<std::uint8_t>(rng());
        for (int i = 0; i < 256; ++i)
            sm->palette[i] = static_cast<std::uint32_t>(rng());
        for (int y = 0; y < sm->height; ++y)
            sm->dirty[y] = rng() % 3 == 0 ? 0 : static_cast<std::uint8_t>(1 + rng() % 255);
    }

    void set_all_dirty() {
        ScreenMode* sm = screen_mode();
        // Marks every line dirty with the value 1.
        std::memset(sm->dirty, 1, static_cast<std::size_t>(sm->height));
    }
};

struct Frame {
    std::int32_t pitch;
    std::int32_t lines;
    Bytes bytes;
};

// A destination of random bytes: pitch with slack after each line, and a guard after the
// last line, so every byte the converter must leave alone can be checked.
Frame random_frame(std::mt19937& rng, const Case& c, int slack) {
    const ScreenMode* sm = screen_mode();
    Frame f;
    // For example, width 10 at 24 bits with slack 3 gives a 33-byte pitch, and the last 3 bytes of
    // each line must stay untouched.
    f.pitch = sm->width * dest_bytes(c.dest_bits) + slack;
    // One destination line for each displayed line, so line_repeat 2 doubles the height.
    f.lines = sm->height * sm->line_repeat;
    // The 32 extra bytes are the guard after the last line.
    f.bytes.resize(static_cast<std::size_t>(f.pitch) * f.lines + 32);
    for (auto& b : f.bytes)
        b = static_cast<std::uint8_t>(rng());
    return f;
}

// Checks dest (which started as before) against the rules; returns a description of the
// first wrong byte, or an empty string.
std::string check_frame(const Case& c, const Frame& before, const Bytes& after) {
    const ScreenMode* sm = screen_mode();
    const int db = dest_bytes(c.dest_bits);
    const int row = sm->width * db;
    for (int j = 0; j < before.lines; ++j) {
        const int y = j / sm->line_repeat;
        const std::uint8_t* src = sm->visible_buffer + y * sm->pitch;
        const std::size_t start = static_cast<std::size_t>(j) * before.pitch;
        for (int i = 0; i < before.pitch; ++i) {
            std::uint8_t expected = before.bytes[start + i];
            // Only bytes inside the row of a dirty line change. Slack bytes and clean lines must
            // keep their random starting values.
            if (sm->dirty[y] && i < row) {
                const std::uint32_t v =
                    reference_pixel(c, source_pixel(src, i / db, c.src_depth), sm->palette);
                // Takes byte i % db of the reference value; with db 3 and i 7, that is pixel 2,
                // bits 8-15.
                expected = static_cast<std::uint8_t>(v >> (8 * (i % db)));
            }
            if (after[start + i] != expected)
                return "line " + std::to_string(j) + " byte " + std::to_string(i) + ": got " +
                       std::to_string(after[start + i]) + ", expected " + std::to_string(expected) +
                       (sm->dirty[y] ? " (dirty)" : " (clean)");
        }
    }
    // Every byte after the last line must be unchanged.
    for (std::size_t i = static_cast<std::size_t>(before.pitch) * before.lines; i < after.size();
         ++i)
        if (after[i] != before.bytes[i])
            return "guard after the last line, byte " + std::to_string(i);
    return {};
}

// Runs one form on one random frame; the expansion tables are filled for the case's order
// the way a driver's open would.
std::string run_and_check(std::mt19937& rng, const Case& c, Converter conv, int slack) {
    // Called only to fill the expansion tables; its return value is ignored and conv is the form
    // under test.
    select_converter(c.dest_bits, c.bgr);
    const Frame before = random_frame(rng, c, slack);
    Bytes after = before.bytes;
    // A converter reads DirtyLines but must leave it as it found it.
    const Bytes dirty_before(screen_mode()->dirty, screen_mode()->dirty + screen_mode()->height);
    // The converter takes only the destination and its pitch; the page, palette, DirtyLines,
    // width, height and line_repeat come from the current mode.
    conv(after.data(), before.pitch);
    const Bytes dirty_after(screen_mode()->dirty, screen_mode()->dirty + screen_mode()->height);
    if (dirty_after != dirty_before)
        return "DirtyLines changed";
    return check_frame(c, before, after);
}

// ---------------------------------------------------------------------------------------
// Every cell, every instruction set this CPU runs, widths 1-67, line_repeat 1 and 2
// ---------------------------------------------------------------------------------------

TEST_F(Converters, EveryCellFollowsTheRulesPerPixel) {
    // A fixed seed, so a failure reproduces exactly.
    std::mt19937 rng(20260412);
    // Every width from 1 to 67, so each tail length left after whole groups of pixels is seen,
    // plus a full 640-pixel line.
    std::vector<int> widths;
    for (int w = 1; w <= 67; ++w)
        widths.push_back(w);
    widths.push_back(640);
    for (const int depth : {8, 16, 32}) {
        for (const int width : widths) {
            // Height 5 gives a mix of clean and dirty lines from randomise.
            open(width, 5, depth);
            for (const Case& c : ALL_CASES) {
                if (c.src_depth != depth)
                    continue;
                for (int i = 0; i < ISA_COUNT; ++i) {
                    const Converter conv = form_of(c, ALL_ISAS[i]);
                    if (!conv)
                        continue;
                    for (const int repeat : {1, 2}) {
                        screen_mode()->line_repeat = repeat;
                        randomise(rng);
                        // The slack, width % 7, varies from 0 to 6 bytes.
                        const std::string fault = run_and_check(rng, c, conv, width % 7);
                        ASSERT_EQ(fault, "") << c.name << ", " << ISA_NAMES[i] << ", width "
                                             << width << ", line_repeat " << repeat;
                    }
                }
            }
            // Closes the mode before the next width opens its own.
            screen_close_at_exit();
        }
    }
}

// The vector sets against the plain set on whole 640-pixel frames, every line dirty.
TEST_F(Converters, VectorFormsEqualPlainForms) {
    std::mt19937 rng(7);
    for (const int depth : {8, 16, 32}) {
        open(640, 6, depth);
        randomise(rng);
        set_all_dirty();
        for (const Case& c : ALL_CASES) {
            // The copy has no per-set form to compare.
            if (c.src_depth != depth || c.cell == COPY)
                continue;
            select_converter(c.dest_bits, c.bgr);
            const Frame frame = random_frame(rng, c, 4);
            Bytes plain = frame.bytes;
            // The plain form's output is the reference for the vector sets.
            form_of(c, ConverterIsa::plain)(plain.data(), frame.pitch);
            // Starts at 1 so the plain set is not compared with itself.
            for (int i = 1; i < ISA_COUNT; ++i) {
                const Converter conv = form_of(c, ALL_ISAS[i]);
                if (!conv)
                    continue;
                Bytes vec = frame.bytes;
                conv(vec.data(), frame.pitch);
                EXPECT_EQ(vec, plain) << c.name << ", " << ISA_NAMES[i];
            }
            if (c.cell == ALPHA_CLEAR) {  // the public one, whichever form it chose
                Bytes chosen = frame.bytes;
                alpha_clear_copy(chosen.data(), frame.pitch);
                EXPECT_EQ(chosen, plain) << "alpha_clear_copy";
            }
        }
        screen_close_at_exit();
    }
}

TEST_F(Converters, PaletteChangedBetweenFramesIsShownFresh) {
    std::mt19937 rng(99);
    open(12, 2, 8);
    for (const Case& c : ALL_CASES) {
        if (c.src_depth != 8)
            continue;
        // Every 8-bit source cell of every available set is run on the same two-line, 12-pixel
        // page.
        for (int i = 0; i < ISA_COUNT; ++i) {
            const Converter conv = form_of(c, ALL_ISAS[i]);
            if (!conv)
                continue;
            randomise(rng);
            set_all_dirty();
            for (int frame = 0; frame < 2; ++frame) {
                // The second frame keeps the pixels and changes every palette entry.
                for (int e = 0; e < 256; ++e)
                    screen_mode()->palette[e] ^= 0x00A5C3E1u + e;
                EXPECT_EQ(run_and_check(rng, c, conv, 0), "")
                    << c.name << ", " << ISA_NAMES[i] << ", frame " << frame;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Worked values
// ---------------------------------------------------------------------------------------

struct Worked {
    const char* name;
    int src_depth;
    std::uint32_t pixel;  // index 1 for 8-bit sources, with palette[1] = the entry
    std::uint32_t entry;
    int dest_bits;
    int bgr;
    std::uint32_t expected;  // the stored value, dest_bits wide
};

// For 8->16 RGB, the expected 0x441F splits into 5-6-5 fields 8, 32 and 31, which are 0x40>>3,
// 0x80>>2 and 0xFF>>3: the entry's low byte goes to the top field. With BGR it goes to the bottom
// field (0xFC08 is 31, 32, 8). For 32->15 BGR, 0x30>>3 = 6, 0x20>>3 = 4 and 0x10>>3 = 2 give 6<<10
// | 4<<5 | 2 = 0x1882, whatever the alpha byte holds.
const Worked WORKED[] = {
    {"8->16 RGB", 8, 1, 0x00FF8040, 16, 0, 0x441F},
    {"8->16 BGR", 8, 1, 0x00FF8040, 16, 1, 0xFC08},
    {"8->32 RGB", 8, 1, 0x00FF8040, 32, 0, 0x004080FF},
    {"16->15 RGB", 16, 0xF800, 0, 15, 0, 0x7C00},
    {"16->15 BGR", 16, 0xF800, 0, 15, 1, 0x001F},
    {"16->32 RGB", 16, 0xF800, 0, 32, 0, 0x00F80000},
    {"32->15 BGR", 32, 0xFF102030, 0, 15, 1, 0x1882},
    {"32->15 BGR, no alpha", 32, 0x00102030, 0, 15, 1, 0x1882},
    {"32->24 RGB", 32, 0xFF102030, 0, 24, 0, 0x102030},  // bytes 0x30, 0x20, 0x10
};

// Width 4 selects the vector group and width 5 the plain one (with a last single pixel).
TEST_F(Converters, WorkedValues) {
    for (const Worked& w : WORKED) {
        for (const int width : {4, 5}) {
            open(width, 1, w.src_depth);
            ScreenMode* sm = screen_mode();
            sm->palette[1] = w.entry;
            // Every pixel is the same, so each stored value must equal expected, whichever form
            // handles it.
            for (int x = 0; x < width; ++x)
                std::memcpy(sm->visible_buffer + x * (w.src_depth / 8), &w.pixel,
                            static_cast<std::size_t>(w.src_depth / 8));
            set_all_dirty();
            // Uses the public selection, so whatever form it picks for width 4 and width 5 is the
            // one checked.
            const Converter conv = select_converter(w.dest_bits, w.bgr);
            ASSERT_NE(conv, nullptr) << w.name;
            const int db = dest_bytes(w.dest_bits);
            // Filled with 0xEE, so a byte the converter does not write shows up as wrong; the
            // pitch has no slack.
            Bytes dest(static_cast<std::size_t>(width * db), 0xEE);
            conv(dest.data(), width * db);
            for (int x = 0; x < width; ++x) {
                std::uint32_t got = 0;
                std::memcpy(&got, dest.data() + x * db, static_cast<std::size_t>(db));
                EXPECT_EQ(got, w.expected) << w.name << ", width " << width << ", pixel " << x;
            }
            screen_close_at_exit();
        }
    }
}

// 16 bits expand through the conversion block's tables: lo[p & 0xFF] | hi[p >> 8].
TEST_F(Converters, ExpansionTablesComposeTheColour) {
    open(4, 1, 16);
    for (const int bgr : {0, 1}) {
        select_converter(32, bgr);
        // The first 256 words of the conversion block give the low byte's part and the next 256
        // the high byte's part.
        const auto* lo = reinterpret_cast<const std::uint32_t*>(conversion_block());
        const auto* hi = lo + 256;
        for (std::uint32_t p = 0; p < 0x10000; ++p) {
            // Each 5-6-5 field is widened by a left shift with zero low bits; for example, p =
            // 0xF800 gives r = 0xF8, and for RGB the result is 0x00F80000.
            const std::uint32_t r = (p >> 11) << 3, g = (p >> 5 & 0x3F) << 2, b = (p & 0x1F) << 3;
            const std::uint32_t expected = bgr ? b << 16 | g << 8 | r : r << 16 | g << 8 | b;
            ASSERT_EQ(lo[p & 0xFF] | hi[p >> 8], expected) << "bgr " << bgr << ", pixel " << p;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------------------

// What ZNGFX_NO_SIMD=1 leaves, and the sets one by one.
const CpuFeatures CPU_PLAIN{.mmx = true};
const CpuFeatures CPU_SSE2{.mmx = true, .sse2 = true};
const CpuFeatures CPU_SSSE3{.mmx = true, .sse2 = true, .ssse3 = true};
const CpuFeatures CPU_AVX2{.mmx = true, .sse2 = true, .ssse3 = true, .avx2 = true};
const CpuFeatures CPU_VBMI{
    .mmx = true, .sse2 = true, .ssse3 = true, .avx2 = true, .avx512bw = true, .avx512vbmi = true};
// Same order as ALL_ISAS, so FORCED[i] enables exactly the sets 0..i.
const CpuFeatures* const FORCED[] = {&CPU_PLAIN, &CPU_SSE2, &CPU_SSSE3, &CPU_AVX2, &CPU_VBMI};

struct Selection {
    const char* name;
    int depth, width, line_repeat;
    bool mmx;
    const CpuFeatures* forced;  // null: the features as they are
    int dest_bits, bgr;
    // A table index is a group base plus a cell.
    int expected;  // table index, COPY, or NONE
};
// Distinct from COPY and ALPHA_CLEAR.
constexpr int NONE = -3;
constexpr int BGR_VEC = CONVERTER_BGR_VECTOR, RGB_VEC = CONVERTER_RGB_VECTOR;
constexpr int BGR_PLAIN = CONVERTER_BGR_PLAIN, RGB_PLAIN = CONVERTER_RGB_PLAIN;

// The rows state the rule. An 8-bit destination comes only from an 8-bit source, as a copy. Depths
// 1 and 4 convert as 8, 15 as 16, and 24 as 32. The vector group needs a width that is a multiple
// of 4, line_repeat 1, SM_MMX and no forcing to the plain set. RGB 16->16 and 32->32 copy at any
// width.
const Selection SELECTIONS[] = {
    {"8 to 8 copies", 8, 64, 1, true, nullptr, 8, 0, COPY},
    {"8 to 8 copies, any group", 8, 65, 2, false, nullptr, 8, 1, COPY},
    {"16 to 8: none", 16, 64, 1, true, nullptr, 8, 0, NONE},
    {"32 to 8: none", 32, 64, 1, true, nullptr, 8, 1, NONE},
    {"8 to 12: none", 8, 64, 1, true, nullptr, 12, 0, NONE},
    {"32 to 0: none", 32, 64, 1, true, nullptr, 0, 0, NONE},
    {"4-bit is an 8-bit source", 4, 64, 1, true, nullptr, 16, 1, BGR_VEC + CELL_8_TO_16},
    {"1-bit is an 8-bit source", 1, 64, 1, true, nullptr, 24, 0, RGB_VEC + CELL_8_TO_24},
    {"15 is stored as 16", 15, 64, 1, true, nullptr, 24, 0, RGB_VEC + CELL_16_TO_24},
    {"24 is stored as 32", 24, 64, 1, true, nullptr, 15, 1, BGR_VEC + CELL_32_TO_15},
    {"vector RGB", 16, 64, 1, true, nullptr, 15, 0, RGB_VEC + CELL_16_TO_15},
    {"vector BGR", 32, 64, 1, true, nullptr, 32, 1, BGR_VEC + CELL_32_TO_32},
    {"width not a multiple of 4", 16, 66, 1, true, nullptr, 15, 0, RGB_PLAIN + CELL_16_TO_15},
    {"line_repeat 2", 8, 64, 2, true, nullptr, 32, 1, BGR_PLAIN + CELL_8_TO_32},
    {"no MMX", 32, 64, 1, false, nullptr, 16, 0, RGB_PLAIN + CELL_32_TO_16},
    {"vector sets off", 32, 64, 1, true, &CPU_PLAIN, 24, 1, BGR_PLAIN + CELL_32_TO_24},
    {"SSE2 only", 32, 64, 1, true, &CPU_SSE2, 24, 1, BGR_VEC + CELL_32_TO_24},
    {"RGB 16->16 is the copy", 16, 64, 1, true, nullptr, 16, 0, COPY},
    {"RGB 32->32 is the copy", 32, 63, 1, true, nullptr, 32, 0, COPY},
};

TEST_F(Converters, SelectionRule) {
    for (const Selection& s : SELECTIONS) {
        open(s.width, 2, s.depth);
        screen_mode()->line_repeat = s.line_repeat;
        if (s.mmx)
            screen_mode()->flags |= SM_MMX;
        else
            screen_mode()->flags &= ~SM_MMX;
        Converter got;
        const Converter* table;
        bool simd;
        {
            // The forced features apply only inside this block; the table and the sse2 flag are
            // read while they still apply.
            const test::ForcedCpu scope(s.forced ? *s.forced : cpu_features());
            got = select_converter(s.dest_bits, s.bgr);
            table = converter_table();
            simd = cpu_features().sse2;
        }
        int index = s.expected;
        // Without SSE2 the vector slots are never chosen.
        if (index >= CONVERTER_BGR_VECTOR && !simd)
            index -= CONVERTER_BGR_VECTOR;
        const Converter expected = index == NONE   ? nullptr
                                   : index == COPY ? copy_lines
                                                   : table[index];
        EXPECT_EQ(got, expected) << s.name;
        screen_close_at_exit();
    }
}

// Forced to one set, the selection takes, per cell, the form measured fastest among that
// set's and the sets' below it, never one of a set above it; the table's vector groups
// hold the same choice.
TEST_F(Converters, ForcedFeaturesSelectThatSetsForms) {
    for (int i = 0; i < ISA_COUNT; ++i) {
        // Sets this build or CPU cannot run are skipped, along with their forced features.
        if (!converter_isa_supported(ALL_ISAS[i]))
            continue;
        const test::ForcedCpu scope(*FORCED[i]);
        for (const int depth : {8, 16, 32}) {
            open(64, 2, depth);
            screen_mode()->flags |= SM_MMX;
            for (const Case& c : ALL_CASES) {
                // Only real cells; the copy and alpha clear have no table slot here.
                if (c.src_depth != depth || c.cell < 0)
                    continue;
                const Converter got = select_converter(c.dest_bits, c.bgr);
                bool allowed = false;
                // The selected form may be that of set i or any set below it.
                for (int k = 0; k <= i; ++k)
                    allowed |= got == converter_forms(ALL_ISAS[k], c.bgr)[c.cell];
                const int slot = (c.bgr ? CONVERTER_BGR_VECTOR : CONVERTER_RGB_VECTOR) + c.cell;
                const char* isa = ISA_NAMES[i];
                EXPECT_TRUE(allowed) << c.name << ", " << isa;
                // The table's vector slot for this cell must hold the same form that was selected.
                EXPECT_EQ(converter_table()[slot], got) << c.name << ", " << isa;
            }
            screen_close_at_exit();
        }
    }
}

TEST_F(Converters, NothingIsSelectedWithoutAMode) {
    // The fixture opened no mode, and the previous test's TearDown closed its own.
    EXPECT_EQ(select_converter(32, 0), nullptr);
}

// The table holds the plain forms in its plain groups and, in its vector groups, forms
// that give the same bytes.
TEST_F(Converters, TableGroupsHoldTheirForms) {
    // Read with no mode open.
    const Converter* table = converter_table();
    const Converter* plain_bgr = converter_forms(ConverterIsa::plain, 1);
    const Converter* plain_rgb = converter_forms(ConverterIsa::plain, 0);
    for (int i = 0; i < CONVERTER_GROUP_SIZE; ++i) {
        EXPECT_EQ(table[CONVERTER_BGR_PLAIN + i], plain_bgr[i]) << i;
        EXPECT_EQ(table[CONVERTER_RGB_PLAIN + i], plain_rgb[i]) << i;
    }
    // Together with the checks above, this also requires the plain RGB forms at these two cells to
    // be copy_lines.
    for (const int base : {CONVERTER_RGB_PLAIN, CONVERTER_RGB_VECTOR}) {
        EXPECT_EQ(table[base + CELL_16_TO_16], copy_lines);
        EXPECT_EQ(table[base + CELL_32_TO_32], copy_lines);
    }
}

// ---------------------------------------------------------------------------------------
// Against pixman's SRC composite on the same random images
// ---------------------------------------------------------------------------------------

#if defined(ZNGFX_HAVE_PIXMAN)

struct PixmanPair {
    const char* name;
    int src_depth;
    pixman_format_code_t src_format;
    int dest_bits;
    int bgr;
    pixman_format_code_t dest_format;
    std::uint32_t significant;  // bits of the stored value both must agree on
};

const PixmanPair PIXMAN_PAIRS[] = {
    {"32->16", 32, PIXMAN_x8r8g8b8, 16, 0, PIXMAN_r5g6b5, 0xFFFF},
    {"32->15", 32, PIXMAN_x8r8g8b8, 15, 0, PIXMAN_x1r5g5b5, 0x7FFF},
    {"32->24", 32, PIXMAN_x8r8g8b8, 24, 0, PIXMAN_r8g8b8, 0xFFFFFF},
    {"32->32 swapped", 32, PIXMAN_x8r8g8b8, 32, 1, PIXMAN_x8b8g8r8, 0xFFFFFF},
    // pixman widens 5-6-5 by repeating the top bits; ours leaves the low bits 0.
    {"16->32", 16, PIXMAN_r5g6b5, 32, 0, PIXMAN_x8r8g8b8, 0xF8FCF8},
};

TEST_F(Converters, AgreesWithPixman) {
    std::mt19937 rng(4242);
    for (const PixmanPair& pair : PIXMAN_PAIRS) {
        for (const int width : {66, 640}) {  // rows of whole words, as pixman needs
            const int height = 9;
            open(width, height, pair.src_depth);
            randomise(rng);
            set_all_dirty();
            ScreenMode* sm = screen_mode();
            const int db = dest_bytes(pair.dest_bits);
            // For example, 66 pixels at 3 bytes make 198 bytes, rounded up to 200; 66 at 2 bytes
            // stays 132.
            const int pitch = (width * db + 3) & ~3;  // pixman wants whole words per row
            // Wraps the mode's own page with its own pitch, so pixman reads the same random pixels
            // the converters read.
            pixman_image_t* src = pixman_image_create_bits(
                pair.src_format, width, height,
                reinterpret_cast<std::uint32_t*>(sm->visible_buffer), sm->pitch);
            Bytes theirs(static_cast<std::size_t>(pitch) * height);
            pixman_image_t* dst =
                pixman_image_create_bits(pair.dest_format, width, height,
                                         reinterpret_cast<std::uint32_t*>(theirs.data()), pitch);
            ASSERT_TRUE(src && dst);
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, width,
                                     height);
            // The images are released here, but the bytes they wrote stay in theirs.
            pixman_image_unref(src);
            pixman_image_unref(dst);

            const Converter selected = select_converter(pair.dest_bits, pair.bgr);
            // The cell is the source's 15-bit cell plus 0, 1, 2 or 3 for 15, 16, 24 or 32
            // destination bits; for example, 32->24 is CELL_32_TO_15 + 2. This relies on the cells
            // keeping that order.
            const Case c{pair.name, pair.src_depth, pair.dest_bits, pair.bgr,
                         (pair.src_depth == 16 ? CELL_16_TO_15 : CELL_32_TO_15) +
                             (pair.dest_bits == 15 ? 0 : pair.dest_bits / 8 - 1)};
            // i = -1 checks the publicly selected form before each set's own form.
            for (int i = -1; i < ISA_COUNT; ++i) {
                const Converter conv = i < 0 ? selected : form_of(c, ALL_ISAS[i]);
                if (!conv)
                    continue;
                Bytes ours(theirs.size());
                conv(ours.data(), pitch);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        std::uint32_t a = 0, b = 0;
                        const std::size_t at = static_cast<std::size_t>(y) * pitch + x * db;
                        std::memcpy(&a, ours.data() + at, static_cast<std::size_t>(db));
                        std::memcpy(&b, theirs.data() + at, static_cast<std::size_t>(db));
                        // Only the significant bits are compared: the alpha byte, bit 15 of a
                        // 15-bit value, and, for 16->32, the low bits pixman fills by repetition.
                        ASSERT_EQ(a & pair.significant, b & pair.significant)
                            << pair.name << ", " << (i < 0 ? "selected" : ISA_NAMES[i])
                            << ", width " << width << ", pixel " << x << "," << y;
                    }
            }
            screen_close_at_exit();
        }
    }
}

#endif

}  // namespace
}  // namespace zn
