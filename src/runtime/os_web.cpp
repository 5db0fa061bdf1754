// Process services of the browser build that differ from the POSIX ones it otherwise uses
// (Emscripten's libc): the program's name comes from its script, not from /proc.
#include <emscripten/emscripten.h>

#include <string>

#include "runtime/os.h"

namespace zn::os {

// The script the page (or Node) loaded, e.g. http://127.0.0.1:8080/zndemo.js; asked on the
// main thread, where the loader keeps it.
std::string executable_path() {
    char buffer[1024] = {};
    // JavaScript inside: clang-format would take its === apart.
    // clang-format off
    MAIN_THREAD_EM_ASM({
        var path = (typeof _scriptDir === "string" && _scriptDir) || thisProgram || "";
        stringToUTF8(path.split("?")[0], $0, $1);
    }, buffer, static_cast<int>(sizeof buffer));
    // clang-format on
    return buffer;
}

}  // namespace zn::os
