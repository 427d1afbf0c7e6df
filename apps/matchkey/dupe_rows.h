// The rows of `matchkey dupes` (and of link) on their way to the output. The
// keyed rows wait in temporary files (a RowSpool) while only their match
// values are grouped in memory (by DupeGroups, within its memory setting);
// once every row is in, they are read back in order and written out with
// what their group says about them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "apps/matchkey/dupe_groups.h"
#include "apps/matchkey/group_sort.h"
#include "apps/matchkey/output.h"
#include "apps/matchkey/row_keyer.h"
#include "apps/matchkey/row_spool.h"
#include "apps/matchkey/run_report.h"
#include "apps/matchkey/scored_rows.h"

// What is written after a row's text (the row-th added, from 0), from its
// group and the group's size (as DupeGroups gives them), up to the line
// end; nullptr leaves the row out. Setting tallied counts the row in what
// Write_Groups returns.
class RowEnd {
  public:
    virtual ~RowEnd() = default;
    // The most bytes Write writes: two columns of 20 digits, three of a
    // score's (scored_rows.h) and a line end of up to two bytes.
    static constexpr std::size_t MostBytes = 2 * (1 + 20) + ScoreExplain::MostBytes + 2;
    virtual char* Write(char* to, std::uint64_t row, std::uint64_t group, std::uint64_t size, bool& tallied) const = 0;
};

// dupes: the group and its size (only_dupes: only rows of groups of two or
// more), with a score's columns where one is given, and the line end the
// input's rows have (one or two bytes).
class GroupColumns : public RowEnd {
  public:
    GroupColumns(bool only_dupes, char delimiter, std::string_view line_end, const ScoreExplain* score = nullptr)
        : only_dupes_(only_dupes), delimiter_(delimiter), line_end_(line_end), score_(score) {}
    char* Write(char* to, std::uint64_t row, std::uint64_t group, std::uint64_t size, bool& tallied) const override;

  private:
    bool only_dupes_;
    char delimiter_;
    std::string_view line_end_;
    const ScoreExplain* score_;
};

// A line end of one or two bytes at to; returns its end.
inline char* Write_Line_End(char* to, std::string_view line_end) {
    for (char c : line_end) *to++ = c;
    return to;
}

class DupeRows {
  public:
    // Throws TempFileError when a temporary file cannot be made.
    explicit DupeRows(const DupeGroupSettings& settings);
    DupeRows(const DupeRows&) = delete;
    DupeRows& operator=(const DupeRows&) = delete;

    // The rows of a chunk keyed ForGrouping, in input order. Takes the
    // chunk's text (chunk.Out is left empty, with storage to reuse).
    void Add(KeyedChunk& chunk);
    // Rows that are grouped but not written out (link's reference rows):
    // their match values alone.
    void Add_Values(const KeyedChunk& chunk);

    // Ends adding and groups the rows (Write_Groups does it if not done).
    void Finish_Grouping();
    // After Finish_Grouping: the bytes of the buffers writing the groups will
    // take beyond what is held now, and the threads it starts.
    std::size_t Writing_Bytes() const;
    unsigned Writing_Threads() const { return threads_ + 2; }

    // Groups the rows and writes start (the header), then those added with
    // their text, each followed by what end writes, a piece at a time on
    // several threads. Its buffers and threads are made before start is
    // written: when they cannot be had, it throws std::bad_alloc (or
    // ThreadStartError), and nothing is written. Returns the rows end
    // tallied. With by_group the rows are written in the order of their
    // groups (each group's in input order), sorted through it before start
    // is written.
    std::uint64_t Write_Groups(OutputFile& out, std::string_view start, const RowEnd& end, RunReport& report,
                               GroupSort* by_group = nullptr);

    DupeGroups& Grouping() { return groups_; }
    RowSpool& Spool() { return spool_; }
    std::uint64_t Rows() const { return count_; }
    std::uint64_t Groups() const { return groups_.Groups(); }
    std::uint64_t Rows_In_Dupe_Groups() const { return groups_.RowsInDupeGroups(); }

  private:
    unsigned threads_;
    RowSpool spool_;
    DupeGroups groups_;
    std::uint64_t count_ = 0;
};
