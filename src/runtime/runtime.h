// The runtime record's inner side: counted start-up and shutdown behind runtime_start,
// and the lazily allocated context blocks (runtime.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zn/zngfx.h"

namespace zn {

// Context slots in use: the error record and the drawing context.
inline constexpr int CONTEXT_SLOT_ERROR = 0;
inline constexpr int CONTEXT_SLOT_DRAW = 4;

// The block of one slot, allocated zeroed at the first call and kept for the process; a
// fallback block when memory runs out and `size` is small. Null for a bad index.
void* context_slot(std::int32_t index, std::size_t size);

void runtime_init();
void runtime_exit();
void runtime_set_args(std::int32_t argc, char** argv);
std::int32_t runtime_start_count();

}  // namespace zn
