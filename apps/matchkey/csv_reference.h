// The CSV grammar the tool reads, written as plainly as it can be: a byte at
// a time, nothing looked at twice on purpose, no speed wanted. The fast
// readers (CsvRecordReader, CsvRecordEnds, Count_Line_Ends, the chunk
// reader's search for a line end) must agree with it on every input; the
// tests and the csv fuzz target hold them to it. It is not used to read
// input.
//
// The grammar:
//   - a line end is an LF, a CR followed by an LF (one line end of two
//     bytes), or a CR followed by anything else or by nothing;
//   - a record ends at a line end outside quotes, or where the data ends;
//     a line end where a record would start is a blank line (a record of
//     one empty field when blank lines are kept, otherwise passed over);
//   - a field ends at the delimiter or where its record ends;
//   - a quote as the first byte of a field opens a quoted field; in it the
//     delimiter and line ends are text, two quotes stand for one, and a
//     quote followed by anything else closes it; a quote elsewhere is text;
//   - after a closing quote comes the delimiter, the record's end, or text:
//     then the record is bad (TextAfterQuote), and everything up to the
//     next line end, quotes too, is passed over;
//   - a quoted field still open where the data ends takes the rest of the
//     data and makes the record bad (UnterminatedQuote).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "apps/matchkey/csv.h"

namespace csv_reference {

// The length of the line end at data[i]: 2 for CRLF, 1 for LF or another
// CR, 0 when data[i] starts none (or i is past the data).
inline std::size_t Line_End_At(std::string_view data, std::size_t i) {
    if (i >= data.size()) return 0;
    if (data[i] == '\n') return 1;
    if (data[i] != '\r') return 0;
    return i + 1 < data.size() && data[i + 1] == '\n' ? 2 : 1;
}

inline long Line_Ends(std::string_view data) {
    long n = 0;
    for (std::size_t i = 0; i < data.size();) {
        const std::size_t end = Line_End_At(data, i);
        n += end > 0 ? 1 : 0;
        i += end > 0 ? end : 1;
    }
    return n;
}

// Where the first line end that ends after `from` ends (a CRLF that begins
// just before `from` counts); data.size() when none does.
inline std::size_t After_Line_End_From(std::string_view data, std::size_t from) {
    for (std::size_t i = 0; i < data.size();) {
        const std::size_t end = Line_End_At(data, i);
        if (end > 0 && i + end > from) return i + end;
        i += end > 0 ? end : 1;
    }
    return data.size();
}

struct Record {
    std::vector<std::string> Fields;
    std::size_t Start = 0;  // where the record begins in the data
    std::size_t End = 0;    // where the next one may begin: after its line end, or the data's end
    std::string Text;       // its bytes without the line end that ends it
    bool Plain = true;      // no quote in Text
    bool Blank = false;     // a blank line kept as a record
    bool EndedByLineEnd = false;
    long Line = 0;             // the line it starts on
    long Lines = 0;            // the physical lines it covers
    long QuoteLine = 0;        // UnterminatedQuote: the line of the open quote
    std::size_t QuotePos = 0;  // UnterminatedQuote: where the open quote is
    CsvProblem Problem = CsvProblem::None;
};

struct Reading {
    std::vector<Record> Records;
    // Every place a record or a blank line ends with a line end, in order:
    // where data may be cut with no record split.
    std::vector<std::size_t> Cuts;
};

// At most max_records records are read (blank lines kept count).
inline Reading Read(std::string_view data, char delimiter = ',', long first_line = 1, bool blank_lines = false,
                    std::size_t max_records = std::string_view::npos) {
    Reading out;
    const std::size_t n = data.size();
    long line = first_line;
    std::size_t i = 0;
    while (i < n && out.Records.size() < max_records) {
        if (const std::size_t end = Line_End_At(data, i); end > 0) {  // a blank line
            if (blank_lines) {
                Record blank;
                blank.Fields = {""};
                blank.Start = i;
                blank.End = i + end;
                blank.Blank = true;
                blank.EndedByLineEnd = true;
                blank.Line = line;
                blank.Lines = 1;
                out.Records.push_back(blank);
            }
            out.Cuts.push_back(i + end);
            ++line;
            i += end;
            continue;
        }
        Record r;
        r.Start = i;
        r.Line = line;
        std::size_t content_end = n;  // where the record's text ends
        bool record_over = false;
        while (!record_over) {
            std::string field;
            if (i < n && data[i] == '"') {  // a quoted field
                const long quote_line = line;
                const std::size_t quote_pos = i;
                ++i;
                bool closed = false;
                while (i < n && !closed) {
                    if (data[i] == '"' && i + 1 < n && data[i + 1] == '"') {
                        field += '"';
                        i += 2;
                    } else if (data[i] == '"') {
                        closed = true;
                        ++i;
                    } else {
                        const std::size_t end = Line_End_At(data, i);
                        if (end > 0) {
                            ++line;
                            field.append(data.substr(i, end));
                            i += end;
                        } else {
                            field += data[i++];
                        }
                    }
                }
                r.Fields.push_back(field);
                if (!closed) {
                    r.Problem = CsvProblem::UnterminatedQuote;
                    r.QuoteLine = quote_line;
                    r.QuotePos = quote_pos;
                    break;  // the record runs to the end of the data
                }
                if (i < n && data[i] != delimiter && Line_End_At(data, i) == 0) {
                    r.Problem = CsvProblem::TextAfterQuote;
                    while (i < n && Line_End_At(data, i) == 0) ++i;
                }
            } else {  // an unquoted field
                while (i < n && data[i] != delimiter && Line_End_At(data, i) == 0) field += data[i++];
                r.Fields.push_back(field);
            }
            if (i < n && data[i] == delimiter) {
                ++i;
                continue;
            }
            record_over = true;
            if (const std::size_t end = Line_End_At(data, i); end > 0) {
                content_end = i;
                r.EndedByLineEnd = true;
                ++line;
                i += end;
                out.Cuts.push_back(i);
            }
        }
        r.End = i;
        r.Text = std::string(data.substr(r.Start, content_end - r.Start));
        r.Plain = r.Text.find('"') == std::string::npos;
        const std::string_view covered = data.substr(r.Start, r.End - r.Start);
        r.Lines = Line_Ends(covered) + (Line_End_At(covered, covered.size() - 1) > 0 ? 0 : 1);
        out.Records.push_back(r);
    }
    return out;
}

}  // namespace csv_reference
