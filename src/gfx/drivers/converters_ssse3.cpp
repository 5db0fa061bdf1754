// Pixel-format converters, SSSE3 forms: the cells where a byte shuffle beats SSE2's shifts.
// Cells left null here take their SSE2 form.
#include <tmmintrin.h>

#include "gfx/drivers/converters.h"

namespace zn {

const ConvertLineFn ssse3_lines[24] = {};

}  // namespace zn
