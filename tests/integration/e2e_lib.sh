# shellcheck shell=bash
# Shared by the end-to-end scripts: waiting for the program under test to end.

# zn_wait_exit PID START_NS LIMIT_MS: waits until PID has ended, or LIMIT_MS + 3 s from START_NS
# (date +%s%N) have passed. Sets status (empty while it still runs) and elapsed_ms.
zn_wait_exit() {
    local pid=$1 start_ns=$2 limit_ms=$3
    status=
    while :; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            status=$?
            break
        fi
        (( ($(date +%s%N) - start_ns) / 1000000 > limit_ms + 3000 )) && break
        sleep 0.01
    done
    elapsed_ms=$((($(date +%s%N) - start_ns) / 1000000))
}
