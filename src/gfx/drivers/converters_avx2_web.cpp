// The AVX2 converter forms in the browser build: WebAssembly SIMD has no 256-bit registers
// and Emscripten no AVX2 intrinsics, so the set is empty and lends every cell from the sets
// below it. The CPU detector never reports AVX2 there, so none of this is chosen.
#include "gfx/drivers/converters.h"

namespace zn {

constinit const std::span<const CellLine> avx2_lines{};

void alpha_clear_line_avx2(std::uint8_t* dest, const std::uint8_t* src, std::int32_t width,
                           const void* aux) {
    alpha_clear_line_sse2(dest, src, width, aux);
}

}  // namespace zn
