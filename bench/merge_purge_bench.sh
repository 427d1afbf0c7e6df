#!/usr/bin/env bash
# Times link and purge end to end on generated address lists, beside dupes on
# the same rows in the same run.
#
# Usage: bench/merge_purge_bench.sh [BUILD_DIR] [ROWS]
#   ROWS: the list's size (default 10000000); the reference has as many rows,
#   half of them the list's own last half, half its own.
# Settings from the environment: JOBS (default 8), RUNS (default 3), TMPDIR
# (the lists and the temporary files: about 300 bytes a row).
#
# Cases, on 1 and JOBS jobs:
#   dupes          dupes address of the list (ROWS rows)
#   dupes both     dupes address of the reference and the list in one file
#                  (2 ROWS rows: what link groups)
#   link           link address of the list against the reference
#   purge          purge address of the list (--keep first)
#   purge ranked   purge address --prefer zip --descending --fill --dropped
# For each the best wall time of RUNS rounds (the worst beside it), CPU time
# and peak memory; then the ratios to dupes and the bytes of memory a row.
# Each round times every case once, so that a shared machine's load falls on
# all alike. Before the timing, each command's output on 1 and JOBS jobs is
# checked to be the same.
set -euo pipefail
build=${1:-build}
rows=${2:-10000000}
jobs=${JOBS:-8}
runs=${RUNS:-3}
tool="$build/apps/matchkey/matchkey"
for program in "$tool" "$build/bench/make_address_csv" /usr/bin/time; do
    [ -x "$program" ] || { echo "merge_purge_bench: $program is missing (build first)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/bench_lib.sh"

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $runs rounds"
"$build/bench/make_address_csv" $((rows + rows / 2)) > "$work/all.csv"
head -n $((rows + 1)) "$work/all.csv" > "$work/list.csv"
{ head -n 1 "$work/all.csv"; tail -n +$((rows / 2 + 2)) "$work/all.csv"; } > "$work/reference.csv"
{ cat "$work/reference.csv"; tail -n +2 "$work/list.csv"; } > "$work/both.csv"
rm "$work/all.csv"
echo "list: $rows rows, $(du -m "$work/list.csv" | cut -f1) MB; reference: $rows rows; both: $((2 * rows)) rows"

cases=(dupes both link purge ranked)
declare -A case_args=(
    [dupes]="dupes address $work/list.csv"
    [both]="dupes address $work/both.csv"
    [link]="link address --reference $work/reference.csv $work/list.csv"
    [purge]="purge address $work/list.csv"
    [ranked]="purge address --prefer zip --descending --fill --dropped $work/dropped.csv $work/list.csv"
)
declare -A case_rows=([dupes]=$rows [both]=$((2 * rows)) [link]=$((2 * rows)) [purge]=$rows [ranked]=$rows)
declare -A case_name=([dupes]="dupes" [both]="dupes both" [link]="link" [purge]="purge" [ranked]="purge ranked")

for c in "${cases[@]}"; do
    read -ra args <<< "${case_args[$c]}"
    # Checked before the timing, which also warms the page cache.
    [ "$("$tool" "${args[@]}" --jobs 1 | cksum)" = "$("$tool" "${args[@]}" --jobs "$jobs" | cksum)" ] ||
        { echo "merge_purge_bench: ${case_name[$c]} gives other bytes on $jobs jobs than on 1" >&2; exit 1; }
done
"$tool" link address --reference "$work/reference.csv" --stats --jobs "$jobs" "$work/list.csv" 2>&1 >/dev/null | tail -1
"$tool" purge address --stats --jobs "$jobs" "$work/list.csv" 2>&1 >/dev/null | tail -1

for _ in $(seq "$runs"); do
    for c in "${cases[@]}"; do
        read -ra args <<< "${case_args[$c]}"
        for n in 1 "$jobs"; do keep "$c.$n" "$(measure /dev/null "$tool" "${args[@]}" --jobs "$n")"; done
    done
done

printf '%-14s %5s %9s %9s %8s %9s %11s\n' case jobs "wall s" "worst s" "CPU s" "peak MB" "bytes/row"
declare -A wall=() peak=()
for c in "${cases[@]}"; do
    for n in 1 "$jobs"; do
        read -r w cpu kb <<< "${best[$c.$n]}"
        wall[$c.$n]=$w
        peak[$c.$n]=$kb
        printf '%-14s %5d %9.3f %9.3f %8.2f %9.1f %11.1f\n' "${case_name[$c]}" "$n" "$w" "${worst[$c.$n]}" "$cpu" \
            "$(echo "$kb / 1024" | bc -l)" "$(echo "$kb * 1024 / ${case_rows[$c]}" | bc -l)"
    done
done
for n in 1 "$jobs"; do
    printf '%d jobs: link / dupes %.2f, link / dupes both %.2f, purge / dupes %.2f, purge ranked / dupes %.2f\n' "$n" \
        "$(echo "${wall[link.$n]} / ${wall[dupes.$n]}" | bc -l)" "$(echo "${wall[link.$n]} / ${wall[both.$n]}" | bc -l)" \
        "$(echo "${wall[purge.$n]} / ${wall[dupes.$n]}" | bc -l)" "$(echo "${wall[ranked.$n]} / ${wall[dupes.$n]}" | bc -l)"
done
