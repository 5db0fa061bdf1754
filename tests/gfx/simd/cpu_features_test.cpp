// Tests of the CPU features: the detected sets and their order, the ZNGFX_NO_SIMD rule and
// its single read, and the test override.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gfx/simd/cpu_features.h"
#include "test_support/forced_cpu.h"

namespace zn {
namespace {

bool same(const CpuFeatures& a, const CpuFeatures& b) {
    return a.mmx == b.mmx && a.sse2 == b.sse2 && a.ssse3 == b.ssse3 && a.avx2 == b.avx2 &&
           a.avx512bw == b.avx512bw && a.avx512vbmi == b.avx512vbmi;
}

// Each set implies those below it; the forms lend cells along that order.
void expect_chained(const CpuFeatures& f) {
    EXPECT_TRUE(!f.ssse3 || f.sse2);
    EXPECT_TRUE(!f.avx2 || f.ssse3);
    EXPECT_TRUE(!f.avx512bw || f.avx2);
    EXPECT_TRUE(!f.avx512vbmi || f.avx512bw);
}

const CpuFeatures ALL{
    .mmx = true, .sse2 = true, .ssse3 = true, .avx2 = true, .avx512bw = true, .avx512vbmi = true};

TEST(CpuFeatures, DetectedSetsAreChained) {
    const CpuFeatures& f = cpu_detected();
#if defined(__x86_64__)
    EXPECT_TRUE(f.mmx);  // every 64-bit x86 has MMX and SSE2
    EXPECT_TRUE(f.sse2);
#endif
    EXPECT_TRUE(!f.sse2 || f.mmx);
    expect_chained(f);
    expect_chained(cpu_features());
}

#if defined(__i386__) || defined(__x86_64__)
// The compiler's own CPU model as a second opinion on every bit the detector reads.
TEST(CpuFeatures, DetectedSetsAgreeWithTheCompilersModel) {
    __builtin_cpu_init();
    const CpuFeatures& f = cpu_detected();
    EXPECT_EQ(f.mmx, __builtin_cpu_supports("mmx") != 0);
    EXPECT_EQ(f.sse2, __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(f.ssse3, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(f.avx2, __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(f.avx512bw, __builtin_cpu_supports("avx512bw") != 0);
    EXPECT_EQ(f.avx512vbmi, __builtin_cpu_supports("avx512vbmi") != 0);
}
#endif

TEST(CpuFeatures, OnlyTheValueOneSwitchesTheVectorSetsOff) {
    const struct {
        const char* value;
        bool off;
    } cases[] = {{nullptr, false}, {"", false},   {"0", false},  {"1", true},
                 {"11", false},    {" 1", false}, {"yes", false}};
    for (const auto& c : cases) {
        const CpuFeatures f = cpu_features_after_switch(ALL, c.value);
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_TRUE(f.mmx);  // the processor's answer for SM_MMX, never switched
        EXPECT_TRUE(same(f, c.off ? CpuFeatures{.mmx = true} : ALL));
    }
}

void set_no_simd(const char* value) {
#ifdef _WIN32
    _putenv_s("ZNGFX_NO_SIMD", value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv("ZNGFX_NO_SIMD", value, 1);
    else
        unsetenv("ZNGFX_NO_SIMD");
#endif
}

// The driver thread selects too: a switch read at every selection would race with a
// program that changes its environment, so it is read once.
TEST(CpuFeatures, SwitchIsReadOnce) {
    const CpuFeatures before = cpu_features();
    const char* old = std::getenv("ZNGFX_NO_SIMD");
    const std::string saved = old ? old : "";
    set_no_simd(before.sse2 ? "1" : "0");
    EXPECT_TRUE(same(cpu_features(), before));
    set_no_simd(old ? saved.c_str() : nullptr);
}

TEST(CpuFeatures, OverrideIsLimitedToTheProcessorAndEndsOnNull) {
    const CpuFeatures before = cpu_features();
    {
        const test::ForcedCpu all(ALL);
        // Claiming sets the processor lacks must not select forms it cannot run.
        EXPECT_TRUE(same(cpu_features(), cpu_detected()));
    }
    {
        const test::ForcedCpu none(CpuFeatures{});
        EXPECT_TRUE(same(cpu_features(), CpuFeatures{}));
        EXPECT_FALSE(cpu_has_mmx());
    }
    {
        // A set without the ones below it counts for nothing.
        const test::ForcedCpu gap(CpuFeatures{.mmx = true, .sse2 = true, .avx2 = true});
        EXPECT_FALSE(cpu_features().avx2);
        EXPECT_EQ(cpu_features().sse2, cpu_detected().sse2);
    }
    EXPECT_TRUE(same(cpu_features(), before));
    EXPECT_EQ(cpu_has_mmx(), before.mmx);
}

}  // namespace
}  // namespace zn
