#!/usr/bin/env bash
# Times `matchkey address` end to end on a generated list of 1,000,000
# addresses, with 1 job and with N jobs (default: all cores).
# Usage: bench/batch_bench.sh [BUILD_DIR] [N]
set -euo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
file=$(mktemp --suffix=.csv)
trap 'rm -f "$file" "$file.1" "$file.n"' EXIT
"$build/bench/make_address_csv" 1000000 > "$file"
rows=$(($(wc -l < "$file") - 1))
echo "input: $rows rows, $(du -m "$file" | cut -f1) MB"
run() {
    local n=$1 out=$2
    local start end
    start=$(date +%s.%N)
    "$build/apps/matchkey/matchkey" address --jobs "$n" "$file" > "$out"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
best() {  # best of three runs
    local n=$1 out=$2 t b=""
    for _ in 1 2 3; do
        t=$(run "$n" "$out")
        if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
    done
    echo "$b"
}
t1=$(best 1 "$file.1")
tn=$(best "$jobs" "$file.n")
cmp -s "$file.1" "$file.n" || { echo "outputs differ between 1 and $jobs jobs" >&2; exit 1; }
printf '1 job:   %.3f s, %.2f M records/s\n' "$t1" "$(echo "$rows / $t1 / 1000000" | bc -l)"
printf '%d jobs: %.3f s, %.2f M records/s, speed-up %.2f (%.2f x N)\n' "$jobs" "$tn" \
    "$(echo "$rows / $tn / 1000000" | bc -l)" "$(echo "$t1 / $tn" | bc -l)" "$(echo "$t1 / $tn / $jobs" | bc -l)"
