// Pixel-format converters, AVX2 forms: the cells where 256-bit registers or gathers pay.
// Cells left null here take their SSSE3 or SSE2 form.
#include <immintrin.h>

#include "gfx/drivers/converters.h"

namespace zn {

const ConvertLineFn avx2_lines[24] = {};

void alpha_clear_line_avx2(std::uint8_t* dest, const std::uint8_t* src, std::int32_t width,
                           const void* aux) {
    alpha_clear_line_sse2(dest, src, width, aux);
}

}  // namespace zn
