// The driver search's view of the driver list. Tests put their own records into the
// search through the override; a program that never calls it gets the platform's list.
#pragma once

#include "zn/zngfx.h"

namespace zn {

// The list the mode set searches: the override when one is set, else driver_list().
const DisplayDriver* const* active_driver_list();

// Replaces the searched list (null-terminated) until called again with null.
void driver_list_override(const DisplayDriver* const* list);

}  // namespace zn
