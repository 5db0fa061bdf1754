#!/usr/bin/env bash
# End-to-end check of the demo in a terminal: zndemo runs inside tmux with no X display, at
# two sizes (24-bit colour at 80x24, 256 colours at 200x60). The screen is read with
# capture-pane -e and judged by pane_picture (the fitted page, ring colours, mirror
# symmetry); then Escape (first size) or Ctrl+C (second) ends it, and the terminal must be
# given back: alternate screen left, cursor shown, auto-wrap on, settings as they were.
#   e2e_terminal.sh OUT_PREFIX ZNDEMO PANE_PICTURE      (exit 77: skipped, no tmux)
set -uo pipefail

if (($# != 3)); then
    echo "usage: e2e_terminal.sh OUT_PREFIX ZNDEMO PANE_PICTURE" >&2
    exit 2
fi
OUT=$1
DEMO=$2
PANE_PICTURE=$3
command -v tmux >/dev/null || { echo "e2e_terminal: no tmux, skipped"; exit 77; }

SETTLE_S=10  # past the 9 s switch to the curve
EXIT_LIMIT_MS=2000
SOCKET=zngfx-e2e-$$
WORK=$(mktemp -d)
t() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
    t kill-server 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "e2e_terminal: FAIL: $*" >&2
    exit 1
}

flags() { t display -p -t demo '#{alternate_on} #{cursor_flag} #{wrap_flag}'; }

# run COLS ROWS COLORTERM KEY EXPECTED_STATUS
run() {
    local cols=$1 rows=$2 colorterm=$3 key=$4 expected=$5 name="${OUT}-$1x$2"
    rm -f "$WORK"/*
    # The pane's shell notes the terminal's settings, shows a line of its own, runs the demo
    # and notes its status and the settings after; then waits to be looked at. Its trap keeps
    # it alive through Ctrl+C (a trap, unlike an ignored signal, is not inherited).
    t new-session -d -s demo -x "$cols" -y "$rows" \
        "trap : INT; stty -g >'$WORK/before'; echo zngfx-before-the-demo;
         env -u DISPLAY COLORTERM='$colorterm' '$DEMO'; echo \$? >'$WORK/status';
         stty -g >'$WORK/after'; sleep 600" || fail "tmux did not start"
    sleep "$SETTLE_S"
    [[ -e $WORK/status ]] && fail "the demo ended by itself (status $(cat "$WORK/status"))"
    read -r alternate cursor wrap < <(flags)
    [[ $alternate == 1 && $cursor == 0 ]] || fail "$cols x $rows: screen not taken (alternate $alternate, cursor $cursor)"

    # A frame may be captured half written: a few tries.
    local verdict=1
    for _ in 1 2 3 4 5; do
        t capture-pane -e -p -t demo >"$WORK/pane"
        "$PANE_PICTURE" "$cols" "$rows" --ppm "$WORK/pane.ppm" --check <"$WORK/pane" && { verdict=0; break; }
        sleep 0.3
    done
    cp "$WORK/pane" "$name.txt"
    command -v convert >/dev/null && convert "$WORK/pane.ppm" -scale 800% "$name.png"
    ((verdict == 0)) || fail "$cols x $rows: the picture is not the demo's (see $name.txt)"

    local start_ns elapsed_ms
    start_ns=$(date +%s%N)
    t send-keys -t demo "$key"
    while [[ ! -s $WORK/status ]]; do
        (( ($(date +%s%N) - start_ns) / 1000000 > EXIT_LIMIT_MS + 3000 )) && break
        sleep 0.01
    done
    elapsed_ms=$((($(date +%s%N) - start_ns) / 1000000))
    [[ -s $WORK/status ]] || fail "$cols x $rows: still running ${elapsed_ms} ms after $key"
    local status
    status=$(cat "$WORK/status")
    echo "e2e_terminal: $cols x $rows: exit status $status, ${elapsed_ms} ms after $key"
    ((status == expected)) || fail "$cols x $rows: exit status $status, expected $expected"
    ((elapsed_ms <= EXIT_LIMIT_MS)) || fail "took ${elapsed_ms} ms to end (limit ${EXIT_LIMIT_MS} ms)"

    for _ in 1 2 3 4 5 6 7 8 9 10; do [[ -s $WORK/after ]] && break; sleep 0.1; done
    read -r alternate cursor wrap < <(flags)
    [[ $alternate == 0 && $cursor == 1 && $wrap == 1 ]] ||
        fail "$cols x $rows: terminal not given back (alternate $alternate, cursor $cursor, wrap $wrap)"
    cmp -s "$WORK/before" "$WORK/after" || fail "$cols x $rows: terminal settings changed"
    t capture-pane -p -t demo | grep -q zngfx-before-the-demo ||
        fail "$cols x $rows: the shell's screen did not come back"
    t kill-session -t demo
    echo "e2e_terminal: $cols x $rows: PASS"
}

run 80 24 truecolor Escape 0
run 200 60 "" C-c 130
echo "e2e_terminal: PASS"
