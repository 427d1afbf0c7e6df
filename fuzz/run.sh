#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 600), all at once. New inputs are kept in build-fuzz/corpus/TARGET; an input
# that crashes is written to fuzz/crashes/ (after the fix, add it to
# fuzz/corpus/TARGET so that every replay runs it again).
# It exits non-zero when any target crashes. MATCHKEY_WERROR=1: warnings are
# errors in the build.
# Usage: fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(key_decoder match_keys conversions form csv matching)

werror=OFF
[ "${MATCHKEY_WERROR:-0}" = 1 ] && werror=ON
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMATCHKEY_FUZZ=ON -DMATCHKEY_WERROR="$werror" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/%/_fuzz}" >/dev/null
mkdir -p fuzz/crashes
pids=()
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    ./build-fuzz/fuzz/"${t}_fuzz" "build-fuzz/corpus/$t" "fuzz/corpus/$t" \
        -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="fuzz/crashes/$t-" \
        > "build-fuzz/$t.log" 2>&1 &
    pids+=($!)
done
# Each target's own status: a crash in any fails the run, and its log's end
# is shown.
status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" && continue
    status=1
    echo "${targets[$i]} failed; the end of build-fuzz/${targets[$i]}.log:"
    tail -40 "build-fuzz/${targets[$i]}.log"
done
for t in "${targets[@]}"; do
    execs=$(grep -m1 'stat::number_of_executed_units' "build-fuzz/$t.log" | awk '{print $2}')
    cov=$(grep -E '^#[0-9]+' "build-fuzz/$t.log" | tail -1 | grep -oE 'cov: [0-9]+' || true)
    echo "$t: ${execs:-?} executions, ${cov:-cov: ?}, $(ls "build-fuzz/corpus/$t" | wc -l) corpus inputs"
done
ls fuzz/crashes 2>/dev/null | head
exit $status
