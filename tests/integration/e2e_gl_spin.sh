#!/usr/bin/env bash
# End-to-end check of the gl_spin example on a real X display (GLX natively, WGL under Wine):
# start it, screenshot its client area twice, check the picture and that it turns, hold
# Escape and check the exit.
#   e2e_gl_spin.sh SHOT.png COMMAND [ARGS...]   (the command starts gl_spin; DISPLAY is used)
# The picture: a dark blue ground (32,32,96), an orange square (255,160,0) of side 200 and a
# cyan one (0,200,255) of side 60 turning about the centre; no other colour. Whatever the
# angles, the centre is cyan, a ring at 60 pixels from it orange, and everything beyond 142
# pixels blue. Exit 77 means skipped (no display).
set -uo pipefail
# shellcheck source=tests/integration/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

if (($# < 2)); then
    echo "usage: e2e_gl_spin.sh SHOT.png COMMAND [ARGS...]" >&2
    exit 2
fi
SHOT=$1
shift
[[ -n ${DISPLAY:-} ]] || { echo "e2e_gl_spin: no DISPLAY, skipped"; exit 77; }
for tool in xdotool xwininfo import convert compare awk; do
    command -v "$tool" >/dev/null || { echo "e2e_gl_spin: $tool is missing" >&2; exit 1; }
done

TITLE=gl_spin
WIDTH=640
HEIGHT=480
EXIT_LIMIT_MS=2000

fail() {
    echo "e2e_gl_spin: FAIL: $*" >&2
    exit 1
}

"$@" &
pid=$!
cleanup() {
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    xdotool keyup Escape 2>/dev/null || true
}
trap cleanup EXIT

wid=
for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name "^${TITLE}\$" 2>/dev/null | head -1)
    [[ -n $wid ]] && break
    kill -0 "$pid" 2>/dev/null || fail "gl_spin ended before its window appeared"
    sleep 0.1
done
[[ -n $wid ]] || fail "no visible window titled $TITLE within 30 s"
echo "e2e_gl_spin: window $wid"
sleep 2
kill -0 "$pid" 2>/dev/null || fail "gl_spin ended by itself"

# The client area: the X window itself when nobody draws a frame, else centred in the
# frame's width with a bottom border as wide as the side ones (Wine's own frame).
read -r wx wy ww wh < <(xwininfo -id "$wid" | awk '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}')
border=$(((ww - WIDTH) / 2))
cx=$((wx + border))
cy=$((wy + wh - HEIGHT - border))
((ww >= WIDTH && wh >= HEIGHT)) || fail "window is ${ww}x${wh}, smaller than the client area"
echo "e2e_gl_spin: window ${ww}x${wh}+${wx}+${wy}, client area at +${cx}+${cy}"

client_ppm() {
    convert "$1" -crop "${WIDTH}x${HEIGHT}+${cx}+${cy}" +repage -depth 8 -compress none ppm:-
}

import -window root "$SHOT" || fail "screenshot failed"
sleep 0.5
LATER=${SHOT%.png}-later.png
import -window root "$LATER" || fail "second screenshot failed"
echo "e2e_gl_spin: screenshots $SHOT $LATER"

client_ppm "$SHOT" | awk -v W="$WIDTH" -v H="$HEIGHT" '
    { for (i = 1; i <= NF; i++) v[n++] = $i }
    function at(x, y,   p) { p = 4 + 3 * (y * W + x); return v[p] "," v[p + 1] "," v[p + 2] }
    END {
        if (v[0] != "P3" || v[1] != W || v[2] != H) { print "not a " W "x" H " picture"; exit 1 }
        ground = "32,32,96"; orange = "255,160,0"; cyan = "0,200,255"
        bad = 0
        for (p = 0; p < W * H; p++) {
            key = v[4 + 3 * p] "," v[5 + 3 * p] "," v[6 + 3 * p]
            count[key]++
        }
        for (key in count) if (key != ground && key != orange && key != cyan) {
            bad++; print "stray colour " key " (" count[key] " pixels)"
        }
        printf "ground %d, orange %d, cyan %d\n", count[ground], count[orange], count[cyan]
        if (at(W / 2, H / 2) != cyan) { bad++; print "centre is " at(W / 2, H / 2) }
        split("60 0 -60 0 0 60 0 -60 42 42 -42 -42", ring, " ")
        for (i = 1; i <= 12; i += 2) {
            c = at(W / 2 + ring[i], H / 2 + ring[i + 1])
            if (c != orange) { bad++; print "ring point " ring[i] "," ring[i + 1] " is " c }
        }
        split("150 0 -150 0 0 150 0 -150 0 0", far, " ")
        for (i = 1; i <= 8; i += 2) {
            c = at(W / 2 + far[i], H / 2 + far[i + 1])
            if (c != ground) { bad++; print "far point " far[i] "," far[i + 1] " is " c }
        }
        if (at(0, 0) != ground || at(W - 1, H - 1) != ground) { bad++; print "corners not ground" }
        # Areas: 200 x 200 less the inner 60 x 60, and 60 x 60, within the edges rounding.
        if (count[orange] < 36400 * 0.97 || count[orange] > 36400 * 1.03) { bad++; print "orange area off" }
        if (count[cyan] < 3600 * 0.9 || count[cyan] > 3600 * 1.1) { bad++; print "cyan area off" }
        exit bad > 0
    }' || fail "the picture is not gl_spin's"

convert "$SHOT" -crop "${WIDTH}x${HEIGHT}+${cx}+${cy}" +repage "${SHOT%.png}-client.png"
convert "$LATER" -crop "${WIDTH}x${HEIGHT}+${cx}+${cy}" +repage "${LATER%.png}-client.png"
# compare prints the count of differing pixels on stderr (and exits 1 when there are any).
changed=$(compare -metric AE "${SHOT%.png}-client.png" "${LATER%.png}-client.png" null: 2>&1)
changed=${changed%% *}
echo "e2e_gl_spin: $changed pixels changed between the screenshots"
[[ $changed =~ ^[0-9]+$ ]] && ((changed > 1000)) || fail "the squares do not turn"

xdotool windowfocus "$wid" 2>/dev/null || true
start_ns=$(date +%s%N)
xdotool keydown Escape
zn_wait_exit "$pid" "$start_ns" "$EXIT_LIMIT_MS"
xdotool keyup Escape
[[ -n $status ]] || fail "still running ${elapsed_ms} ms after Escape went down"
echo "e2e_gl_spin: exit status $status, ${elapsed_ms} ms after Escape went down"
((status == 0)) || fail "exit status $status"
((elapsed_ms <= EXIT_LIMIT_MS)) || fail "took ${elapsed_ms} ms to end (limit ${EXIT_LIMIT_MS} ms)"
echo "e2e_gl_spin: PASS"
