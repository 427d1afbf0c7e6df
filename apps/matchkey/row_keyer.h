// Keys the records of one chunk: each good row is written again with its key
// columns; bad rows are noted for the report. Runs on any worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/matchkey/chunk_reader.h"
#include "apps/matchkey/csv.h"
#include "keying/match_values.h"

enum class KeyKind { Address, Name };

// Column numbers of the fields a record is keyed from; -1 where missing.
struct KeyColumns {
    int Line1 = -1, Line2 = -1, City = -1, State = -1, Zip = -1, Name = -1;
    int First = -1, Middle = -1, Last = -1, Suffix = -1;  // a name's parts, where it has no column of its own
};

// A row's address and name as the key columns name them; field(column) is
// the row's field of a column, empty for -1.
template <class FieldOf>
matchkey::AddressFields Address_Fields_Of(const KeyColumns& c, FieldOf field) {
    return {field(c.Line1), field(c.Line2), field(c.City), field(c.State), field(c.Zip)};
}
template <class FieldOf>
matchkey::NameFields Name_Fields_Of(const KeyColumns& c, FieldOf field) {
    return {field(c.Name), field(c.First), field(c.Middle), field(c.Last), field(c.Suffix)};
}

// What is written of a row kept for grouping: its input fields and the key
// columns (dupes), its input fields alone (link, purge), or nothing (link's
// reference, of which only the match values count).
enum class RowText : std::uint8_t { Keyed, Input, None };

struct RowKeying {
    KeyKind Kind = KeyKind::Address;
    KeyColumns Columns;
    std::size_t HeaderFields = 0;
    char Delimiter = ',';
    std::string LineEnd = "\n";                               // each row's end: "\n", "\r\n" or "\r"
    bool Strict = false;                                      // a bad row ends the chunk
    bool ForGrouping = false;                                 // rows are kept for grouping (see KeyedChunk::Out)
    matchkey::MatchRule Rule = matchkey::MatchRule::Address;  // ForGrouping: what the rows are matched on
    bool Explain = false;           // ForGrouping: the standardized address and the parts matched, as columns
    RowText Text = RowText::Keyed;  // ForGrouping: what of a row is written
    std::vector<bool> Dropped;      // input columns left out of the output; empty: none
};

struct BadRow {
    long Line = 0;       // lines from the chunk's first to the row's first
    long Lines = 0;      // physical lines the row covers
    long QuoteLine = 0;  // UnterminatedQuote: lines from the chunk's first to the open quote's
    CsvProblem Problem = CsvProblem::None;
    std::size_t Fields = 0;
    std::size_t RowsBefore = 0;  // the chunk's good rows before it
};

struct KeyedChunk {
    // The rows in order, each ended by a line end; ForGrouping: each without
    // its line end, after its length in 4 bytes (least significant first),
    // and nothing with RowText::None.
    std::string Out;
    std::vector<matchkey::MatchValue> Values;  // ForGrouping: the match value of every row
    std::size_t Rows = 0;
    long Lines = 0;  // physical lines in the chunk's text
    std::vector<BadRow> BadRows;
    // Lines with nothing on them, passed over where the header has more than
    // one field (in a list of one column they are rows): lines from the
    // chunk's first.
    std::vector<long> EmptyLines;
    // Good rows holding bytes that are no UTF-8, keyed as "?": how many, and
    // the first one's line from the chunk's first (-1 for none).
    std::size_t NotUtf8Rows = 0;
    long FirstNotUtf8Line = -1;
    // Good rows with fewer fields than the header, the fields missing at
    // their end read as empty (without Strict): how many, and the first
    // one's line from the chunk's first (-1 for none).
    std::size_t ShortRows = 0;
    long FirstShortLine = -1;
    bool StrictStop = false;  // Strict and a bad row: Out ends before it
    std::optional<LongRecord> LeftOut;
    std::size_t InputBytes = 0;
};

void Key_Chunk(const InputChunk& chunk, const RowKeying& keying, KeyedChunk& result);

// A row kept for grouping (KeyedChunk::Out): its length in RowLengthBytes,
// least significant first, then its text, which a length of 32 bits holds
// (a record is at most --max-record, 1 GiB).
inline constexpr std::size_t RowLengthBytes = 4;
inline void Put_Row_Length(char* at, std::size_t length) {
    for (std::size_t b = 0; b < RowLengthBytes; ++b) at[b] = static_cast<char>((length >> (8 * b)) & 0xFF);
}
inline std::size_t Row_Length_At(const char* at) {
    std::size_t length = 0;
    for (std::size_t b = 0; b < RowLengthBytes; ++b)
        length |= std::size_t{static_cast<unsigned char>(at[b])} << (8 * b);
    return length;
}
