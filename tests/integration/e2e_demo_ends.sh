#!/usr/bin/env bash
# The demo ends cleanly when its window goes away from outside:
#   e2e_demo_ends.sh close CLOSE_TOOL COMMAND [ARGS...]   the window manager's close request
#   e2e_demo_ends.sh kill-server COMMAND [ARGS...]        its X server dies under it
# Each must end the program within 2 s of the cause, without a crash (no signal, no abort).
# The demo runs on a private Xvfb of its own, so killing it touches no other test.
set -uo pipefail
# shellcheck source=tests/integration/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

MODE=${1:-}
shift || true
case $MODE in
    close) CLOSE_TOOL=$1; shift ;;
    kill-server) ;;
    *) echo "usage: e2e_demo_ends.sh close CLOSE_TOOL COMMAND... | kill-server COMMAND..." >&2; exit 2 ;;
esac
EXIT_LIMIT_MS=2000

fail() {
    echo "e2e_demo_ends: FAIL: $*" >&2
    exit 1
}
command -v Xvfb >/dev/null || { echo "e2e_demo_ends: no Xvfb, skipped"; exit 77; }
command -v xdotool >/dev/null || fail "xdotool is missing"

# A private server on the first free display number from 150.
xvfb_pid=
for n in $(seq 150 190); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [[ $(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock") == "$xvfb_pid" ]] &&
            xdpyinfo -display ":$n" >/dev/null 2>&1 && break
        sleep 0.1
    done
    if xdpyinfo -display ":$n" >/dev/null 2>&1; then
        export DISPLAY=":$n"
        break
    fi
    kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=
done
[[ -n $xvfb_pid ]] || fail "could not start Xvfb"

"$@" 2>e2e_demo_ends.stderr &
pid=$!
cleanup() {
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

wid=
for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^zndemo$' 2>/dev/null | head -1)
    [[ -n $wid ]] && break
    kill -0 "$pid" 2>/dev/null || fail "the demo ended before its window appeared"
    sleep 0.1
done
[[ -n $wid ]] || fail "no demo window within 30 s"
sleep 1

start_ns=$(date +%s%N)
if [[ $MODE == close ]]; then
    "$CLOSE_TOOL" "$wid" || fail "could not send the close request"
else
    kill -9 "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
fi
zn_wait_exit "$pid" "$start_ns" "$EXIT_LIMIT_MS"
echo "e2e_demo_ends: stderr of the demo:"; sed 's/^/  /' e2e_demo_ends.stderr
[[ -n $status ]] || fail "still running ${elapsed_ms} ms after the $MODE"
echo "e2e_demo_ends: $MODE: exit status $status after ${elapsed_ms} ms"
((status < 128)) || fail "ended by signal $((status - 128))"
if [[ $MODE == close ]]; then
    ((status == 0)) || fail "exit status $status after a close request"
else
    ((status != 0)) || fail "exit status 0 although the display was lost"
    grep -q "X server" e2e_demo_ends.stderr || fail "no word on stderr about the lost display"
fi
((elapsed_ms <= EXIT_LIMIT_MS)) || fail "took ${elapsed_ms} ms to end (limit ${EXIT_LIMIT_MS} ms)"
echo "e2e_demo_ends: PASS"
