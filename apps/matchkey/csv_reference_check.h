// The fast CSV readers held to the plain one (csv_reference.h): each check
// reads the data both ways and says where they first differ, or returns ""
// when they agree. The unit tests run them over tables of cases and every
// short string of a few bytes, the csv fuzz target over any bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/matchkey/csv.h"
#include "apps/matchkey/csv_reference.h"

namespace csv_reference {

// The data written so that a message shows its line ends and quotes.
inline std::string Shown(std::string_view data) {
    std::string out;
    for (char c : data) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            static constexpr char Hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += Hex[static_cast<unsigned char>(c) >> 4];
            out += Hex[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// CsvRecordReader against Read: every record's fields, text, lines and
// problem, and where the reader stands after it.
inline std::string Reader_Differs(std::string_view data, char delimiter, bool blank_lines, long first_line = 1) {
    const Reading want = Read(data, delimiter, first_line, blank_lines);
    CsvRecordReader reader(data, delimiter, first_line, blank_lines);
    CsvRecord got;
    const auto where = [&] {
        return "reading \"" + Shown(data) + "\" (blank lines " + (blank_lines ? "kept" : "passed over") +
               ", delimiter " + Shown(std::string(1, delimiter)) + "): ";
    };
    for (std::size_t k = 0;; ++k) {
        const bool more = reader.Next(got);
        if (k == want.Records.size()) {
            if (more) return where() + "a record after the last, at " + std::to_string(reader.Pos());
            if (reader.Pos() != data.size()) return where() + "stopped at " + std::to_string(reader.Pos());
            return "";
        }
        const Record& r = want.Records[k];
        const auto at = [&] { return where() + "record " + std::to_string(k) + ": "; };
        if (!more) return at() + "missing";
        const std::vector<std::string> fields(got.Fields.begin(), got.Fields.end());
        if (fields != r.Fields) {
            std::string shown;
            for (const std::string& f : fields) shown += "[" + Shown(f) + "]";
            return at() + "fields " + shown;
        }
        if (got.Text != r.Text) return at() + "text \"" + Shown(got.Text) + "\", not \"" + Shown(r.Text) + "\"";
        if (got.Plain != r.Plain) return at() + "plain " + std::to_string(got.Plain);
        if (got.Blank != r.Blank) return at() + "blank " + std::to_string(got.Blank);
        if (got.Problem != r.Problem) return at() + "problem " + std::to_string(static_cast<int>(got.Problem));
        if (got.Line != r.Line) return at() + "line " + std::to_string(got.Line) + ", not " + std::to_string(r.Line);
        if (got.Lines != r.Lines)
            return at() + "lines " + std::to_string(got.Lines) + ", not " + std::to_string(r.Lines);
        if (r.Problem == CsvProblem::UnterminatedQuote && got.QuoteLine != r.QuoteLine)
            return at() + "quote line " + std::to_string(got.QuoteLine);
        if (reader.Pos() != r.End)
            return at() + "ends at " + std::to_string(reader.Pos()) + ", not " + std::to_string(r.End);
        if (reader.Line() != r.Line + Line_Ends(data.substr(r.Start, r.End - r.Start)))
            return at() + "the next line is " + std::to_string(reader.Line());
    }
}

// What CsvRecordEnds should know after looking at data[0, seen): the last
// place a record ends, and the quote left open, if any.
struct EndsState {
    std::size_t LastEnd = 0;
    bool QuoteOpen = false;
    std::size_t QuotePos = 0;
};

// whole: Read(data, delimiter, 1, true).
inline EndsState Ends_After(std::string_view data, const Reading& whole, std::size_t seen, char delimiter) {
    EndsState s;
    const auto after = std::upper_bound(whole.Cuts.begin(), whole.Cuts.end(), seen);
    if (after != whole.Cuts.begin()) s.LastEnd = *(after - 1);
    // The record after the last end, read as far as seen.
    const Reading last = Read(data.substr(s.LastEnd, seen - s.LastEnd), delimiter, 1, true);
    if (!last.Records.empty() && last.Records.back().Problem == CsvProblem::UnterminatedQuote) {
        s.QuoteOpen = true;
        s.QuotePos = s.LastEnd + last.Records.back().QuotePos;
    }
    return s;
}

// CsvRecordEnds against Read, the data handed to Scan growing to each of
// `sizes` in turn (the last call with at_end), as the chunk reader hands it.
inline std::string Ends_Differ(std::string_view data, char delimiter, const std::vector<std::size_t>& sizes) {
    const Reading whole = Read(data, delimiter, 1, true);
    CsvRecordEnds ends(delimiter);
    std::size_t scanned = 0;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const std::size_t size = std::min(sizes[k], data.size());
        const bool at_end = k + 1 == sizes.size();
        const std::string_view part = data.substr(0, size);
        scanned = ends.Scan(part, scanned, at_end);
        // A CR at the end is left for later, unless no data follows.
        const std::size_t seen = !at_end && size > 0 && part[size - 1] == '\r' ? size - 1 : size;
        const auto at = [&] {
            return "scanning \"" + Shown(data) + "\" up to " + std::to_string(size) + (at_end ? " (the end): " : ": ");
        };
        if (scanned != seen) return at() + "stopped at " + std::to_string(scanned) + ", not " + std::to_string(seen);
        const EndsState want = Ends_After(data, whole, seen, delimiter);
        if (ends.Last_End() != want.LastEnd)
            return at() + "last end " + std::to_string(ends.Last_End()) + ", not " + std::to_string(want.LastEnd);
        if (ends.Quote_Open() != want.QuoteOpen) return at() + "quote open " + std::to_string(ends.Quote_Open());
        if (want.QuoteOpen && ends.Quote_Pos() != want.QuotePos)
            return at() + "open quote at " + std::to_string(ends.Quote_Pos()) + ", not " +
                   std::to_string(want.QuotePos);
    }
    const std::size_t cut = Complete_Records_End(data, delimiter);
    std::size_t want_cut = 0;
    for (std::size_t c : whole.Cuts) {
        if (c < data.size() || data.back() != '\r') want_cut = c;  // a CR at the end may yet be a CRLF
    }
    if (cut != want_cut)
        return "Complete_Records_End of \"" + Shown(data) + "\": " + std::to_string(cut) + ", not " +
               std::to_string(want_cut);
    return "";
}

// Count_Line_Ends against Line_Ends.
inline std::string Line_Ends_Differ(std::string_view data) {
    if (Count_Line_Ends(data) != Line_Ends(data)) return "line ends of \"" + Shown(data) + "\"";
    return "";
}

// The data the tests try: every string of up to six bytes of a letter, the
// delimiter, a quote, LF and CR (every order the grammar's bytes can come
// in), each handed to check, until check has found fault with ten; it
// returns how many it found fault with.
template <class Check>
std::size_t Every_Short_String(Check check) {
    const char alphabet[] = {'a', ',', '"', '\n', '\r'};
    std::size_t failures = 0;
    std::string data;
    for (std::size_t size = 0; size <= 6; ++size) {
        std::vector<std::size_t> digits(size, 0);
        for (;;) {
            data.clear();
            for (std::size_t d : digits) data += alphabet[d];
            failures += check(data) ? 0 : 1;
            if (failures == 10) return failures;
            std::size_t k = 0;
            while (k < size && ++digits[k] == sizeof alphabet) digits[k++] = 0;
            if (k == size) break;
        }
    }
    return failures;
}

// Longer data of the grammar's bytes, mostly text and delimiters so that
// records are long enough to cross the fast reader's 64-byte blocks; the
// same from the same seed.
class RandomData {
  public:
    explicit RandomData(std::uint32_t seed) : seed_(seed) {}
    std::uint32_t Below(std::uint32_t n) {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 8) % n;
    }
    std::string Data(std::size_t size) {
        static constexpr const char* Pieces[] = {"a", "bcdefgh", ",", "\"", "\"\"", "\n", "\r", "\r\n", ";"};
        std::string data;
        while (data.size() < size) data += Below(3) == 0 ? Pieces[Below(9)] : Pieces[Below(3)];
        return data;
    }

  private:
    std::uint32_t seed_;
};

}  // namespace csv_reference
