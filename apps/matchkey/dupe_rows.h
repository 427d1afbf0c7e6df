// The rows of `matchkey dupes` on their way to the output. The keyed rows
// wait in temporary files while only their keys are grouped in memory (by
// DupeGroups, within its memory setting); once every row is in, they are
// read back in order and written out with their group and its size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/matchkey/dupe_groups.h"
#include "apps/matchkey/output.h"
#include "apps/matchkey/row_keyer.h"
#include "apps/matchkey/run_report.h"
#include "apps/matchkey/spool_writer.h"

class DupeRows {
  public:
    // Throws TempFileError when a temporary file cannot be made.
    explicit DupeRows(const DupeGroupSettings& settings);
    DupeRows(const DupeRows&) = delete;
    DupeRows& operator=(const DupeRows&) = delete;

    // The rows of a chunk keyed ForGrouping, in input order. Takes the
    // chunk's text (chunk.Out is left empty, with storage to reuse).
    void Add(KeyedChunk& chunk);

    // Groups the rows and writes them with their group and its size
    // (only_dupes: only those in groups of two or more), each ended by
    // line_end (one or two bytes), a piece at a time on several threads.
    void Write_Groups(OutputFile& out, bool only_dupes, char delimiter, std::string_view line_end, RunReport& report);

    std::uint64_t Groups() const { return groups_.Groups(); }
    std::uint64_t Rows_In_Dupe_Groups() const { return groups_.RowsInDupeGroups(); }

  private:
    // The rows of a chunk added, where they lie in the temporary files.
    struct Piece {
        std::size_t file;
        std::uint64_t offset;
        std::size_t bytes;
        std::uint64_t first_row;
        std::size_t rows;
    };

    std::string dir_;
    unsigned threads_;
    DupeGroups groups_;
    std::vector<std::unique_ptr<SpoolWriter>> files_;
    std::uint64_t count_ = 0;
    std::vector<Piece> pieces_;
};
