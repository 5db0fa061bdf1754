// Tests of the pixel and span routines: plain and vector forms on the same seeded inputs,
// the worked blending cases, and the routine table chosen per bytes per pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "gfx/core/draw_context.h"
#include "gfx/core/mode_set.h"
#include "gfx/core/pixel_forms.h"
#include "gfx/simd/cpu_features.h"
#include "test_support/forced_cpu.h"
#include "gfx/core/pixel_routines.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The table as static initialisation left it, before any test could select anything.
const PixelRoutines routines_at_start = pixel_routines;

// Run lengths: every short length, plus a few long enough for the unrolled loops.
std::vector<std::size_t> run_lengths() {
    // Lengths 0 to 67 cover every short run, so each mix of leading and trailing pixels around the
    // vector blocks gets hit. The longer lengths run the main loops many times.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 67; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t n : {127u, 200u, 641u, 2563u}) {
        lengths.push_back(n);
    }
    return lengths;
}

// Bytes left on each side of a run. Any change to them means a routine wrote outside its run.
constexpr std::size_t GUARD = 32;

// Random bytes around and under a run of up to run_bytes; the run starts GUARD + alignment
// bytes in, so everything outside it is a guard that must come out as it went in.
Bytes random_arena(std::mt19937& rng, std::size_t run_bytes) {
    // The extra 16 bytes give room for starting offsets 0 to 15, so a run never reaches the
    // trailing guard. Random contents make a stray write very unlikely to leave a byte looking
    // unchanged.
    Bytes bytes(GUARD + 16 + run_bytes + GUARD);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

// The byte-at-a-time statement of blending: floor((d × (256 − a) + c × a) / 256) per byte;
// the plain forms keep the colour's alpha byte, the vector forms blend it too.
std::uint32_t reference_blend(std::uint32_t dest, std::uint32_t colour, bool keep_alpha) {
    // With alpha 255, the destination still keeps a weight of 1, so the result can fall short of
    // the colour. For example, d = 0 and c = 255 give 65025 / 256 = 254. With alpha 0 the
    // destination comes through unchanged.
    const std::uint32_t alpha = colour >> 24;
    std::uint32_t result = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const std::uint32_t d = (dest >> shift) & 0xFF;
        const std::uint32_t c = (colour >> shift) & 0xFF;
        result |= ((d * (256 - alpha) + c * alpha) / 256) << shift;
    }
    return keep_alpha ? (result & 0x00FFFFFFu) | (colour & 0xFF000000u) : result;
}

// memcpy lets the tests read a pixel at any byte offset in a Bytes buffer without an aligned
// uint32_t access.
std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Marks the test as skipped on a CPU whose detected features lack SSE2.
void require_sse2() {
    if (!cpu_detected().sse2) {
        GTEST_SKIP() << "this CPU has no SSE2; only the plain forms run here";
    }
}

// ---------------------------------------------------------------------------------------
// Fills and copies: both forms, every short length and alignment, guard bytes
// ---------------------------------------------------------------------------------------

struct FillCase {
    // bytes_per_pixel sizes the run in bytes. It also says how many low bytes of the colour repeat
    // across each pixel.
    const char* name;
    std::size_t bytes_per_pixel;
    FillSpanFn plain;
    FillSpanFn vector;
};

// The byte routines take a memset-style int value and a size_t count. These wrappers give them the
// FillSpanFn shape so they can sit in the same table as the span fills.
void* fill_bytes_as_span_plain(void* dest, std::uint32_t value, std::int32_t count) {
    return fill_bytes_plain(dest, static_cast<std::int32_t>(value),
                            static_cast<std::size_t>(count));
}
void* fill_bytes_as_span_sse2(void* dest, std::uint32_t value, std::int32_t count) {
    return fill_bytes_sse2(dest, static_cast<std::int32_t>(value), static_cast<std::size_t>(count));
}

const FillCase fill_cases[] = {
    {"fill_bytes", 1, fill_bytes_as_span_plain, fill_bytes_as_span_sse2},
    {"fill_span8", 1, fill_span8_plain, fill_span8_sse2},
    {"fill_span16", 2, fill_span16_plain, fill_span16_sse2},
    {"fill_span32", 4, fill_span32_plain, fill_span32_sse2},
};

