/*
 * Collects match values, groups them in one scoring pass, then answers for single rows and writes
 * their explain columns. Rows are added first, and any limit on which rows count is set before
 * Finish, which uses it. A group is known by its first row's index, and the numbers and counts are
 * stored at that index.
 */
#include "apps/matchkey/scored_rows.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

using namespace matchkey;

ScoredRows::ScoredRows(MatchRule rule, const ScoreSettings& settings, std::size_t memory_bytes)
    : rule_(rule), settings_(settings), memory_bytes_(memory_bytes) {}

void ScoredRows::Add(const MatchValue* values, std::size_t count) {
    // Checked before the insert, so a refused batch leaves the held rows unchanged. At 112 bytes a
    // row, 1 MiB takes 9362 rows and one more throws.
    if ((values_.size() + count) * sizeof(MatchValue) > memory_bytes_) {
        throw std::runtime_error("the match score holds every row's match value in memory (" +
                                 std::to_string(sizeof(MatchValue)) + " bytes a row), and more than " +
                                 std::to_string(values_.size()) + " rows need more than --memory allows (" +
                                 std::to_string(memory_bytes_ >> 20) +
                                 " MiB); give a larger --memory, or group by the exact rule (without --score)");
    }
    if (values_.size() + count > UINT32_MAX) throw std::length_error("the match score takes at most 4294967295 rows");
    values_.insert(values_.end(), values, values + count);
}

void ScoredRows::Finish() {
    settings_.MemoryBytes = memory_bytes_;
    scored_ = Score_Groups(rule_, values_, settings_);
    if (!scored_.Error.empty()) {
        throw std::runtime_error(scored_.Error +
                                 " (--memory): give a larger --memory, or group by the exact rule "
                                 "(without --score)");
    }
    const std::size_t n = values_.size();
    values_ = {};
    number_.assign(n, 0);
    counted_.assign(n, 0);
    groups_ = in_dupe_groups_ = 0;
    for (std::size_t row = 0; row < n; ++row) {
        const RowGroup& g = scored_.Groups[row];
        // A row that is its own group's first takes the next number. Groups 0, 1, 0, 3 number rows
        // 0, 1 and 3 as 1, 2 and 3; with only rows below 3 counting, their counts are 2, 1 and 0.
        if (g.Group == row) number_[row] = ++groups_;
        if (row < counted_below_) ++counted_[g.Group];
    }
    // Needs a second pass, as a count is final only after the last row: in that example row 0 is
    // known to have a duplicate only at row 2.
    for (std::size_t row = 0; row < n; ++row) {
        if (row < counted_below_ && counted_[scored_.Groups[row].Group] > 1) ++in_dupe_groups_;
    }
}

// A row beyond the counting limit still gets its group, but size leaves it out and can be 0.
void ScoredRows::At(std::uint64_t row, bool number_groups, std::uint64_t& group, std::uint64_t& size) const {
    const std::uint64_t first = scored_.Groups[static_cast<std::size_t>(row)].Group;
    group = number_groups ? number_[static_cast<std::size_t>(first)] : first;
    size = counted_[static_cast<std::size_t>(first)];
}

// Weight only views the scoring's array, so scored must outlive this object.
ScoreExplain::ScoreExplain(const ScoredGroups& scored)
    : Weight(scored.Weight), DoubtfulRow(scored.Groups.size(), 0), DoubtfulWeight(scored.Groups.size(), 0) {
    for (const ScoredPair& p : scored.Doubtful) {  // strongest first
        for (const auto& [row, other] : {std::pair{p.A, p.B}, std::pair{p.B, p.A}}) {
            // The first pair met is the strongest, so later ones are passed over.
            if (DoubtfulRow[row] != 0) continue;
            // Stored from 1, leaving 0 for none: the pair 0 and 4 gives row 0 the record 5 and row
            // 4 the record 1.
            DoubtfulRow[row] = std::uint64_t{other} + 1;
            DoubtfulWeight[row] = p.Weight;
        }
    }
}

namespace {

char* Write_Weight(char* to, double weight) {
    const int n = std::snprintf(to, 24, "%.2f", weight);
    // Text that would not fit in 23 characters and the terminator leaves the position unmoved, so
    // the column stays empty.
    return to + (n > 0 && n < 24 ? n : 0);
}

}  // namespace

// All three delimiters are written even when values are missing, which keeps the columns aligned;
// the caller provides MostBytes of room.
char* ScoreExplain::Write(char* to, std::uint64_t row, char delimiter) const {
    const auto r = static_cast<std::size_t>(row);
    *to++ = delimiter;
    if (r < Weight.size() && Weight[r] != 0) to = Write_Weight(to, Weight[r]);
    *to++ = delimiter;
    if (r < DoubtfulRow.size() && DoubtfulRow[r] != 0)
        to += std::snprintf(to, 24, "%llu", static_cast<unsigned long long>(DoubtfulRow[r]));
    *to++ = delimiter;
    if (r < DoubtfulRow.size() && DoubtfulRow[r] != 0) to = Write_Weight(to, DoubtfulWeight[r]);
    return to;
}
