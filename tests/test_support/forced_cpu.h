// Forces the CPU features the selections see for one scope, and puts them back after it.
#pragma once

#include "gfx/simd/cpu_features.h"

namespace zn::test {

class ForcedCpu {
public:
    explicit ForcedCpu(const CpuFeatures& features) { cpu_features_override(&features); }
    ~ForcedCpu() { cpu_features_override(nullptr); }
    ForcedCpu(const ForcedCpu&) = delete;
    ForcedCpu& operator=(const ForcedCpu&) = delete;
};

}  // namespace zn::test
