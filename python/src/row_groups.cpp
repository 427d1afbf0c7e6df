/*
 * Groups rows by splitting them into parts by block hash and grouping each part on its own. A
 * counting sort lays the row numbers out part by part, in row order; then Run_Parts has threads
 * copy each part's values and ids together, call Find_Groups and put the results back at the rows'
 * own places. The layout is finished before the threads start and only read by them.
 */
#include "row_groups.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <vector>

#include "key_stop.h"
#include "parallel_rows.h"

using namespace matchkey;

namespace {

// Rows a part holds on average: its hash tables stay small enough for the
// cache, and there are parts enough for the threads.
constexpr std::size_t PartRows = std::size_t{1} << 15;

std::size_t Part_Of(const MatchValue& value, std::size_t parts) {
    return static_cast<std::size_t>(Block_Hash(value) % parts);
}

}  // namespace

void Find_Row_Groups(std::span<const MatchValue> values, std::span<const std::uint64_t> ids, std::span<RowGroup> groups,
                     unsigned jobs) {
    const std::size_t rows = values.size();
    // Rounds down: 70000 rows give 2 parts, 1000 rows would give 0, which the max lifts to 1
    // because Part_Of divides by it.
    const std::size_t parts = std::max<std::size_t>(1, rows / PartRows);
    // The rows of each part, in row order: part p's are order[start[p]] to order[start[p + 1]].
    std::vector<std::size_t> start(parts + 1, 0), order(rows);
    {
        pybind11::gil_scoped_release unlocked;
        std::vector<std::uint32_t> part_of(rows);
        for (std::size_t row = 0; row < rows; ++row) {
            part_of[row] = static_cast<std::uint32_t>(Part_Of(values[row], parts));
            // Counted one place up, so that the running sum turns counts into starts: counts 2, 0,
            // 3 become 0, 2, 2, 5.
            ++start[part_of[row] + 1];
        }
        for (std::size_t p = 0; p < parts; ++p) start[p + 1] += start[p];
        // A copy to advance, since start itself must still mark the parts' bounds for the threads.
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (std::size_t row = 0; row < rows; ++row) order[next[part_of[row]]++] = row;
    }
    KeyFailure failure;
    const bool done = Run_Parts(
        parts, jobs,
        [&](std::size_t p) {
            const std::size_t begin = start[p], count = start[p + 1] - begin;
            std::vector<MatchValue> part_values(count);
            std::vector<std::uint64_t> part_ids(count);
            std::vector<RowGroup> part_groups(count);
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t row = order[begin + i];
                part_values[i] = values[row];
                // The row's number in the whole column, not i, which repeats from part to part.
                part_ids[i] = ids.empty() ? row : ids[row];
            }
            Find_Groups(part_values, part_ids, part_groups);
            // Each row stands once in order, so no two threads write the same group and no lock is
            // needed.
            for (std::size_t i = 0; i < count; ++i) groups[order[begin + i]] = part_groups[i];
        },
        failure);
    if (!done) Raise_Failure(failure);
}

bool Repeated_Id(std::span<const std::uint64_t> ids, std::uint64_t& repeated) {
    std::vector<std::uint64_t> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    const auto at = std::adjacent_find(sorted.begin(), sorted.end());
    if (at == sorted.end()) return false;
    repeated = *at;
    return true;
}
