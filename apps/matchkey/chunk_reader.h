// Reads delimited input in chunks of whole records, for keying in parallel.
// A record longer than a limit (a quote left open, say) is left out, and
// reading goes on after the first line end past the limit: one stray quote
// costs at most that much of the input, in time linear in it and in memory
// bounded by the limit.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "apps/matchkey/csv.h"
#include "apps/matchkey/input_encoding.h"

// The input could not be read.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A record over the limit, left out.
struct LongRecord {
    long Lines = 0;      // physical lines left out, the record's first included
    long QuoteLine = 0;  // lines from the record's first to the one with the open quote; -1 when none is open
};

struct InputChunk {
    std::string Text;                   // whole records
    std::optional<LongRecord> LeftOut;  // a record left out right after Text
    std::size_t InputBytes = 0;         // bytes of the input the chunk stands for
};

inline constexpr std::size_t DefaultChunkBytes = std::size_t{1} << 18;

class ChunkReader {
  public:
    // in is a file descriptor, read to its end; it is not closed. Its bytes
    // are in encoding, and the chunks in UTF-8.
    ChunkReader(int in, char delimiter, std::size_t max_record, std::size_t chunk_bytes = DefaultChunkBytes,
                InputEncoding encoding = InputEncoding::Utf8);

    // The next chunk (its storage is reused); false at the end of the input.
    // Throws InputError when the input cannot be read.
    bool Next(InputChunk& chunk);

  private:
    std::size_t Read_More(std::string& buffer);
    void Scan_Available(const std::string& text);
    void Leave_Out_Long_Record(InputChunk& chunk, std::size_t start);

    int in_;
    InputEncoding encoding_;
    std::size_t max_record_;
    std::size_t chunk_bytes_;
    CsvRecordEnds ends_;
    std::string pending_;      // the start of the next chunk
    std::size_t scanned_ = 0;  // how much of the chunk's text ends_ has seen
    bool eof_ = false;
};