// For every routine, length and start offset, the plain and vector forms start from identical
// random bytes. Each must return its destination and match the same expected buffer.
TEST(PixelFill, BothFormsWriteTheColourIntoTheRunAndNothingElse) {
    require_sse2();
    std::mt19937 rng(0x5EED0001);
    for (const FillCase& c : fill_cases) {
        for (std::size_t pixels : run_lengths()) {
            for (std::size_t align = 0; align < 16; ++align) {
                const Bytes before = random_arena(rng, pixels * c.bytes_per_pixel);
                // A fully random colour gives the 8- and 16-bit fills high bytes that they must
                // ignore.
                const auto colour = static_cast<std::uint32_t>(rng());
                Bytes plain = before;
                Bytes vector = before;
                const std::size_t at = GUARD + align;
                const auto count = static_cast<std::int32_t>(pixels);
                EXPECT_EQ(c.plain(plain.data() + at, colour, count), plain.data() + at);
                EXPECT_EQ(c.vector(vector.data() + at, colour, count), vector.data() + at);

                Bytes expected = before;
                // Byte i of the run takes byte i % bytes_per_pixel of the colour. For fill_span16
                // with colour 0x…A1B2, that writes B2 A1 B2 A1.
                for (std::size_t i = 0; i < pixels * c.bytes_per_pixel; ++i) {
                    expected[at + i] =
                        static_cast<std::uint8_t>(colour >> (8 * (i % c.bytes_per_pixel)));
                }
                ASSERT_EQ(plain, expected)
                    << c.name << " plain, " << pixels << " pixels at +" << align;
                ASSERT_EQ(vector, expected)
                    << c.name << " vector, " << pixels << " pixels at +" << align;
            }
        }
    }
}

struct CopyCase {
    const char* name;
    std::size_t bytes_per_pixel;
    CopySpanFn plain;
    CopySpanFn vector;
};

// Same adapter as the fill wrappers: a signed span count is turned into the byte routines' size_t
// count.
void copy_bytes_as_span_plain(void* dest, const void* src, std::int32_t count) {
    copy_bytes_plain(dest, src, static_cast<std::size_t>(count));
}
void copy_bytes_as_span_sse2(void* dest, const void* src, std::int32_t count) {
    copy_bytes_sse2(dest, src, static_cast<std::size_t>(count));
}

const CopyCase copy_cases[] = {
    {"copy_bytes", 1, copy_bytes_as_span_plain, copy_bytes_as_span_sse2},
    {"copy_span8", 1, copy_span8_plain, copy_span8_sse2},
    {"copy_span16", 2, copy_span16_plain, copy_span16_sse2},
    {"copy_span32", 4, copy_span32_plain, copy_span32_sse2},
};

TEST(PixelCopy, BothFormsCopyTheRunAndNothingElse) {
    require_sse2();
    std::mt19937 rng(0x5EED0002);
    for (const CopyCase& c : copy_cases) {
        for (std::size_t pixels : run_lengths()) {
            for (std::size_t align = 0; align < 16; ++align) {
                // Source and destination are separate random arenas, so a copy from the wrong
                // place cannot reproduce the expected bytes by chance.
                const Bytes source = random_arena(rng, pixels * c.bytes_per_pixel);
                const Bytes before = random_arena(rng, pixels * c.bytes_per_pixel);
                Bytes plain = before;
                Bytes vector = before;
                const std::size_t at = GUARD + align;
                // 7a + 3 ≡ a (mod 16) would need 6a + 3 to be a multiple of 16. But 6a + 3 is
                // always odd, so source and destination offsets differ for every alignment.
                const std::size_t from = GUARD + (align * 7 + 3) % 16;  // differs from `at`
                const auto count = static_cast<std::int32_t>(pixels);
                c.plain(plain.data() + at, source.data() + from, count);
                c.vector(vector.data() + at, source.data() + from, count);

                Bytes expected = before;
                std::memcpy(expected.data() + at, source.data() + from, pixels * c.bytes_per_pixel);
                ASSERT_EQ(plain, expected)
                    << c.name << " plain, " << pixels << " pixels at +" << align;
                ASSERT_EQ(vector, expected)
                    << c.name << " vector, " << pixels << " pixels at +" << align;
            }
        }
    }
}

