#!/usr/bin/env bash
# Times the batch tool end to end on generated address lists, with the key
# alone (matchkey_bench) as the yardstick measured in the same run.
#
# Usage: bench/batch_bench.sh [BUILD_DIR] [ROWS ...]
#   ROWS: list sizes (default 1000000 10000000)
# Settings from the environment:
#   JOBS (default 8)   the jobs of the parallel runs
#   RUNS (default 3)   rounds; the best of each case is reported, the spread beside it
#   TMPDIR             where the lists and dupes' temporary files go (about 100 bytes a row)
#
# For every list: `address`, `dupes address` and `dupes street` (grouping by
# the key alone, as dupes did before matching), on 1 and JOBS jobs: wall
# time (best and worst of RUNS), rows/s, CPU time, peak memory, and the
# ratios: end to end / key alone (1 job), dupes / address, speed-up / N,
# and the bytes of memory per row of dupes. Each round times the key alone
# and then every case once, so that a shared machine's changing load falls on
# all of them alike. Timed runs write to /dev/null, so that a disk's speed
# does not hide the tool's; a run of each command on 1 and on JOBS jobs
# before the timing checks that they give the same bytes.
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)
jobs=${JOBS:-8}
runs=${RUNS:-3}
tool="$build/apps/matchkey/matchkey"
for program in "$tool" "$build/bench/make_address_csv" "$build/bench/matchkey_bench" /usr/bin/time; do
    [ -x "$program" ] || { echo "batch_bench: $program is missing (build first)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/bench_lib.sh"

# The key alone: address keys per second over the benchmark corpus.
key_rate() {
    "$build/bench/matchkey_bench" --benchmark_filter='^BM_MatchAddress$' --benchmark_format=csv 2>/dev/null |
        awk -F, '/BM_MatchAddress/ { printf "%.0f\n", $7 }'
}
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $runs rounds"

# The command line of each case.
declare -A case_args=([address]="address" [dupes]="dupes address" [street]="dupes street")

for rows in "${sizes[@]}"; do
    list="$work/list.csv"
    "$build/bench/make_address_csv" "$rows" > "$list"
    echo
    echo "list: $rows rows, $(du -m "$list" | cut -f1) MB"
    for command in address dupes street; do
        read -ra args <<< "${case_args[$command]}"
        # Checked before the timing, which also warms the page cache.
        [ "$("$tool" "${args[@]}" --jobs 1 "$list" | cksum)" = "$("$tool" "${args[@]}" --jobs "$jobs" "$list" | cksum)" ] ||
            { echo "batch_bench: $command gives other bytes on $jobs jobs than on 1" >&2; exit 1; }
    done
    best=() worst=()
    key_rate=0
    for _ in $(seq "$runs"); do
        rate=$(key_rate)
        [ -n "$rate" ] || { echo "batch_bench: matchkey_bench gave no rate" >&2; exit 1; }
        [ "$rate" -gt "$key_rate" ] && key_rate=$rate
        for command in address dupes street; do
            read -ra args <<< "${case_args[$command]}"
            for n in 1 "$jobs"; do keep "$command.$n" "$(measure /dev/null "$tool" "${args[@]}" --jobs "$n" "$list")"; done
        done
    done
    printf 'key alone (matchkey_bench BM_MatchAddress, best round): %.2f M keys/s\n' "$(echo "$key_rate / 1000000" | bc -l)"
    printf '%-16s %5s %9s %9s %10s %8s %9s\n' case jobs "wall s" "worst s" "M rows/s" "CPU s" "peak MB"
    declare -A wall=() peak=()
    for command in address dupes street; do
        read -ra args <<< "${case_args[$command]}"
        for n in 1 "$jobs"; do
            read -r w cpu kb <<< "${best[$command.$n]}"
            wall[$command.$n]=$w
            peak[$command.$n]=$kb
            printf '%-16s %5d %9.3f %9.3f %10.2f %8.2f %9.1f\n' "${args[*]}" "$n" "$w" "${worst[$command.$n]}" \
                "$(echo "$rows / $w / 1000000" | bc -l)" "$cpu" "$(echo "$kb / 1024" | bc -l)"
        done
    done
    key_alone=$(echo "$rows / $key_rate" | bc -l)
    printf 'end to end / key alone, 1 job: %.2f (key alone %.3f s)\n' "$(echo "${wall[address.1]} / $key_alone" | bc -l)" "$key_alone"
    for n in 1 "$jobs"; do
        printf 'dupes / address speed, %d jobs: %.2f\n' "$n" "$(echo "${wall[address.$n]} / ${wall[dupes.$n]}" | bc -l)"
        printf 'dupes address / dupes street time (matching / the key alone), %d jobs: %.2f\n' "$n" \
            "$(echo "${wall[dupes.$n]} / ${wall[street.$n]}" | bc -l)"
    done
    for command in address dupes street; do
        printf '%s speed-up on %d jobs / %d: %.2f\n' "$command" "$jobs" "$jobs" \
            "$(echo "${wall[$command.1]} / ${wall[$command.$jobs]} / $jobs" | bc -l)"
    done
    printf 'dupes memory per row: %.1f bytes (%.1f above address)\n' \
        "$(echo "${peak[dupes.1]} * 1024 / $rows" | bc -l)" \
        "$(echo "(${peak[dupes.1]} - ${peak[address.1]}) * 1024 / $rows" | bc -l)"
    rm -f "$list"
    unset wall peak
done
