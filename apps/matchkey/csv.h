// Reading and writing CSV (RFC 4180) and other delimited text: quoted fields
// with doubled quotes, delimiters and line breaks inside quotes. Outside
// quotes LF, CRLF and a lone CR each end a line (old Mac and some spreadsheet
// exports end lines with a lone CR).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class CsvProblem {
    None,
    UnterminatedQuote,  // the data ended inside a quoted field
    TextAfterQuote,     // a quoted field went on after its closing quote
};

// What is wrong with a record, in words: "a quote opened on line 3 is not
// closed", "text follows a closing quote"; quote_line is the open quote's.
std::string Csv_Problem_Text(CsvProblem problem, long quote_line);

// The grammar's decisions that the record reader (field by field) and the
// scanner of record ends (a block at a time) share. The grammar itself is
// stated once, as a plain reader, in csv_reference.h, which the tests and the
// csv fuzz target hold both to.
namespace csv_grammar {
inline bool Is_Line_End(char c) { return c == '\n' || c == '\r'; }
// A quote opens a field when it is the first byte of the data or of a
// record, or follows the delimiter or a line end.
inline bool Opens_Field(bool at_start, char before, char delimiter) {
    return at_start || before == delimiter || Is_Line_End(before);
}
// What the byte after a quote inside a quoted field makes of it.
enum class AfterQuote {
    Doubled,    // a quote: the two stand for one, and the field goes on
    FieldEnd,   // the delimiter: the field ends, the record goes on
    RecordEnd,  // a line end, or the end of the data: the record ends
    TextAfter,  // anything else: the record is bad to the line end
};
inline AfterQuote After_Quote(bool at_end, char next, char delimiter) {
    if (at_end || Is_Line_End(next)) return AfterQuote::RecordEnd;
    if (next == '"') return AfterQuote::Doubled;
    return next == delimiter ? AfterQuote::FieldEnd : AfterQuote::TextAfter;
}
}  // namespace csv_grammar

// The fields of a record, in storage kept from one record to the next.
class CsvFields {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::string_view& operator[](std::size_t i) const { return slots_[i]; }
    std::string_view& operator[](std::size_t i) { return slots_[i]; }
    const std::string_view* begin() const { return slots_.data(); }
    const std::string_view* end() const { return slots_.data() + size_; }
    void clear() { size_ = 0; }
    void push_back(std::string_view field) {
        *Room(1) = field;
        ++size_;
    }
    // Where n more fields may be written; Added tells how many were.
    std::string_view* Room(std::size_t n) {
        if (slots_.size() - size_ < n) slots_.resize(std::max(2 * slots_.size(), size_ + n));
        return slots_.data() + size_;
    }
    void Added(std::size_t n) { size_ += n; }

  private:
    std::vector<std::string_view> slots_;
    std::size_t size_ = 0;
};

// One record as read. The views point into the data read and into the
// reader's own storage (for fields with doubled quotes): they hold until the
// next record is read.
struct CsvRecord {
    CsvFields Fields;
    std::string_view Text;  // the record's bytes without its line end
    bool Plain = true;      // no quote in Text: written again it is Text as it came
    long Line = 0;          // physical line the record starts on
    long Lines = 0;         // physical lines it covers
    long QuoteLine = 0;     // UnterminatedQuote: the line of the quote left open
    CsvProblem Problem = CsvProblem::None;
    bool Blank = false;  // a line with nothing on it (see CsvRecordReader)
};

class CsvRecordReader {
  public:
    // blank_lines: a line with nothing on it is a record of one empty field,
    // Blank; otherwise it is passed over.
    explicit CsvRecordReader(std::string_view data, char delimiter = ',', long first_line = 1,
                             bool blank_lines = false);

    // The next record; false at the end of the data. A bad record is read
    // to its end and reported through Problem.
    bool Next(CsvRecord& record);

    std::size_t Pos() const { return pos_; }  // where the next record starts
    long Line() const { return line_; }       // the line it starts on

  private:
    bool Read_General(CsvRecord& record);
    std::size_t Skip_Line_End(std::size_t i);
    void Look_At(std::size_t block);

    std::string_view data_;
    std::size_t pos_ = 0;
    long line_ = 1;
    char delimiter_;
    bool blank_lines_;
    // The data is looked at 64 bytes at a time, in blocks from its start:
    // bit k of delimiters_ tells whether byte block_ + k is the delimiter,
    // of stops_ whether it is an LF, a quote or a CR. Past the end of the
    // data every byte is a stop, as though LFs followed.
    std::size_t block_ = std::string_view::npos;
    std::uint64_t delimiters_ = 0, stops_ = 0;
    std::string unquoted_;  // fields with doubled quotes, without them
};

// Finds where records end in data that arrives a block at a time, looking at
// each byte once whatever the quotes do. A reader that starts at a record end
// sees the same records as one that reads the whole.
class CsvRecordEnds {
  public:
    explicit CsvRecordEnds(char delimiter = ',') : delimiter_(delimiter) {}

    // Looks at data[from, data.size()). at_end: no data follows; otherwise a
    // CR at the very end is left for the next call, since an LF may follow.
    // Returns where it stopped (data.size(), or one less for a CR left).
    std::size_t Scan(std::string_view data, std::size_t from, bool at_end);

    std::size_t Last_End() const { return last_end_; }           // 0 when none yet
    bool Quote_Open() const { return state_ == State::Quoted; }  // the unfinished record has a quote open
    std::size_t Quote_Pos() const { return quote_pos_; }         // where that quote is

    // The data before offset is gone: positions move down by it. The scanner
    // stands at a record start afterwards when reset is true.
    void Shift(std::size_t offset, bool reset);

  private:
    enum class State { Outside, Quoted, QuoteSeen, RestOfLine };
    State state_ = State::Outside;
    char delimiter_;
    std::size_t last_end_ = 0;
    std::size_t quote_pos_ = 0;
};

// Where the last complete record of data ends (0 when none ends in it): the
// place to cut a buffer so that no record is split.
std::size_t Complete_Records_End(std::string_view data, char delimiter = ',');

// Line ends in text: LF, CRLF and a lone CR each count once.
long Count_Line_Ends(std::string_view text);

// Appends a field, quoted when it holds the delimiter, a quote or a line break.
void Append_Csv_Field(std::string& out, std::string_view field, char delimiter = ',');
