/*
 * Splits delimited text into records of views, finds record ends in text that arrives in pieces,
 * and writes fields with quotes where needed. Next turns 64 bytes at a time into bit masks and
 * cuts fields from them; a quote or CR before the line's LF sends the record to Read_General,
 * which starts over at pos_, byte by byte. The masks are kept from one record to the next, so the
 * text must not change while it is read. CsvRecordEnds keeps a state between calls, so each Scan
 * must go on where the last stopped, less what Shift took off.
 */
#include "apps/matchkey/csv.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using csv_grammar::AfterQuote;
using csv_grammar::Is_Line_End;

namespace {

#if !defined(__SSE2__)
// The bytes of word equal to c, as their top bits, every one of them.
std::uint64_t Bytes_Equal_Exact(std::uint64_t word, char c) {
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t x = word ^ (0x0101010101010101u * static_cast<unsigned char>(c));
    // Adding 0x7F to a byte's low seven bits sets its top bit unless they are all zero, and cannot
    // carry into the next byte, since 0x7F + 0x7F is 0xFE. An equal byte is 00 in x and comes out
    // as 80; a byte that is 80 in x has zero low bits too, but the x term keeps it from counting
    // as equal.
    return ~(((x & Low7) + Low7) | x | Low7);
}
#endif

const char* Find(const char* from, const char* to, char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(to - from)));
}

}  // namespace

long Count_Line_Ends(std::string_view text) {
    long n = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    if (std::memchr(text.data(), '\r', text.size()) != nullptr) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) ++n;
        }
    }
    return n;
}

CsvRecordReader::CsvRecordReader(std::string_view data, char delimiter, long first_line, bool blank_lines)
    : data_(data), line_(first_line), delimiter_(delimiter), blank_lines_(blank_lines) {}

// data_[i] must be a CR or LF: the line is counted without a check. CRLF is stepped over as one,
// or the LF left behind would be taken for an empty line.
std::size_t CsvRecordReader::Skip_Line_End(std::size_t i) {
    ++line_;
    if (data_[i] == '\r' && i + 1 < data_.size() && data_[i + 1] == '\n') return i + 2;
    return i + 1;
}

// block is a multiple of 64 and at most the size of the data. Next goes on to a further block only
// from one without stops, which a padded block never is, so the search ends: 128 bytes without a
// stop lead to block 128, where left is 0 and the padding is 64 LFs.
void CsvRecordReader::Look_At(std::size_t block) {
    block_ = block;
    const char* p = data_.data() + block;
    char padded[64];
    const std::size_t left = data_.size() - block;
    if (left < 64) {  // the last block: LFs after the data
        std::memcpy(padded, p, left);
        std::memset(padded + left, '\n', 64 - left);
        p = padded;
    }
    std::uint64_t delimiters = 0, stops = 0;
#if defined(__SSE2__)
    const __m128i delimiter = _mm_set1_epi8(delimiter_), lf = _mm_set1_epi8('\n');
    const __m128i quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r');
    const auto bits = [](__m128i bytes) { return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(bytes))}; };
    const auto look = [&](int k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i stop =
            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, cr)));
        delimiters |= bits(_mm_cmpeq_epi8(v, delimiter)) << k;
        stops |= bits(stop) << k;
    };
    look(0), look(16), look(32), look(48);
#else
    // The top bit of each byte, gathered into eight bits, byte 0 lowest.
    const auto gathered = [](std::uint64_t top_bits) {
        if constexpr (std::endian::native != std::endian::little) top_bits = __builtin_bswap64(top_bits);
        // The shift leaves byte j's flag at bit 8j, and the factor has a bit at 56 - 7j for it, so
        // it lands at bit 56 + j: byte 3 goes from bit 24 by 35 places to bit 59, then down to bit
        // 3. No two products meet in one bit, so no carry disturbs the top byte.
        return ((top_bits >> 7) * 0x0102040810204080u) >> 56;
    };
    for (int k = 0; k < 64; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + k, 8);
        const std::uint64_t stop =
            Bytes_Equal_Exact(word, '\n') | Bytes_Equal_Exact(word, '"') | Bytes_Equal_Exact(word, '\r');
        delimiters |= gathered(Bytes_Equal_Exact(word, delimiter_)) << k;
        stops |= gathered(stop) << k;
    }
#endif
    delimiters_ = delimiters;
    stops_ = stops;
}

