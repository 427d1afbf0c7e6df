// Reading and writing CSV (RFC 4180): quoted fields with doubled quotes,
// commas and line breaks inside quotes, CRLF or LF line ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class CsvProblem {
    None,
    UnterminatedQuote,  // the data ended inside a quoted field
    TextAfterQuote,     // a quoted field went on after its closing quote
};

struct CsvReader {
    std::string_view Data;
    std::size_t Pos = 0;
    long Line = 1;  // physical line the next record starts on
};

// Reads the next record into fields (reusing their storage); false at the end
// of the data. line is the physical line the record started on. A bad record
// is consumed to its end and reported through problem. A line with nothing
// on it is passed over.
bool Read_Record(CsvReader& reader, std::vector<std::string>& fields, long& line, CsvProblem& problem);

// Where the last complete record of data ends (0 when none ends in it): the
// place to cut a buffer so that no record is split. A reader starting there
// sees the same records as one reading the whole.
std::size_t Complete_Records_End(std::string_view data);

// Appends a field, quoted when it holds a comma, quote or line break.
void Append_Csv_Field(std::string& out, std::string_view field);
