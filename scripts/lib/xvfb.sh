# shellcheck shell=bash
# Starts a private Xvfb display for tests that need X (native X11 drivers, Wine).
# zn_start_xvfb sets DISPLAY, ZNGFX_TEST_DISPLAY and ZN_XVFB_PID; zn_stop_xvfb ends it.

ZN_XVFB_PID=

zn_start_xvfb() {
    local log=${1:-/dev/null} n
    for n in $(seq 91 140); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$log" 2>&1 &
        ZN_XVFB_PID=$!
        for _ in $(seq 1 100); do
            # The lock file names the server that owns the number: ours, not a racing one.
            if [[ $(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock") == "$ZN_XVFB_PID" ]] &&
                xdpyinfo -display ":$n" >/dev/null 2>&1; then
                export DISPLAY=":$n" ZNGFX_TEST_DISPLAY=":$n"
                return 0
            fi
            kill -0 "$ZN_XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        # Lost a race for this number, or the server would not come up: try the next one.
        kill "$ZN_XVFB_PID" 2>/dev/null || true
        wait "$ZN_XVFB_PID" 2>/dev/null || true
        ZN_XVFB_PID=
    done
    echo "could not start Xvfb" >&2
    return 1
}

zn_stop_xvfb() {
    if [[ -n $ZN_XVFB_PID ]]; then
        kill "$ZN_XVFB_PID" 2>/dev/null || true
        wait "$ZN_XVFB_PID" 2>/dev/null || true
        ZN_XVFB_PID=
    fi
}
