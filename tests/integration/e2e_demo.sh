#!/usr/bin/env bash
# End-to-end check of the demo on a real X display: start it, let it pass the 9 s switch,
# screenshot its client area, check the picture, hold Escape and check the exit.
#   e2e_demo.sh SHOT.png COMMAND [ARGS...]      (the command starts zndemo; DISPLAY is used)
# With E2E_DRIVER set, the demo's report on stderr ("... on the NAME driver") must name it.
# The picture: every non-black pixel is one of the ring colours (palette entries 111, 143,
# 175 and 207: red 0, green and blue 6-bit components whose sum is the entry within the
# palette's rounding), all four are there, and the lit pixels are mirror-symmetric about
# x = 320 and y = 240 (the black control-point markers are not mirrored, so they are left
# out). Exit 77 means skipped (no display).
set -uo pipefail
# shellcheck source=tests/integration/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

if (($# < 2)); then
    echo "usage: e2e_demo.sh SHOT.png COMMAND [ARGS...]" >&2
    exit 2
fi
SHOT=$1
shift
[[ -n ${DISPLAY:-} ]] || { echo "e2e_demo: no DISPLAY, skipped"; exit 77; }
for tool in xdotool xwininfo import convert awk; do
    command -v "$tool" >/dev/null || { echo "e2e_demo: $tool is missing" >&2; exit 1; }
done

TITLE=zndemo
WIDTH=640
HEIGHT=480
SETTLE_S=10        # past the 9 s switch to the curve
EXIT_LIMIT_MS=2000

fail() {
    echo "e2e_demo: FAIL: $*" >&2
    exit 1
}

ERRLOG=$(mktemp)
"$@" 2>"$ERRLOG" &
pid=$!
cleanup() {
    cat "$ERRLOG" >&2
    rm -f "$ERRLOG"
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    xdotool keyup Escape 2>/dev/null || true
}
trap cleanup EXIT

# --- the window ----------------------------------------------------------------------------

wid=
for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name "^${TITLE}\$" 2>/dev/null | head -1)
    [[ -n $wid ]] && break
    kill -0 "$pid" 2>/dev/null || fail "the demo ended before its window appeared"
    sleep 0.1
done
[[ -n $wid ]] || fail "no visible window titled $TITLE within 30 s"
echo "e2e_demo: window $wid"
if [[ -n ${E2E_DRIVER:-} ]]; then
    # The line follows the window's appearance; Windows programs end it with CR LF.
    driver=
    for _ in $(seq 1 50); do
        driver=$(tr -d '\r' <"$ERRLOG" | sed -n 's/^zndemo: .* on the \(.*\) driver$/\1/p' | head -1)
        [[ -n $driver ]] && break
        sleep 0.1
    done
    [[ $driver == "$E2E_DRIVER" ]] ||
        fail "the demo opened the '${driver}' driver, not ${E2E_DRIVER}"
    echo "e2e_demo: driver ${driver}"
fi

sleep "$SETTLE_S"
kill -0 "$pid" 2>/dev/null || fail "the demo ended by itself"

# The client area: the X window itself when the window manager (or none) draws no frame,
# else centred in the frame's width with a bottom border as wide as the side ones.
read -r wx wy ww wh < <(xwininfo -id "$wid" | awk '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}')
border=$(((ww - WIDTH) / 2))
cx=$((wx + border))
cy=$((wy + wh - HEIGHT - border))
((ww >= WIDTH && wh >= HEIGHT)) || fail "window is ${ww}x${wh}, smaller than the client area"
echo "e2e_demo: window ${ww}x${wh}+${wx}+${wy}, client area at +${cx}+${cy}"

import -window root "$SHOT" || fail "screenshot failed"
echo "e2e_demo: screenshot $SHOT"

convert "$SHOT" -crop "${WIDTH}x${HEIGHT}+${cx}+${cy}" +repage -depth 8 -compress none ppm:- |
    awk -v W="$WIDTH" -v H="$HEIGHT" -f "$(dirname "${BASH_SOURCE[0]}")/demo_picture.awk" ||
    fail "the picture is not the demo's"

# --- Escape ends it --------------------------------------------------------------------------

xdotool windowfocus "$wid" 2>/dev/null || true
start_ns=$(date +%s%N)
xdotool keydown Escape
zn_wait_exit "$pid" "$start_ns" "$EXIT_LIMIT_MS"
xdotool keyup Escape
[[ -n $status ]] || fail "still running ${elapsed_ms} ms after Escape went down"
echo "e2e_demo: exit status $status, ${elapsed_ms} ms after Escape went down"
((status == 0)) || fail "exit status $status"
((elapsed_ms <= EXIT_LIMIT_MS)) || fail "took ${elapsed_ms} ms to end (limit ${EXIT_LIMIT_MS} ms)"
echo "e2e_demo: PASS"