// Overlapping runs (a scroll done in one call) come out as memmove gives them, whichever
// way they overlap, instead of smearing the part already written.
TEST(PixelCopy, OverlappingRunsComeOutWhole) {
    require_sse2();
    std::mt19937 rng(0x5EED0003);
    // Negative shifts move data to lower addresses and positive shifts to higher ones. They
    // include multiples of 16 as well as odd amounts, so both copy directions are checked with
    // aligned and misaligned overlap.
    const std::ptrdiff_t shifts[] = {-33, -16, -5, -1, 1, 4, 17, 64};
    for (std::ptrdiff_t shift : shifts) {
        for (std::size_t length : {3u, 15u, 40u, 300u}) {
            // from = 128 keeps the largest backward shift, -33, inside the buffer. The added 64
            // leaves room for the largest forward shift.
            const Bytes before = random_arena(rng, 128 + 64 + length);
            const std::size_t from = 128;
            const std::size_t to =
                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(from) + shift);
            Bytes expected = before;
            std::memmove(expected.data() + to, expected.data() + from, length);
            Bytes plain = before;
            Bytes vector = before;
            copy_bytes_plain(plain.data() + to, plain.data() + from, length);
            copy_bytes_sse2(vector.data() + to, vector.data() + from, length);
            EXPECT_EQ(plain, expected) << "shift " << shift << ", " << length << " bytes";
            EXPECT_EQ(vector, expected) << "shift " << shift << ", " << length << " bytes";
        }
    }
}

// A zero or negative count writes nothing; with a null destination any write would fault.
TEST(PixelFill, EmptyRunsTouchNothing) {
    require_sse2();
    for (std::int32_t count : {0, -1, -640}) {
        for (const FillCase& c : fill_cases) {
            // Casting -1 to size_t would make an enormous count, so negative counts are only given
            // to the span routines, which take a signed count.
            if (count < 0 && c.plain == fill_bytes_as_span_plain) {
                continue;  // the byte routines take an unsigned count
            }
            EXPECT_EQ(c.plain(nullptr, 0xFFFFFFFFu, count), nullptr) << c.name;
            EXPECT_EQ(c.vector(nullptr, 0xFFFFFFFFu, count), nullptr) << c.name;
        }
        for (const CopyCase& c : copy_cases) {
            if (count < 0 && c.plain == copy_bytes_as_span_plain) {
                continue;
            }
            c.plain(nullptr, nullptr, count);
            c.vector(nullptr, nullptr, count);
        }
        // The blending fill follows the same rule: nothing is written and the null destination is
        // returned.
        EXPECT_EQ(blend_fill_span_plain(nullptr, 0x80FFFFFFu, count), nullptr);
        EXPECT_EQ(blend_fill_span_sse2(nullptr, 0x80FFFFFFu, count), nullptr);
    }
}

TEST(PixelFill, EightBitFillWritesTheLowByte) {
    require_sse2();
    for (FillSpanFn fill : {fill_span8_plain, fill_span8_sse2}) {
        Bytes line(40, 0);
        // Only the low byte 0x34 of 0x1234 is written, into bytes 1 through 37. The zero bytes on
        // either side show that the run stops exactly.
        fill(line.data() + 1, 0x1234, 37);
        EXPECT_EQ(line[0], 0);
        EXPECT_EQ(line[1], 0x34);
        EXPECT_EQ(line[37], 0x34);
        EXPECT_EQ(line[38], 0);
    }
}

// ---------------------------------------------------------------------------------------
// Single pixels through a context whose lines point into a local buffer
// ---------------------------------------------------------------------------------------

class PixelContext : public ::testing::Test {
protected:
    // Lines deliberately further apart than a row of pixels, and not in order, so the
    // routines must go through `lines` rather than assume a pitch.
    static constexpr std::size_t LINE_BYTES = 48;
    static constexpr int LINES = 4;

    void SetUp() override {
        for (std::size_t i = 0; i < memory.size(); ++i) {
            // 192 bytes starting from 0xA0 wrap around but never repeat a value. Every byte is
            // distinct, so a misplaced write shows up.
            memory[i] = static_cast<std::uint8_t>(0xA0 + i);
        }
        for (int y = 0; y < LINES; ++y) {
            line_pointers[y] = memory.data() + (LINES - 1 - y) * LINE_BYTES;
        }
        ctx.lines = line_pointers;
        ctx.line_capacity = LINES;
    }