bool CsvRecordReader::Next(CsvRecord& record) {
    const std::size_t n = data_.size();
    std::size_t i = pos_;
    if (!blank_lines_) {
        while (i < n && Is_Line_End(data_[i])) i = Skip_Line_End(i);
    }
    pos_ = i;
    if (i >= n) return false;

    record.Fields.clear();
    record.Line = line_;
    record.QuoteLine = 0;
    record.Problem = CsvProblem::None;
    record.Blank = Is_Line_End(data_[i]);
    if (record.Blank) {
        record.Fields.push_back({});
        record.Text = data_.substr(i, 0);
        record.Plain = true;
        record.Lines = 1;
        pos_ = Skip_Line_End(i);
        return true;
    }
    // A line without quotes and CRs: its fields end at the delimiters before
    // the first stop, taken from the bits of the blocks it lies in.
    if (i < block_ || i - block_ >= 64) Look_At(i & ~std::size_t{63});  // not in the block looked at last, or none yet
    const char* const data = data_.data();
    // Clears the bits of earlier records in the block: at i = 70 in block 64 the mask is all ones
    // shifted by 6, and bits 0 to 5 go.
    const std::uint64_t from = ~std::uint64_t{0} << (i - block_);
    std::uint64_t delimiters = delimiters_ & from, stops = stops_ & from;
    std::size_t field = i;
    for (;;) {
        // stops & (~stops + 1) is the lowest set bit alone, and one less is all the bits under it:
        // 10100 gives 100, then 011.
        if (stops != 0) delimiters &= (stops & (~stops + 1)) - 1;  // those before the first stop
        std::string_view* const room = record.Fields.Room(64);     // a field for each delimiter at most
        std::string_view* out = room;
        for (; delimiters != 0; delimiters &= delimiters - 1) {
            const std::size_t at = block_ + static_cast<std::size_t>(std::countr_zero(delimiters));
            *out++ = std::string_view(data + field, at - field);
            field = at + 1;
        }
        record.Fields.Added(static_cast<std::size_t>(out - room));
        if (stops != 0) break;
        Look_At(block_ + 64);
        delimiters = delimiters_;
        stops = stops_;
    }
    const std::size_t at = std::min(block_ + static_cast<std::size_t>(std::countr_zero(stops)), n);
    if (at == n || data[at] == '\n') {
        record.Fields.push_back(std::string_view(data + field, at - field));
        record.Text = std::string_view(data + i, at - i);
        record.Plain = true;
        record.Lines = 1;
        if (at < n) ++line_;
        pos_ = at < n ? at + 1 : n;
        return true;
    }
    record.Fields.clear();
    return Read_General(record);
}

// A record with quotes or CRs, byte by byte.
bool CsvRecordReader::Read_General(CsvRecord& record) {
    const std::string_view d = data_;
    const std::size_t n = d.size();
    const std::size_t start = pos_;
    std::size_t i = pos_;
    bool plain = true;
    bool ended_by_line_end = false;
    std::size_t content_end = n;
    unquoted_.clear();
    struct Fixup {
        std::size_t field, offset, length;
    };
    // Fields with doubled quotes are noted by offset and turned into views after the loop, since
    // appending to unquoted_ can move its storage under earlier views.
    std::vector<Fixup> fixups;
    for (;;) {
        if (i < n && d[i] == '"') {
            plain = false;
            const long quote_line = line_;
            const std::size_t open = ++i;
            const std::size_t offset = unquoted_.size();
            bool doubled = false;
            std::size_t close = 0;
            for (;;) {
                const std::size_t quote = d.find('"', i);
                if (quote == std::string_view::npos) {  // never closed: the record runs to the end
                    line_ += Count_Line_Ends(d.substr(i));
                    if (doubled) unquoted_.append(d.substr(i));
                    record.Problem = CsvProblem::UnterminatedQuote;
                    record.QuoteLine = quote_line;
                    close = n;
                    i = n;
                    break;
                }
                line_ += Count_Line_Ends(d.substr(i, quote - i));
                if (csv_grammar::After_Quote(quote + 1 == n, quote + 1 < n ? d[quote + 1] : '\0', delimiter_) ==
                    AfterQuote::Doubled) {
                    doubled = true;
                    // Copies up to and including the first quote of the pair and steps over the
                    // second: "say ""hi""" is gathered from the pieces say " and hi" with nothing
                    // left over.
                    unquoted_.append(d.substr(i, quote - i + 1));
                    i = quote + 2;
                    continue;
                }
                if (doubled) unquoted_.append(d.substr(i, quote - i));
                close = quote;
                i = quote + 1;
                break;
            }
            if (doubled) {
                fixups.push_back({record.Fields.size(), offset, unquoted_.size() - offset});
                record.Fields.push_back({});
            } else {
                record.Fields.push_back(d.substr(open, close - open));
            }
            if (record.Problem == CsvProblem::UnterminatedQuote) break;
            if (csv_grammar::After_Quote(i == n, i < n ? d[i] : '\0', delimiter_) == AfterQuote::TextAfter) {
                // Text after the closing quote: skip the rest of the line.
                record.Problem = CsvProblem::TextAfterQuote;
                while (i < n && !Is_Line_End(d[i])) ++i;
            }
        } else {
            std::size_t k = i;
            while (k < n && d[k] != delimiter_ && !Is_Line_End(d[k])) {
                if (d[k] == '"') plain = false;
                ++k;
            }
            record.Fields.push_back(d.substr(i, k - i));
            i = k;
        }
        if (i < n && d[i] == delimiter_) {
            // The next round reads a field even at the end of the data or before a line end, so a
            // trailing delimiter gives an empty last field.
            ++i;
            continue;
        }
        if (i < n) {
            content_end = i;
            i = Skip_Line_End(i);
            ended_by_line_end = true;
        }
        break;
    }
    for (const Fixup& f : fixups) record.Fields[f.field] = std::string_view(unquoted_).substr(f.offset, f.length);
    record.Text = d.substr(start, std::min(content_end, n) - start);
    record.Plain = plain;
    // A record that ran to the end of the data covers its last line too,
    // unless the data ends with a line end.
    const bool last_line_ended = ended_by_line_end || (n > start && Is_Line_End(d[n - 1]));
    record.Lines = line_ - record.Line + (last_line_ended ? 0 : 1);
    pos_ = i;
    return true;
}

