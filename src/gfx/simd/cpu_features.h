// CPU features: the one detector, the ZNGFX_NO_SIMD switch and the test override. Every
// choice between a plain and a vector form asks cpu_features(), once per selection.
#pragma once

namespace zn {

// Each set implies the ones before it (avx2 has ssse3 and sse2, avx512vbmi has avx512bw and
// avx2), so a routine chosen for a set may lend forms from the sets below.
struct CpuFeatures {
    bool mmx = false;
    bool sse2 = false;
    bool ssse3 = false;
    bool avx2 = false;
    bool avx512bw = false;
    bool avx512vbmi = false;
};

// What this processor and its OS can run, asked once. Code that calls a vector form
// directly (tests, benchmarks) asks here whether it may.
const CpuFeatures& cpu_detected();

// What the selections use: the detected set, with every vector set cleared when the
// environment has ZNGFX_NO_SIMD=1 (read once, at the first call); while a test override
// is in force, the override limited to the detected set.
CpuFeatures cpu_features();

// Makes cpu_features() report *features (limited to what the processor has) until called
// with null. For tests and benchmarks, while no driver thread is converting.
void cpu_features_override(const CpuFeatures* features);

// The switch's rule, apart so it can be checked without starting a new process: value "1"
// clears the vector sets; MMX stays, it selects no form and SM_MMX reports the processor.
CpuFeatures cpu_features_after_switch(const CpuFeatures& detected, const char* no_simd);

// cpu_features().mmx: select_pixel_routines sets SM_MMX from it.
bool cpu_has_mmx();

}  // namespace zn
