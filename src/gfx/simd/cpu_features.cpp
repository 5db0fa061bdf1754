// CPU features: the CPUID query, the ZNGFX_NO_SIMD switch read once, the test override.
//
// One detector, CPUID through <cpuid.h>, rather than __builtin_cpu_supports: every bit
// comes from code we can read, including the two checks that matter here, that 32-bit x86
// has CPUID at all and that the OS saves the wide registers (XCR0), instead of resting on
// libgcc's or compiler-rt's CPU model, whose feature names and checks vary by version.
#include "gfx/simd/cpu_features.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace zn {

namespace {

// A set counts only with every set below it, whatever a hypervisor's CPUID says.
CpuFeatures chained(CpuFeatures f) {
    f.ssse3 = f.ssse3 && f.sse2;
    f.avx2 = f.avx2 && f.ssse3;
    f.avx512bw = f.avx512bw && f.avx2;
    f.avx512vbmi = f.avx512vbmi && f.avx512bw;
    return f;
}

CpuFeatures common(const CpuFeatures& a, const CpuFeatures& b) {
    return chained({
        .mmx = a.mmx && b.mmx,
        .sse2 = a.sse2 && b.sse2,
        .ssse3 = a.ssse3 && b.ssse3,
        .avx2 = a.avx2 && b.avx2,
        .avx512bw = a.avx512bw && b.avx512bw,
        .avx512vbmi = a.avx512vbmi && b.avx512vbmi,
        .erms = a.erms && b.erms,
    });
}

#if defined(__i386__) || defined(__x86_64__)
std::uint64_t read_xcr0() {
    std::uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return static_cast<std::uint64_t>(hi) << 32 | lo;
}
#endif

CpuFeatures query_cpu() {
    CpuFeatures f;
#if defined(__i386__) || defined(__x86_64__)
    // On 32-bit x86 __get_cpuid first checks that the ID bit of EFLAGS can be toggled,
    // so a processor without CPUID simply reports nothing.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return f;
    f.mmx = (edx >> 23) & 1u;
    f.sse2 = (edx >> 26) & 1u;
    f.ssse3 = (ecx >> 9) & 1u;
    const bool avx = (ecx >> 28) & 1u;
    // Wide registers are usable only when the OS saves them on a task switch: XCR0 must
    // hold the SSE and AVX state (bits 1, 2), and for AVX-512 the mask and upper ZMM state
    // (bits 5-7). XGETBV exists only when OSXSAVE says so.
    const std::uint64_t xcr0 = ((ecx >> 27) & 1u) ? read_xcr0() : 0;
    const bool ymm_state = (xcr0 & 0x06) == 0x06;
    const bool zmm_state = (xcr0 & 0xE6) == 0xE6;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        f.avx2 = avx && ymm_state && ((ebx >> 5) & 1u);
        const bool avx512f = (ebx >> 16) & 1u;
        f.avx512bw = avx512f && zmm_state && ((ebx >> 30) & 1u);
        f.avx512vbmi = f.avx512bw && ((ecx >> 1) & 1u);
        f.erms = (ebx >> 9) & 1u;
    }
#endif
    return chained(f);
}

// Set by cpu_features_override; tests and benchmarks only.
bool overridden = false;
CpuFeatures override_features;

}  // namespace

const CpuFeatures& cpu_detected() {
    static const CpuFeatures features = query_cpu();
    return features;
}

CpuFeatures cpu_features_after_switch(const CpuFeatures& detected, const char* no_simd) {
    if (no_simd == nullptr || std::strcmp(no_simd, "1") != 0)
        return detected;
    return {.mmx = detected.mmx};
}

CpuFeatures cpu_features() {
    // Read once: the driver thread selects too, and getenv beside a setenv elsewhere in the
    // program is a data race.
    static const CpuFeatures switched =
        cpu_features_after_switch(cpu_detected(), std::getenv("ZNGFX_NO_SIMD"));
    return overridden ? common(override_features, cpu_detected()) : switched;
}

void cpu_features_override(const CpuFeatures* features) {
    overridden = features != nullptr;
    if (features != nullptr)
        override_features = *features;
}

bool cpu_has_mmx() {
    return cpu_features().mmx;
}

}  // namespace zn
