// The rows of `matchkey dupes` (and link and purge) grouped by the match
// score (keying/score_groups.h) rather than by an exact rule. The score
// compares pairs across blocks, so every row's match value is held in
// memory (112 bytes a row) until the groups are known, and the candidate
// pairs while they are weighed (about 26 bytes each); a list that needs more
// than the grouping's memory is refused before anything is written.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "keying/score_groups.h"

// The columns --explain adds to a scored row: match_weight, its weight
// against the first row of its group (empty for a first row), and
// match_doubtful_row and match_doubtful_weight, the record (counted from 1)
// of its strongest doubtful pair and that pair's weight (empty for none).
struct ScoreExplain {
    static constexpr std::size_t MostBytes = 3 * (1 + 24);
    std::span<const double> Weight;          // the scoring's own (empty without --explain)
    std::vector<std::uint64_t> DoubtfulRow;  // 0: none
    std::vector<double> DoubtfulWeight;

    explicit ScoreExplain(const matchkey::ScoredGroups& scored);
    char* Write(char* to, std::uint64_t row, char delimiter) const;
};

class ScoredRows {
  public:
    ScoredRows(matchkey::MatchRule rule, const matchkey::ScoreSettings& settings, std::size_t memory_bytes);

    void Add(const matchkey::MatchValue* values, std::size_t count);
    void Count_Rows_Below(std::uint64_t rows) { counted_below_ = rows; }
    void Finish();

    // After Finish: row's group (its number from 1 by first row, or its
    // first row) and the number of its rows that count.
    void At(std::uint64_t row, bool number_groups, std::uint64_t& group, std::uint64_t& size) const;
    std::uint64_t Groups() const { return groups_; }
    std::uint64_t Rows_In_Dupe_Groups() const { return in_dupe_groups_; }
    const matchkey::ScoredGroups& Scored() const { return scored_; }

  private:
    matchkey::MatchRule rule_;
    matchkey::ScoreSettings settings_;
    std::size_t memory_bytes_;
    std::vector<matchkey::MatchValue> values_;
    std::uint64_t counted_below_ = ~std::uint64_t{0};
    matchkey::ScoredGroups scored_;
    std::vector<std::uint64_t> number_;   // by first row: the group's number
    std::vector<std::uint64_t> counted_;  // by first row: the group's rows that count
    std::uint64_t groups_ = 0, in_dupe_groups_ = 0;
};
