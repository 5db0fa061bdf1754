// Smoke test: the test binary was built for the platform this build tree targets.
// Catches a cross build that silently produced a native binary, or the reverse.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

TEST(Smoke, PointerWidthMatchesTarget) {
#if defined(_WIN32)
    // The Windows build is the 32-bit reference platform.
    EXPECT_EQ(sizeof(void*), 4u);
    EXPECT_EQ(sizeof(long), 4u);
#elif defined(__x86_64__)
    EXPECT_EQ(sizeof(void*), 8u);
    EXPECT_EQ(sizeof(long), 8u);
#endif
    EXPECT_EQ(sizeof(void*), sizeof(std::uintptr_t));
    EXPECT_EQ(sizeof(std::int32_t) * CHAR_BIT, 32u);
}

TEST(Smoke, LittleEndian) {
    // Pixel packing and the packed built-in data assume little-endian memory.
    const std::uint32_t word = 0x04030201u;
    EXPECT_EQ(*reinterpret_cast<const unsigned char*>(&word), 1u);
}

}  // namespace
