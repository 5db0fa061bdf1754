# shellcheck shell=bash
# Debian packages the project needs, and a helper that installs only what is missing.
# Sourced by scripts/test (and scripts/demo); apt runs only when a package is absent.

# shellcheck disable=SC2034  # used by the scripts that source this file
ZN_PACKAGES=(
    # native build, tests, benchmarks
    cmake g++ make pkg-config googletest libgtest-dev libbenchmark-dev
    # Linux drivers and the libraries benchmarks compare with
    libx11-dev libxext-dev libxrandr-dev libxss-dev libgl-dev libglx-dev
    libpixman-1-dev liballegro4-dev libsdl2-dev libsdl2-gfx-dev
    # Windows cross build, run under 32-bit Wine
    g++-mingw-w64-i686-posix mingw-w64-i686-dev wine wine32:i386
    # what Wine's X11 and OpenGL drivers load at run time (recommended, so not pulled in
    # with --no-install-recommends)
    libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libxrender1:i386 libxrandr2:i386
    libxi6:i386 libxcursor1:i386 libxinerama1:i386 libxxf86vm1:i386 libxcomposite1:i386
    # OpenGL modes natively: Mesa's GLX and its software renderer (libGL is opened at run
    # time; libgl-dev above is for the gl_spin example, which calls GL itself)
    libgl1 libglx-mesa0
    # a display for tests, and tools to drive and look at it
    xvfb xauth xdotool x11-apps x11-utils imagemagick mesa-utils libgl1-mesa-dri
    # a terminal emulator for the terminal driver's end-to-end test
    tmux
    # the X11 driver tests: synthetic input (XTEST) and server resource counts (X-Resource)
    libxtst-dev libxres-dev libxfixes-dev
    # the fuzz build: clang and the runtime that holds libFuzzer
    clang libclang-rt-14-dev
    # the format check
    clang-format
    # the browser build (Emscripten, run under Node) and its tests in headless Chromium;
    # npm comes with some nodejs builds and conflicts with them, see zn_web_env
    emscripten nodejs chromium
)

# Prints the packages of "$@" that are not installed.
zn_missing_packages() {
    local p status
    for p in "$@"; do
        status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
        [[ $status == ii* ]] || echo "$p"
    done
}

# Installs whatever of "$@" is missing, with sudo when not root.
zn_ensure_packages() {
    local -a missing sudo=()
    mapfile -t missing < <(zn_missing_packages "$@")
    ((${#missing[@]} == 0)) && return 0

    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    echo "== installing: ${missing[*]}"
    local p
    for p in "${missing[@]}"; do
        if [[ $p == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
            "${sudo[@]}" dpkg --add-architecture i386
            break
        fi
    done
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

# The browser build's environment: Emscripten's tools are Node scripts that need Debian's node
# modules, which a node that is not Debian's finds only through NODE_PATH.
# Debian's npm is installed only when no npm came with nodejs.
zn_web_env() {
    command -v npm >/dev/null || zn_ensure_packages npm
    case ":${NODE_PATH:-}:" in
        *:/usr/share/nodejs:*) ;;
        *) export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} ;;
    esac
}
