// What a run tells its user on standard error: bad rows as they are met, a
// progress line while it runs, and the counts at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "apps/matchkey/chunk_reader.h"
#include "apps/matchkey/row_keyer.h"

struct RunCounts {
    std::uint64_t RowsRead = 0;  // records after the header, bad ones included
    std::uint64_t RowsKeyed = 0;
    std::uint64_t BadRows = 0;
    std::uint64_t LinesLost = 0;    // physical lines of the bad rows
    std::uint64_t EmptyLines = 0;   // passed over (KeyedChunk::EmptyLines)
    std::uint64_t NotUtf8Rows = 0;  // keyed, with bytes that are no UTF-8 (KeyedChunk::NotUtf8Rows)
    std::uint64_t ShortRows = 0;    // keyed, with fields missing at the end (KeyedChunk::ShortRows)
};

class RunReport {
  public:
    // progress: show the progress line; input_bytes: the input's size, 0 when not known;
    // strict: the run stops at the first bad row (--strict), which is then not said to be skipped.
    RunReport(bool progress, std::uint64_t input_bytes, std::size_t max_record, std::size_t header_fields, bool strict);

    // A line "matchkey: TEXT" on standard error, below the progress line.
    void Say(const std::string& text);
    // The same about the input, after its name where it has one.
    void Say_About_Input(const std::string& text);
    // Names the input in what is said about it (link's "reference"): "NAME: line 3: ...".
    void Name_Input(const std::string& name) { input_name_ = name; }

    // The bad rows and left-out record of a keyed chunk whose first line is
    // first_line; counts its rows and moves the progress on.
    void Chunk_Done(const KeyedChunk& chunk, long first_line);

    // The progress line for a later stage (writing the groups): done of total rows.
    void Stage_Progress(const char* what, std::uint64_t done, std::uint64_t total);
    void Clear_Progress();

    const RunCounts& Counts() const { return counts_; }

    // What the empty lines passed over were, for the end of the run: their
    // number and the first few; empty when there were none.
    std::string Empty_Lines_Note() const;
    // What the rows with bytes that are not UTF-8 were, for the end of the
    // run: their number and the first one's line; empty when there were none.
    std::string Not_Utf8_Note() const;
    // Rows with fewer fields than the header, read as if the missing last fields were empty.
    std::string Short_Rows_Note() const;

  private:
    bool Due();

    bool progress_;
    bool shown_ = false;
    std::uint64_t input_bytes_;
    std::uint64_t bytes_done_ = 0;
    std::size_t max_record_;
    std::size_t header_fields_;
    bool strict_;
    RunCounts counts_;
    std::vector<long> first_empty_lines_;
    long first_not_utf8_line_ = -1;
    long first_short_line_ = -1;
    std::string input_name_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_shown_;
};

// A count with its thousands marked: 1,234,567.
std::string Thousands(std::uint64_t n);

// The message for a bad row that starts on line; a row that stops the run
// (--strict) is not said to be skipped.
std::string Bad_Row_Message(const BadRow& row, long line, std::size_t header_fields, bool stops);
// The message for a record left out for its length that starts on line.
std::string Long_Record_Message(const LongRecord& record, long line, std::size_t max_record, bool stops);
// What is wrong with such a record: its length, or the quote it leaves open.
std::string Long_Record_Problem(const LongRecord& record, long line, std::size_t max_record);
// The lines from first, count of them: "line 3" or "lines 3 to 5".
std::string Lines_Text(long first, long count);
