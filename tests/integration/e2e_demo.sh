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
    awk -v W="$WIDTH" -v H="$HEIGHT" '
    # Plain PPM: P3, width, height, maximum, then r g b per pixel, row by row.
    { for (i = 1; i <= NF; i++) v[n++] = $i }
    END {
        if (v[0] != "P3" || v[1] != W || v[2] != H) { print "not a " W "x" H " picture"; exit 1 }
        for (k = 0; k < 64; k++) expanded[int(k * 255 / 63)] = k
        split("111 143 175 207", entry, " ")
        split("20 20 125 350 250 80 375 450 500 120 600 480", mk, " ")
        lit = 0; bad = 0
        for (p = 0; p < W * H; p++) {
            r = v[4 + 3 * p]; g = v[5 + 3 * p]; b = v[6 + 3 * p]
            if (r == 0 && g == 0 && b == 0) continue
            x = p % W; y = int(p / W)
            on[x, y] = 1; lit++
            key = r "," g "," b
            if (key in seen) continue
            seen[key] = 1
            if (r != 0 || !(g in expanded) || !(b in expanded)) { bad++; print "stray colour " key; continue }
            # green = round(i (1 - blend)) and blue = round(i blend), each kept to 6 bits.
            s = 4 * (expanded[g] + expanded[b]); match_count = 0
            for (e = 1; e <= 4; e++) {
                i = entry[e]
                if (s <= i + 1 && s + 6 >= i - 1) { match_count++; which = i }
            }
            if (match_count != 1) { bad++; print "colour " key " is no ring entry"; continue }
            if (which in entry_seen) { bad++; print "two colours for entry " which; continue }
            entry_seen[which] = key
        }
        for (e = 1; e <= 4; e++) if (!(entry[e] in entry_seen)) { bad++; print "entry " entry[e] " not shown" }
        if (lit < 1000) { bad++; print "only " lit " lit pixels" }

        # Symmetry of the lit pixels; a pixel near a marker (or the mirror of one) is skipped.
        split("", skipped)
        for (m = 1; m <= 12; m += 2) for (dy = -5; dy <= 5; dy++) for (dx = -5; dx <= 5; dx++) {
            mx = mk[m] + dx; my = mk[m + 1] + dy
            skipped[mx, my] = 1; skipped[W - mx, my] = 1; skipped[mx, H - my] = 1
        }
        checked = 0; off_x = 0; off_y = 0
        for (y = 1; y < H; y++) for (x = 1; x < W; x++) {
            if ((x, y) in skipped) continue
            a = ((x, y) in on)
            if (!a && !((W - x, y) in on) && !((x, H - y) in on)) continue
            checked++
            # A circle whose centre lies on a rounding tie lands one pixel off its mirror
            # image, so the mirror pixel or either neighbour across the axis may match.
            if (!((W - x, y) in skipped) && a != ((W - x, y) in on) &&
                a != ((W - x - 1, y) in on) && a != ((W - x + 1, y) in on)) off_x++
            if (!((x, H - y) in skipped) && a != ((x, H - y) in on) &&
                a != ((x, H - y - 1) in on) && a != ((x, H - y + 1) in on)) off_y++
        }
        printf "lit %d, colours %d, checked %d, asymmetric about x=320: %d, about y=240: %d\n", lit, length(seen), checked, off_x, off_y
        for (e = 1; e <= 4; e++) printf "entry %d shown as %s\n", entry[e], entry_seen[entry[e]]
        if (off_x > checked / 50 || off_y > checked / 50) { bad++; print "not mirror-symmetric" }
        exit bad > 0
    }' || fail "the picture is not the demo's"

# --- Escape ends it --------------------------------------------------------------------------

xdotool windowfocus "$wid" 2>/dev/null || true
start_ns=$(date +%s%N)
xdotool keydown Escape
status=
while :; do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        status=$?
        break
    fi
    (( ($(date +%s%N) - start_ns) / 1000000 > EXIT_LIMIT_MS + 3000 )) && break
    sleep 0.01
done
elapsed_ms=$((($(date +%s%N) - start_ns) / 1000000))
xdotool keyup Escape
[[ -n $status ]] || fail "still running ${elapsed_ms} ms after Escape went down"
echo "e2e_demo: exit status $status, ${elapsed_ms} ms after Escape went down"
((status == 0)) || fail "exit status $status"
((elapsed_ms <= EXIT_LIMIT_MS)) || fail "took ${elapsed_ms} ms to end (limit ${EXIT_LIMIT_MS} ms)"
echo "e2e_demo: PASS"
