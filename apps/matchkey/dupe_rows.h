// The rows of `matchkey dupes` on their way to the output. The keyed rows
// wait in a temporary file while only their keys are grouped in memory (by
// DupeGroups, within its memory setting); once every row is in, they are
// read back in order and written out with their group and its size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/matchkey/dupe_groups.h"
#include "apps/matchkey/output.h"
#include "apps/matchkey/row_keyer.h"
#include "apps/matchkey/run_report.h"

// A temporary file could not be made, written or read.
struct TempFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class DupeRows {
  public:
    // Throws TempFileError when the temporary file cannot be made.
    explicit DupeRows(const DupeGroupSettings& settings);
    ~DupeRows();
    DupeRows(const DupeRows&) = delete;
    DupeRows& operator=(const DupeRows&) = delete;

    // The rows of a chunk keyed ForGrouping, in input order.
    void Add(const KeyedChunk& chunk);

    // Groups the rows and writes them with their group and its size
    // (only_dupes: only those in groups of two or more); when the groups
    // stayed in memory, the rows are made ready on the sort threads.
    void Write_Groups(OutputFile& out, bool only_dupes, char delimiter, RunReport& report);

    std::uint64_t Groups() const { return groups_.Groups(); }
    std::uint64_t Rows_In_Dupe_Groups() const { return groups_.RowsInDupeGroups(); }

  private:
    [[noreturn]] void Fail(const char* what) const;

    void Write_In_Parallel(OutputFile& out, bool only_dupes, char delimiter, RunReport& report);

    // The rows of a chunk added, where they lie in the temporary file.
    struct Piece {
        std::uint64_t offset;
        std::size_t bytes;
        std::uint64_t first_row;
        std::size_t rows;
    };

    std::string dir_;
    std::size_t key_bytes_;
    unsigned threads_;
    DupeGroups groups_;
    std::FILE* rows_ = nullptr;
    std::uint64_t count_ = 0;
    std::uint64_t written_ = 0;  // bytes
    std::vector<Piece> pieces_;
};
