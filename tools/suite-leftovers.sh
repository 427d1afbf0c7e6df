#!/usr/bin/env bash
# Usage: tools/suite-leftovers.sh MARK
# Lists the processes whose environment holds MARK (VAR=VALUE), waiting up to
# ten seconds for them to end; exits 1 when any are left. Run a suite under
# `env MARK ...` and this afterwards to find the processes it left behind.
set -euo pipefail
mark=$1
alive() {
    local f pid
    for f in /proc/[0-9]*/environ; do
        pid=${f#/proc/}
        pid=${pid%/environ}
        [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] && continue
        grep -qzxF -- "$mark" "$f" 2>/dev/null && echo "$pid"
    done
    return 0
}
for _ in $(seq 50); do
    pids=$(alive)
    [ -z "$pids" ] && exit 0
    sleep 0.2
done
echo "processes left behind by the suite:" >&2
ps -o pid,ppid,etime,args -p "$(echo $pids | tr ' ' ,)" >&2 || true
kill $pids 2>/dev/null || true
exit 1
