# Toolchain for the browser build: Debian's Emscripten, WebAssembly with threads. Programs are
# JavaScript + .wasm pairs; CTest runs them under Node.
#   cmake -S . -B build/web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
# Emscripten's own tools are Node scripts that need Debian's node modules (acorn and others);
# a node that is not Debian's finds them through NODE_PATH=/usr/share/nodejs, which the
# scripts set.

# This Emscripten's loader would fetch() the .wasm under a Node that has fetch (18 and later)
# and fail on a file path; without fetch it reads the file.
find_program(ZNGFX_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZNGFX_NODE};--no-experimental-fetch")

set(ZNGFX_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Emscripten installation")
include(${ZNGFX_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# C++20 pieces this Emscripten's library lacks (see the headers there).
set(CMAKE_CXX_FLAGS_INIT "-isystem ${CMAKE_CURRENT_LIST_DIR}/emscripten-compat")
