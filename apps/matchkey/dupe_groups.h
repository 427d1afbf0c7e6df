// Groups rows by their match values for `matchkey dupes`, as the keying
// layer decides it (keying/match_groups.h): the rows of one block go to
// Group_Block together, in row order, and its groups are numbered from 1 in
// order of first appearance. Rows are added in input order and read back in
// the same order with their group and its size. While rows are added it
// holds 20 bytes a row (the block and the number of the row's fields), and
// the row's fields (96 bytes) unless they are those of the row before (as
// the key alone makes them: every row the same); 4 more a row while it
// groups them or sorts them to spill. So `dupes street` and `dupes name`
// hold 24 bytes a row, the rules that compare fields about 120. Up to
// MemoryBytes; beyond that it spills sorted runs to temporary files (144
// bytes a row) and stays within MemoryBytes, but for the rows of one block:
// those are held together while they are grouped (120 bytes a row and what
// Group_Block takes), however many they are.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "apps/matchkey/temp_files.h"
#include "keying/match_values.h"
#include "keying/score_groups.h"

struct DupeGroupSettings {
    std::size_t MemoryBytes = 1u << 30;  // what the grouping may hold in memory
    std::string TempDir;                 // where it spills; empty: the system's
    unsigned Threads = 1;                // threads that group the rows, besides the one that finishes
    bool NumberGroups = true;            // false: a row's group is told as its first row, not its number
    // Given: the rows are grouped by the match score under this rule (scored_rows.h), in memory.
    std::optional<matchkey::ScoreSettings> Score;
    matchkey::MatchRule ScoreRule = matchkey::MatchRule::Person;
};

class DupeGroups {
  public:
    explicit DupeGroups(const DupeGroupSettings& settings);
    ~DupeGroups();  // removes any temporary files
    DupeGroups(const DupeGroups&) = delete;
    DupeGroups& operator=(const DupeGroups&) = delete;

    // The match values of the next `count` rows (rows count from 0 in the
    // order added).
    void Add(const matchkey::MatchValue* values, std::size_t count);
    // Before Finish: a group's size counts only its rows numbered below
    // rows (all of them unless this is called).
    void Count_Rows_Below(std::uint64_t rows);
    // Ends adding; groups are then known.
    void Finish();
    // After Finish, row by row in the order added: the row's group (its
    // number, or its first row unless NumberGroups) and the number of rows in
    // it that count. False after the last row.
    bool Next(std::uint64_t& group, std::uint64_t& size);

    // After Finish, when every row's group stayed in memory: the groups and
    // sizes of `count` rows from `first_row` on, from any thread. In_Memory
    // is false when the rows must be read with Next.
    struct RowGroup {
        std::uint64_t group, size;
    };
    bool In_Memory() const;
    void At(std::uint64_t first_row, std::size_t count, RowGroup* groups) const;
    // After Finish: the rows before `row` are not asked for again, and the
    // memory that held their groups may go back to the system.
    void Done_Before(std::uint64_t row);

    std::uint64_t Rows() const;
    std::uint64_t Groups() const;            // after Finish
    std::uint64_t RowsInDupeGroups() const;  // after Finish: rows in groups of two or more
    // After Finish, when grouped by the score: its model, counts and doubtful pairs; else nullptr.
    const matchkey::ScoredGroups* Scored() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};