    // Finds a pixel the way the routines must: through the line pointer table, then x ×
    // bytes_per_pixel into the line.
    std::uint8_t* at(int x, int y, int bytes_per_pixel) {
        return line_pointers[y] + x * bytes_per_pixel;
    }

    Bytes memory = Bytes(LINES * LINE_BYTES);
    std::uint8_t* line_pointers[LINES] = {};
    DrawContext ctx{};
};

struct PixelDepth {
    int bytes_per_pixel;
    PutPixelFn put;
    GetPixelFn get;
};

TEST_F(PixelContext, PutStoresTheLowBytesAndGetReadsThemBackZeroExtended) {
    const PixelDepth depths[] = {
        {1, put_pixel8, get_pixel8},
        {2, put_pixel16, get_pixel16},
        {4, put_pixel32, get_pixel32},
    };
    const std::uint32_t colour = 0xA1B2C3D4u;
    for (const PixelDepth& depth : depths) {
        // Runs SetUp again so each depth starts from the same memory, without the previous depth's
        // write.
        SetUp();
        const Bytes before = memory;
        depth.put(&ctx, 3, 1, colour);

        Bytes expected = before;
        std::memcpy(expected.data() + (at(3, 1, depth.bytes_per_pixel) - memory.data()), &colour,
                    static_cast<std::size_t>(depth.bytes_per_pixel));
        EXPECT_EQ(memory, expected) << depth.bytes_per_pixel << " bytes per pixel";
        // A 4-byte pixel needs the whole mask because shifting 1u by 32 is undefined. At 2 bytes
        // the mask is 0xFFFF, so get returns 0xC3D4.
        const std::uint32_t mask =
            depth.bytes_per_pixel == 4 ? 0xFFFFFFFFu : (1u << (8 * depth.bytes_per_pixel)) - 1;
        EXPECT_EQ(depth.get(&ctx, 3, 1), colour & mask);
    }
}

// plain keeps the colour's own alpha byte, while vector also blends the alpha byte with the
// destination's.
struct BlendExample {
    std::uint32_t colour;
    std::uint32_t dest;
    std::uint32_t plain;
    std::uint32_t vector;
};

// First case, alpha 128: the red byte 0xFF × 128 / 256 = 0x7F, and blue 0xFF × 128 / 256 = 0x7F.
// Alpha (0xFF × 128 + 0x80 × 128) / 256 = 191 = 0xBF. Second case, alpha 64 over 0: each byte
// becomes c / 4, so 0x30 becomes 0x0C and the vector alpha becomes 0x10.
const BlendExample blend_examples[] = {
    {0x80FF0000u, 0xFF0000FFu, 0x807F007Fu, 0xBF7F007Fu},
    {0x40102030u, 0x00000000u, 0x4004080Cu, 0x1004080Cu},
};

TEST_F(PixelContext, BlendingWriteGivesTheWorkedResults) {
    require_sse2();
    for (const BlendExample& e : blend_examples) {
        std::memcpy(at(2, 3, 4), &e.dest, 4);
        blend_put_pixel_plain(&ctx, 2, 3, e.colour);
        EXPECT_EQ(load32(at(2, 3, 4)), e.plain) << std::hex << e.colour;

        std::memcpy(at(2, 3, 4), &e.dest, 4);
        blend_put_pixel_sse2(&ctx, 2, 3, e.colour);
        EXPECT_EQ(load32(at(2, 3, 4)), e.vector) << std::hex << e.colour;
    }
}

TEST(PixelBlend, BlendingFillGivesTheWorkedResultsInEveryPixel) {
    require_sse2();
    // 16 pixels from a 16-byte boundary + 4: three single pixels, a block of 8, a block
    // of 4 and one more single pixel.
    alignas(16) std::uint32_t run[20];
    const struct {
        const char* name;
        FillSpanFn fill;
        bool plain;
    } forms[] = {{"plain", blend_fill_span_plain, true}, {"vector", blend_fill_span_sse2, false}};
    for (const BlendExample& e : blend_examples) {
        for (const auto& form : forms) {
            // run[0] and run[17] must keep the destination value as guards. run[18] and run[19]
            // are only spare room.
            std::fill(std::begin(run), std::end(run), e.dest);
            form.fill(run + 1, e.colour, 16);
            const std::uint32_t expected = form.plain ? e.plain : e.vector;
            for (int i = 1; i <= 16; ++i) {
                EXPECT_EQ(run[i], expected) << form.name << ", pixel " << i;
            }
            EXPECT_EQ(run[0], e.dest);
            EXPECT_EQ(run[17], e.dest);
        }
    }
}