std::size_t CsvRecordEnds::Scan(std::string_view d, std::size_t i, bool at_end) {
    std::size_t n = d.size();
    if (!at_end && n > i && d[n - 1] == '\r') --n;  // CR or CRLF: the next block tells
    const char* p = d.data();
    while (i < n) {
        switch (state_) {
            case State::Outside: {
                // Without quotes every line end ends a record.
                const char* quote = Find(p + i, p + n, '"');
                const std::size_t stop = quote == nullptr ? n : static_cast<std::size_t>(quote - p);
                for (std::size_t k = stop; k > i; --k) {
                    if (Is_Line_End(p[k - 1])) {
                        last_end_ = k;
                        break;
                    }
                }
                if (quote == nullptr) {
                    i = n;
                    break;
                }
                if (csv_grammar::Opens_Field(stop == last_end_, stop > 0 ? p[stop - 1] : '\0', delimiter_)) {
                    state_ = State::Quoted;
                    quote_pos_ = stop;
                }
                i = stop + 1;
                break;
            }
            case State::Quoted: {
                const char* quote = Find(p + i, p + n, '"');
                if (quote == nullptr) {
                    i = n;
                } else {
                    // Whether this quote closes the field depends on the next byte, which may come
                    // only with the next call, so the question is kept in state_.
                    i = static_cast<std::size_t>(quote - p) + 1;
                    state_ = State::QuoteSeen;
                }
                break;
            }
            case State::QuoteSeen:
                switch (csv_grammar::After_Quote(false, p[i], delimiter_)) {
                    case AfterQuote::Doubled:
                        state_ = State::Quoted;
                        ++i;
                        break;
                    case AfterQuote::FieldEnd:
                        state_ = State::Outside;
                        ++i;
                        break;
                    case AfterQuote::RecordEnd:
                        state_ = State::Outside;  // the line end ends the record, as outside quotes
                        break;
                    case AfterQuote::TextAfter:
                        state_ = State::RestOfLine;  // the reader skips text after a closing quote to the line end
                        break;
                }
                break;
            case State::RestOfLine:
                while (i < n && !Is_Line_End(p[i])) ++i;
                if (i < n) state_ = State::Outside;
                break;
        }
    }
    return n;
}

void CsvRecordEnds::Shift(std::size_t offset, bool reset) {
    // A position at or before offset becomes 0, which is also where the kept data starts: with
    // offset 80, 100 becomes 20 and 80 becomes 0.
    last_end_ = last_end_ > offset ? last_end_ - offset : 0;
    quote_pos_ = quote_pos_ > offset ? quote_pos_ - offset : 0;
    if (reset) state_ = State::Outside;
}

std::size_t Complete_Records_End(std::string_view data, char delimiter) {
    CsvRecordEnds ends(delimiter);
    // Not at the end: a CR in last place may be half of a CRLF, and a cut after it would leave the
    // LF to begin the rest as an empty line.
    ends.Scan(data, 0, false);
    return ends.Last_End();
}

// Spaces alone do not call for quotes. An empty field is written as nothing, so a record of one
// empty field becomes an empty line, which Next passes over unless blank_lines is set.
void Append_Csv_Field(std::string& out, std::string_view field, char delimiter) {
    bool plain = true;
    for (char c : field) plain = plain && c != delimiter && c != '"' && c != '\r' && c != '\n';
    if (plain) {
        out.append(field);
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string Csv_Problem_Text(CsvProblem problem, long quote_line) {
    switch (problem) {
        case CsvProblem::UnterminatedQuote:
            return "a quote opened on line " + std::to_string(quote_line) + " is not closed";
        case CsvProblem::TextAfterQuote: return "text follows a closing quote";
        case CsvProblem::None: break;
    }
    return "";
}
