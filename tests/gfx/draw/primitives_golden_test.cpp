// Golden checksums: seeded sequences of random lines, boxes, ellipses and arcs at every
// depth, inside and straddling a view, with a CRC-32 of the page after each batch.
#include <cstdio>

#include "gfx/core/mode_set.h"
#include "gfx/draw/draw_fixture.h"
#include "gfx/draw/random_primitives.h"
#include "test_support/crc32.h"

namespace zn::test {
namespace {

constexpr int BATCHES = 5;
constexpr int PER_BATCH = 100;

struct GoldenCase {
    std::int32_t depth;
    bool view;  // a view inside the screen that the primitives straddle
    std::uint32_t seed;
    std::uint32_t crc[BATCHES];
};

// The CRC runs on through the page after every primitive, so even a pixel that a later fill
// covers changes the batch it was drawn in and every batch after it.
const GoldenCase golden[] = {
    {8, false, 101, {0xDF6814FC, 0xACED639E, 0x8832953B, 0x808CFCA5, 0x31B9B015}},
    {8, true, 102, {0x38229F03, 0xC19ADCF5, 0xB8CBC57E, 0x49534212, 0xA6CE8442}},
    {16, false, 103, {0x7E6C061C, 0x5CC28533, 0x44F51715, 0x4A6B6AA9, 0x15203474}},
    {16, true, 104, {0xF7E8A419, 0x5A3745A9, 0x09914733, 0xC5EE4AFD, 0x14BBAFD0}},
    {32, false, 105, {0xF5B8CD84, 0x9C177D80, 0x40CFE417, 0x714C7F4B, 0x0E7B54B7}},
    {32, true, 106, {0x37B37B6C, 0x5E6EDC20, 0x3C84944E, 0x096A5DB6, 0x7ABF4EE0}},
    {4, false, 107, {0xDEA98620, 0xCD171833, 0x2155B9CC, 0x20297F76, 0x547F33DB}},
    {4, true, 108, {0xE048CE52, 0x86DC0EBD, 0x29C3D28E, 0xEB783E0C, 0x53D1ACE9}},
};

class PrimitiveGoldenTest : public DrawTest {};

TEST_F(PrimitiveGoldenTest, PageChecksumsAfterEachBatch) {
    for (const GoldenCase& c : golden) {
        open(160, 120, c.depth);
        if (c.view) {
            set_view(24, 18, 135, 101, 0, 0, 0xC0000001u);
        }
        PrimitiveSource source(c.seed, false);
        const ScreenMode* m = screen_mode();
        const auto page_size = static_cast<std::size_t>(m->pitch) * m->height;
        std::uint32_t crcs[BATCHES];
        std::uint32_t running = 0;
        for (int batch = 0; batch < BATCHES; ++batch) {
            for (int i = 0; i < PER_BATCH; ++i) {
                source.next(160, 120).draw(nullptr);
                running = crc32(m->pages[0], page_size, running);
            }
            crcs[batch] = running;
        }
        for (int batch = 0; batch < BATCHES; ++batch) {
            if (crcs[batch] != c.crc[batch]) {
                ADD_FAILURE() << "depth " << c.depth << (c.view ? " with view" : "") << ", seed "
                              << c.seed << ": first differing batch " << batch << " (primitives "
                              << batch * PER_BATCH << "-" << (batch + 1) * PER_BATCH - 1 << ")";
                std::printf("    {%d, %s, %u, {0x%08X, 0x%08X, 0x%08X, 0x%08X, 0x%08X}},\n",
                            c.depth, c.view ? "true" : "false", c.seed, crcs[0], crcs[1], crcs[2],
                            crcs[3], crcs[4]);
                break;
            }
        }
        screen_close_at_exit();
    }
}

}  // namespace
}  // namespace zn::test
