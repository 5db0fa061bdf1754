# Toolchain for the 32-bit Windows build: Debian's MinGW-w64 (posix threads model), with a
# static runtime so the .exe runs on a bare Windows or Wine prefix. Tests run under Wine.
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZNGFX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZNGFX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZNGFX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZNGFX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZNGFX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libgcc/libstdc++/winpthread DLLs to ship or to find at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# CTest (and add_test with a target) runs programs through this wrapper; CMakeLists.txt adds
# the build tree's Wine prefix to it.
get_filename_component(_zngfx_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/wine-run"
                       ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_zngfx_wine_run}")
