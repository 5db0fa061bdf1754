// The last error's message: left where the error is made, taken by error_set, read back
// through error_text(). Numbers without a message of their own get a general one.
#include "runtime/error_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "zn/zngfx.h"

namespace zn {

namespace {

constexpr std::size_t TEXT_SIZE = 256;

// A driver thread may leave a reason while the program's thread runs the mode set.
std::mutex g_text_mutex;
char g_text[TEXT_SIZE];
bool g_pending = false;   // left, not yet taken by an error_set
bool g_has_text = false;  // g_text belongs to the error recorded now

const char* general_text(std::int32_t code) {
    switch (code) {
        case 1:
            return "bad argument, or not possible in the current state";
        case 4:
            return "no input line";
        default:
            return "error";
    }
}

}  // namespace

void error_set_text(const char* text) {
    std::lock_guard<std::mutex> hold(g_text_mutex);
    std::snprintf(g_text, sizeof g_text, "%s", text != nullptr ? text : "");
    g_pending = true;
}

void error_format_text(const char* format, ...) {
    char text[TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    error_set_text(text);
}

std::int32_t error_report(std::int32_t code, const char* format, ...) {
    char text[TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    error_set_text(text);
    return error_set(code);
}

std::string error_take_pending_text() {
    std::lock_guard<std::mutex> hold(g_text_mutex);
    if (!g_pending)
        return {};
    g_pending = false;
    return g_text;
}

void error_text_on_set(std::int32_t code) {
    std::lock_guard<std::mutex> hold(g_text_mutex);
    g_has_text = code != 0 && g_pending;
    g_pending = false;
}

const char* error_text() {
    // Each thread reads its own copy, so a message being replaced is never read half-written.
    thread_local char copy[TEXT_SIZE];
    const std::int32_t code = error_get();
    if (code == 0)
        return "";
    std::lock_guard<std::mutex> hold(g_text_mutex);
    if (g_has_text) {
        std::memcpy(copy, g_text, sizeof copy);
    } else if (code == 1 || code == 4) {
        std::snprintf(copy, sizeof copy, "%s", general_text(code));
    } else {
        std::snprintf(copy, sizeof copy, "%s %d", general_text(code), static_cast<int>(code));
    }
    return copy;
}

}  // namespace zn
