# Shared by the batch benchmarks (sourced): timing one run and keeping the
# best of several rounds. Needs $work, a scratch folder.

# One run: wall seconds, CPU seconds and peak KB.
measure() {
    local out=$1
    shift
    /usr/bin/time -v -o "$work/time" "$@" > "$out" 2> "$work/stderr" || {
        echo "${0##*/}: $* failed:" >&2
        cat "$work/stderr" >&2
        exit 1
    }
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, p, ":"); wall = 0; for (i = 1; i <= n; ++i) wall = wall * 60 + p[i] }
        /User time/ { cpu += $2 } /System time/ { cpu += $2 }
        /Maximum resident set size/ { peak = $2 }
        END { printf "%.3f %.3f %d\n", wall, cpu, peak }' "$work/time"
}

declare -A best=() worst=()
# Keeps the best run of a case (wall, CPU and peak) and its worst wall.
keep() {
    local case=$1 line=$2
    local wall=${line%% *}
    if [ -z "${best[$case]:-}" ] || [ "$(echo "$wall < ${best[$case]%% *}" | bc)" = 1 ]; then best[$case]=$line; fi
    if [ -z "${worst[$case]:-}" ] || [ "$(echo "$wall > ${worst[$case]}" | bc)" = 1 ]; then worst[$case]=$wall; fi
}

