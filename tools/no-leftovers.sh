#!/usr/bin/env bash
# Usage: tools/no-leftovers.sh COMMAND [ARGS...]
# Runs COMMAND (a test suite); afterwards no process it started may be alive.
# Its processes are known by a mark in their environment, which children
# inherit, and, where root may make a cgroup here, by a cgroup of their own,
# which also keeps those that clear their environment or switch users.
# Leftovers are listed and ended and make the exit status 1; otherwise it is
# COMMAND's.
set -uo pipefail
mark="MATCHKEY_SUITE_RUN=$$-$RANDOM"
group=""
cgroup2=$(awk '$3 == "cgroup2" { print $2; exit }' /proc/mounts)
if [ -n "$cgroup2" ] && mkdir "$cgroup2/matchkey-suite-$$" 2>/dev/null; then
    group=$cgroup2/matchkey-suite-$$
fi

(
    if [ -n "$group" ]; then echo "$BASHPID" >"$group/cgroup.procs" || exit 1; fi
    exec env "$mark" "$@"
)
status=$?

members() {
    [ -z "$group" ] || cat "$group/cgroup.procs"
    grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
    return 0
}

# Processes that are ending get ten seconds.
left=$(members | sort -un)
SECONDS=0
while [ -n "$left" ] && [ $SECONDS -lt 10 ]; do
    sleep 0.2
    left=$(members | sort -un)
done
if [ -n "$left" ]; then
    echo "no-leftovers: processes left behind by $*:" >&2
    ps -o pid,ppid,user,etime,args -p "$(echo $left | tr ' ' ,)" >&2
    kill -9 $left 2>/dev/null
    status=1
    sleep 0.5
fi
[ -z "$group" ] || rmdir "$group" 2>/dev/null ||
    echo "no-leftovers: could not remove the cgroup $group" >&2
exit $status
