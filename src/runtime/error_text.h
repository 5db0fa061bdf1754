// The message beside the error number: where an error is made, its maker leaves a sentence
// that error_text() hands to the program. Internal to the runtime, the mode set and drivers.
#pragma once

#include <cstdint>
#include <string>

namespace zn {

// Leaves the message of the error about to be recorded. The next error_set with a nonzero
// code takes it; error_set(0) drops it. Any thread may call it (a driver's init may run on
// its own thread while the program's thread waits).
void error_set_text(const char* text);

// error_set_text with a printf-style message, e.g. "cannot connect to display %s".
void error_format_text(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// printf-style message, then error_set(code); returns code.
std::int32_t error_report(std::int32_t code, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The message left by error_set_text and not yet taken by error_set; clears it. Empty when
// none is waiting. The mode set uses it to collect each failed driver's reason.
std::string error_take_pending_text();

// Called by error_set: the text follows the number it belongs to.
void error_text_on_set(std::int32_t code);

}  // namespace zn