// The whole arena is compared, so the guard bytes and the 16 starting offsets are checked along
// with the blended pixels.
TEST(PixelBlend, BothFillFormsMatchTheBytewiseBlendAtEveryAlignment) {
    require_sse2();
    std::mt19937 rng(0x5EED0004);
    for (std::size_t pixels : run_lengths()) {
        for (std::size_t align = 0; align < 16; ++align) {
            const Bytes before = random_arena(rng, pixels * 4);
            const auto colour = static_cast<std::uint32_t>(rng());
            Bytes plain = before;
            Bytes vector = before;
            const std::size_t at = GUARD + align;
            const auto count = static_cast<std::int32_t>(pixels);
            EXPECT_EQ(blend_fill_span_plain(plain.data() + at, colour, count), plain.data() + at);
            EXPECT_EQ(blend_fill_span_sse2(vector.data() + at, colour, count), vector.data() + at);

            Bytes expected_plain = before;
            Bytes expected_vector = before;
            for (std::size_t i = 0; i < pixels; ++i) {
                const std::uint32_t d = load32(before.data() + at + 4 * i);
                const std::uint32_t kept = reference_blend(d, colour, true);
                const std::uint32_t blended = reference_blend(d, colour, false);
                std::memcpy(expected_plain.data() + at + 4 * i, &kept, 4);
                std::memcpy(expected_vector.data() + at + 4 * i, &blended, 4);
            }
            ASSERT_EQ(plain, expected_plain) << pixels << " pixels at +" << align;
            ASSERT_EQ(vector, expected_vector) << pixels << " pixels at +" << align;
        }
    }
}

TEST_F(PixelContext, BothBlendingWritesMatchTheBytewiseBlend) {
    require_sse2();
    std::mt19937 rng(0x5EED0005);
    // Alpha is i & 0xFF, so 4000 rounds cycle through every alpha value about 15 times, each time
    // with fresh random colour and destination bytes.
    for (int i = 0; i < 4000; ++i) {
        const auto dest = static_cast<std::uint32_t>(rng());
        // Every alpha appears, including 0 and 0xFF.
        const auto colour = (static_cast<std::uint32_t>(rng()) & 0x00FFFFFFu) |
                            (static_cast<std::uint32_t>(i & 0xFF) << 24);
        std::memcpy(at(1, 2, 4), &dest, 4);
        blend_put_pixel_plain(&ctx, 1, 2, colour);
        ASSERT_EQ(load32(at(1, 2, 4)), reference_blend(dest, colour, true))
            << std::hex << dest << " under " << colour;
        std::memcpy(at(1, 2, 4), &dest, 4);
        blend_put_pixel_sse2(&ctx, 1, 2, colour);
        ASSERT_EQ(load32(at(1, 2, 4)), reference_blend(dest, colour, false))
            << std::hex << dest << " under " << colour;
    }
}

// ---------------------------------------------------------------------------------------
// The routine table
// ---------------------------------------------------------------------------------------

TEST(PixelTable, StaticInitialisationHasThePlainByteRoutines) {
    // Compared against the copy taken at namespace scope, so later selections by other tests
    // cannot affect this check.
    EXPECT_EQ(routines_at_start.fill_bytes, fill_bytes_plain);
    EXPECT_EQ(routines_at_start.copy_bytes, copy_bytes_plain);
}

// A headless 32-bit mode whose SM_BLEND each test sets as needed; the table is put back
// afterwards so that no other test sees a selection made here.
class PixelSelection : public ::testing::Test {
protected:
    // The table is saved before the mode opens. TearDown closes the mode first and then restores
    // the table, so no selection made here is left behind.
    void SetUp() override {
        saved = pixel_routines;
        ASSERT_EQ(screen_open_sized(16, 4, 32, 1, SCREEN_HEADLESS, 0), 0);
        ASSERT_NE(screen_mode(), nullptr);
    }
    void TearDown() override {
        screen_close_at_exit();
        pixel_routines = saved;
    }
    // select_pixel_routines reads SM_BLEND from the open mode's flags when it fills the blend
    // slots. So this must be called before each selection.
    void set_blend(bool on) {
        if (on) {
            screen_mode()->flags |= SM_BLEND;
        } else {
            screen_mode()->flags &= ~SM_BLEND;
        }
    }

