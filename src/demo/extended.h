// How the demo rounds its arithmetic: intermediates in the x87 extended format on every
// build, rounded to double only where a value is stored, so both builds draw the same frames.
#pragma once

#include <cstdint>

namespace zn {

// The 80-bit x87 format on both targets: i686 evaluates double expressions in it anyway,
// and x86-64 reaches the same unit through long double. Writing the type out makes both
// builds run the same operations on the same values, ties and all.
using Extended = long double;

// Rounds through memory. On i686 a double kept in a register still carries extended bits
// (GCC 12 does not narrow C++ casts there), so a plain assignment is not enough.
inline double stored(Extended value) {
    volatile double narrowed = static_cast<double>(value);
    return narrowed;
}

inline float stored_float(Extended value) {
    volatile float narrowed = static_cast<float>(value);
    return narrowed;
}

// Nearest integer, ties to even (the rounding mode the runtime sets), saturated to the
// 32-bit range so a wild coordinate cannot overflow the conversion; NaN gives INT32_MIN,
// the value the processor's own conversion yields.
std::int32_t round_to_int32(Extended value);

// Rounded toward minus infinity, saturated the same way.
std::int32_t floor_to_int32(Extended value);

}  // namespace zn
