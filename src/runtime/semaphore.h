// Making and freeing the event ring's semaphore (semaphore.cpp); the mode set owns it.
// Waiting and releasing are public: a program that reads the ring holds it meanwhile.
#pragma once

#include "zn/zngfx.h"

namespace zn {

// Initial and maximum count 1; null when memory runs out.
Semaphore* semaphore_create();
void semaphore_destroy(Semaphore* holder);  // nothing for null

}  // namespace zn