    PixelRoutines saved{};
};

struct ExpectedForms {
    std::int32_t bytes_per_pixel;
    PutPixelFn put;
    GetPixelFn get;
    FillSpanFn fill_plain;
    FillSpanFn fill_vector;
    CopySpanFn copy_plain;
    CopySpanFn copy_vector;
};

// 3 stands for "any other": it gets the 32-bit routines.
const ExpectedForms expected_forms[] = {
    {1, put_pixel8, get_pixel8, fill_span8_plain, fill_span8_sse2, copy_span8_plain,
     copy_span8_sse2},
    {2, put_pixel16, get_pixel16, fill_span16_plain, fill_span16_sse2, copy_span16_plain,
     copy_span16_sse2},
    {4, put_pixel32, get_pixel32, fill_span32_plain, fill_span32_sse2, copy_span32_plain,
     copy_span32_sse2},
    {3, put_pixel32, get_pixel32, fill_span32_plain, fill_span32_sse2, copy_span32_plain,
     copy_span32_sse2},
};

// With blending off, the blend slots point to the same routines as put_pixel and fill_span.
// fill_bytes and copy_bytes depend only on the vector choice, not on depth. After selection,
// SM_MMX reflects cpu_has_mmx().
TEST_F(PixelSelection, EachDepthGetsItsRoutinesAndBlendSlotsAreThePlainWritersWithoutBlending) {
    set_blend(false);
    const bool vector = pixel_vector_forms();
    for (const ExpectedForms& e : expected_forms) {
        select_pixel_routines(e.bytes_per_pixel);
        SCOPED_TRACE(e.bytes_per_pixel);
        EXPECT_EQ(pixel_routines.fill_bytes, vector ? fill_bytes_sse2 : fill_bytes_plain);
        EXPECT_EQ(pixel_routines.copy_bytes, vector ? copy_bytes_sse2 : copy_bytes_plain);
        EXPECT_EQ(pixel_routines.put_pixel, e.put);
        EXPECT_EQ(pixel_routines.get_pixel, e.get);
        EXPECT_EQ(pixel_routines.fill_span, vector ? e.fill_vector : e.fill_plain);
        EXPECT_EQ(pixel_routines.copy_span, vector ? e.copy_vector : e.copy_plain);
        EXPECT_EQ(pixel_routines.blend_put_pixel, pixel_routines.put_pixel);
        EXPECT_EQ(pixel_routines.blend_fill_span, pixel_routines.fill_span);
    }
    EXPECT_EQ((screen_mode()->flags & SM_MMX) != 0, cpu_has_mmx());
}

// Depth 3 takes the 32-bit path, so it gets the blending writers just as depth 4 does. Depths 1
// and 2 keep the plain writers even with SM_BLEND set.
TEST_F(PixelSelection, BlendingWritersOnlyForFourBytesPerPixel) {
    set_blend(true);
    const bool vector = pixel_vector_forms();
    for (std::int32_t bytes_per_pixel : {4, 3}) {
        select_pixel_routines(bytes_per_pixel);
        EXPECT_EQ(pixel_routines.blend_put_pixel,
                  vector ? blend_put_pixel_sse2 : blend_put_pixel_plain);
        EXPECT_EQ(pixel_routines.blend_fill_span,
                  vector ? blend_fill_span_sse2 : blend_fill_span_plain);
        EXPECT_EQ(pixel_routines.put_pixel, put_pixel32);
    }
    for (std::int32_t bytes_per_pixel : {1, 2}) {
        select_pixel_routines(bytes_per_pixel);
        EXPECT_EQ(pixel_routines.blend_put_pixel, pixel_routines.put_pixel);
        EXPECT_EQ(pixel_routines.blend_fill_span, pixel_routines.fill_span);
    }
}

