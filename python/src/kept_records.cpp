/*
 * Loads the text of each field into one row-major table while the GIL is held, so that ranking and
 * filling can later read it without touching a Python object. Ranking sorts row numbers by group,
 * cuts them into parts of whole groups and orders each group on worker threads. Filling walks that
 * ranked order, so it has to run after ranking and with the same groups and table.
 */
#include "kept_records.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "parallel_rows.h"

using namespace matchkey;

namespace py = pybind11;

RowTexts::RowTexts(const py::list& columns, const py::list& names, std::size_t rows)
    : columns_(columns.size()), texts_(rows * columns.size()) {
    for (std::size_t c = 0; c < columns_; ++c) {
        const std::string name = py::str(names[c]).cast<std::string>();
        if (columns[c].is_none()) throw py::type_error("column " + name + ": a list or tuple is needed, not None");
        PyObject* const* items = nullptr;
        if (!Column_Items(columns[c].ptr(), static_cast<Py_ssize_t>(rows), name.c_str(), items, store_)) {
            throw py::error_already_set();
        }
        for (std::size_t row = 0; row < rows; ++row) {
            if (row % ChunkRows == ChunkRows - 1 && PyErr_CheckSignals() != 0) throw py::error_already_set();
            // The table is row-major so that Row can hand out one contiguous span: with 3 columns,
            // column 1 of row 2 lands at 2 * 3 + 1 = 7.
            if (!Text_Of(items[row], texts_[row * columns_ + c], store_, name.c_str(), static_cast<Py_ssize_t>(row))) {
                throw py::error_already_set();
            }
        }
    }
}

void Rank_Rows(std::span<const std::uint64_t> groups, std::span<const std::uint64_t> chosen, const RowTexts& fields,
               const KeepOrder& order, std::span<std::uint64_t> ranked, unsigned jobs) {
    // The rows by group, in input order within each; where each group begins.
    std::vector<std::size_t> starts;
    {
        py::gil_scoped_release unlocked;
        std::iota(ranked.begin(), ranked.end(), 0);
        // Stability keeps input order within a group: groups 7, 3, 7 give ranked 1, 0, 2 and
        // starts 0, 1, 3.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [&](std::uint64_t a, std::uint64_t b) { return groups[a] < groups[b]; });
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            if (i == 0 || groups[ranked[i]] != groups[ranked[i - 1]]) starts.push_back(i);
        }
        // The closing entry lets group g run from starts[g] to starts[g + 1], the last one
        // included; with no rows it is the only entry and the single part is empty.
        starts.push_back(ranked.size());
    }
    // Then each group's rows by rank, whole groups of about ChunkRows rows a part.
    std::vector<std::size_t> parts = {0};
    for (std::size_t g = 1; g + 1 < starts.size(); ++g) {
        // Cuts fall only where a group begins, so a group larger than ChunkRows stays whole and no
        // two parts write the same slice of ranked.
        if (starts[g] - starts[parts.back()] >= ChunkRows) parts.push_back(g);
    }
    parts.push_back(starts.size() - 1);
    KeyFailure failure;
    const bool done = Run_Parts(
        parts.size() - 1, jobs,
        [&](std::size_t part) {
            std::vector<std::pair<std::string, std::uint64_t>> keyed;
            for (std::size_t g = parts[part]; g < parts[part + 1]; ++g) {
                keyed.clear();
                for (std::size_t i = starts[g]; i < starts[g + 1]; ++i) {
                    const std::uint64_t row = ranked[i];
                    // The first byte outweighs the rest of the key: a chosen row gets 0 and sorts
                    // ahead of the others, whatever the rule appends.
                    std::string key(1, !chosen.empty() && chosen[row] != 0 ? '\0' : '\1');
                    Append_Rank(key, order, row,
                                order.Reads_Fields() ? fields.Row(row) : std::span<const std::string_view>());
                    keyed.emplace_back(std::move(key), row);
                }
                // Rows with equal keys are ordered by the second member, the row number, so the
                // result does not depend on the threads.
                std::sort(keyed.begin(), keyed.end());
                for (std::size_t i = 0; i < keyed.size(); ++i) ranked[starts[g] + i] = keyed[i].second;
            }
        },
        failure);
    if (!done) Raise_Failure(failure);
}

std::vector<std::array<std::uint64_t, 3>> Fill_Sources(std::span<const std::uint64_t> groups,
                                                       std::span<const std::uint64_t> ranked, const RowTexts& fields) {
    py::gil_scoped_release unlocked;
    std::vector<std::array<std::uint64_t, 3>> sources;
    for (std::size_t begin = 0, end = 0; begin < ranked.size(); begin = end) {
        const std::uint64_t kept = ranked[begin];
        for (end = begin + 1; end < ranked.size() && groups[ranked[end]] == groups[kept];) ++end;
        FieldFill fill(fields.Row(kept));
        // Donors are tried in rank order and the walk ends once nothing is left to fill; a group
        // of one has end at begin + 1 and is skipped.
        for (std::size_t i = begin + 1; i < end && !fill.Full(); ++i) {
            fill.Take(fields.Row(ranked[i]), [&](std::size_t f, std::string_view) {
                sources.push_back({kept, f, ranked[i]});
            });
        }
    }
    return sources;
}
