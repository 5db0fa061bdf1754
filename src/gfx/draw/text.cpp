// Text in graphics mode: layout on the text grid with the built-in fonts.
// (Work in progress: the text layer is being built; these entries keep the slots filled.)
#include "gfx/core/graphics_hooks.h"

namespace zn {

std::int32_t gfx_set_text_size(std::int32_t, std::int32_t) { return error_set(1); }
std::int32_t gfx_print_text(const char*, std::int32_t, std::int32_t) { return 0; }
std::int32_t gfx_print_wide_text(const std::uint16_t*, std::int32_t, std::int32_t) { return 0; }
char* gfx_read_line(char*, std::int32_t) { return nullptr; }
std::int32_t gfx_line_input(String*, String*, std::int32_t, std::int32_t, std::int32_t,
                            std::int32_t) {
    return error_set(4);
}
std::int32_t gfx_line_input_wide(String*, std::uint16_t*, std::int32_t, std::int32_t,
                                 std::int32_t) {
    return error_set(4);
}

}  // namespace zn