// The features the selection sees decide the forms, whatever this CPU has beyond them:
// what ZNGFX_NO_SIMD=1 does for a whole process, a test override does for one selection.
TEST_F(PixelSelection, ForcedFeaturesChooseTheForms) {
    set_blend(true);
    const CpuFeatures none{};
    const CpuFeatures sse2{.mmx = true, .sse2 = true};
    for (const CpuFeatures* forced : {&none, &sse2}) {
        {
            // The forced features apply only inside this scope. The table chosen during it stays
            // after the scope closes, which is what the checks below read.
            const test::ForcedCpu scope(*forced);
            select_pixel_routines(4);
        }
        // The vector forms need both the forced SSE2 bit and the real CPU's SSE2. Forcing can
        // remove features but cannot add one this CPU lacks.
        const bool vector = forced->sse2 && cpu_detected().sse2;
        SCOPED_TRACE(vector ? "SSE2" : "plain");
        EXPECT_EQ(pixel_routines.fill_bytes, vector ? fill_bytes_sse2 : fill_bytes_plain);
        EXPECT_EQ(pixel_routines.copy_bytes, vector ? copy_bytes_sse2 : copy_bytes_plain);
        EXPECT_EQ(pixel_routines.fill_span, vector ? fill_span32_sse2 : fill_span32_plain);
        EXPECT_EQ(pixel_routines.copy_span, vector ? copy_span32_sse2 : copy_span32_plain);
        EXPECT_EQ(pixel_routines.blend_put_pixel,
                  vector ? blend_put_pixel_sse2 : blend_put_pixel_plain);
        EXPECT_EQ(pixel_routines.blend_fill_span,
                  vector ? blend_fill_span_sse2 : blend_fill_span_plain);
    }
}

// Selecting depth 1 after depth 2 has to overwrite every slot, including the blend slots. A 16-bit
// routine left in any slot would write two bytes per pixel into an 8-bit target.
TEST_F(PixelSelection, SixteenBitThenEightBitLeavesNoSixteenBitRoutine) {
    set_blend(true);
    select_pixel_routines(2);
    select_pixel_routines(1);
    const void* sixteen_bit[] = {
        reinterpret_cast<const void*>(put_pixel16),
        reinterpret_cast<const void*>(get_pixel16),
        reinterpret_cast<const void*>(fill_span16_plain),
        reinterpret_cast<const void*>(fill_span16_sse2),
        reinterpret_cast<const void*>(copy_span16_plain),
        reinterpret_cast<const void*>(copy_span16_sse2),
    };
    const void* slots[] = {
        reinterpret_cast<const void*>(pixel_routines.put_pixel),
        reinterpret_cast<const void*>(pixel_routines.get_pixel),
        reinterpret_cast<const void*>(pixel_routines.fill_span),
        reinterpret_cast<const void*>(pixel_routines.blend_put_pixel),
        reinterpret_cast<const void*>(pixel_routines.blend_fill_span),
        reinterpret_cast<const void*>(pixel_routines.copy_span),
    };
    for (const void* slot : slots) {
        for (const void* routine : sixteen_bit) {
            EXPECT_NE(slot, routine);
        }
    }
    EXPECT_EQ(pixel_routines.put_pixel, put_pixel8);
    EXPECT_EQ(pixel_routines.blend_put_pixel, put_pixel8);
}

TEST_F(PixelSelection, EightBitTableFillWritesTheLowByte) {
    select_pixel_routines(1);
    Bytes line(20, 0);
    // Through the table, depth 1 writes 0x34 into bytes 2 through 17 and leaves the two bytes on
    // each side at zero.
    pixel_routines.fill_span(line.data() + 2, 0x1234, 16);
    EXPECT_EQ(line, Bytes({0,    0,    0x34, 0x34, 0x34, 0x34, 0x34, 0x34, 0x34, 0x34,
                           0x34, 0x34, 0x34, 0x34, 0x34, 0x34, 0x34, 0x34, 0,    0}));
}

// The drawing-target switch may select without a mode open (an image target before the
// first mode set): the table is still chosen and no mode flag is touched.
TEST(PixelTable, SelectionWorksWithNoModeOpen) {
    // Closes any open mode first. There is no fixture here, so the table is saved and restored by
    // hand.
    screen_close_at_exit();
    ASSERT_EQ(screen_mode(), nullptr);
    const PixelRoutines saved = pixel_routines;
    select_pixel_routines(4);
    EXPECT_EQ(pixel_routines.put_pixel, put_pixel32);
    EXPECT_EQ(pixel_routines.blend_put_pixel, put_pixel32);
    EXPECT_EQ(pixel_routines.fill_bytes, pixel_vector_forms() ? fill_bytes_sse2 : fill_bytes_plain);
    pixel_routines = saved;
}

}  // namespace
}  // namespace zn
