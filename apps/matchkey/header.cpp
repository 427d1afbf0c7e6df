/*
 * Takes the header row off the front of the input and works out from it the header row to write.
 * Read_Header reads chunks until one holds a record, refuses input in another encoding or with a
 * broken first row, and leaves the rest of that chunk as the start of the body. Plan_Output then
 * finds the columns to key, settles which input columns go, and joins those kept with the ones
 * Added_Columns names. The positions it hands on count the input's columns, dropped ones included.
 * Column names from the input are put into messages here through Quote_For_Message.
 */
#include "apps/matchkey/header.h"

#include <cstdio>

#include "apps/matchkey/column_choice.h"
#include "common/cp437.h"
#include "keying/column_names.h"

using namespace matchkey;

namespace {

// Input that is not UTF-8 as the first bytes of a chunk show it: what it
// is, or nullptr.
const char* Other_Encoding(std::string_view text) {
    // The UTF-32 marks are tried first: FF FE 00 00 also begins with FF FE, so the UTF-16 test
    // would claim it. The lengths are given because the literals hold NULs: without one, the next
    // line's pattern would be an empty text, which any input begins with.
    if (text.rfind(std::string_view("\xFF\xFE\0\0", 4), 0) == 0) return "UTF-32 (its byte order mark is FF FE 00 00)";
    if (text.rfind(std::string_view("\0\0\xFE\xFF", 4), 0) == 0) return "UTF-32 (its byte order mark is 00 00 FE FF)";
    if (text.rfind("\xFF\xFE", 0) == 0) return "UTF-16 (its byte order mark is FF FE)";
    if (text.rfind("\xFE\xFF", 0) == 0) return "UTF-16 (its byte order mark is FE FF)";
    return nullptr;
}

// The name after iconv -f is taken from the start of what: a text beginning with UTF-32 gives
// UTF-32, any other gives UTF-16. A further encoding reported through here would need a case of
// its own.
[[noreturn]] void Not_Utf8(const std::string& what) {
    throw InputError("the input is " + what + "; matchkey reads UTF-8: convert it first, for example with iconv -f " +
                     (what.rfind("UTF-32", 0) == 0 ? "UTF-32" : "UTF-16") + " -t UTF-8");
}

}  // namespace

// At most 12 names, each cut at about 40 bytes, then how many are left: of 15 names the last three
// become ", and 3 more". An empty header gives an empty text.
std::string Column_List(const std::vector<std::string>& header) {
    constexpr std::size_t Shown = 12;
    std::string names;
    for (std::size_t c = 0; c < header.size() && c < Shown; ++c) {
        names += (c == 0 ? "" : ", ") + Quote_For_Message(header[c], 40);
    }
    if (header.size() > Shown) names += ", and " + std::to_string(header.size() - Shown) + " more";
    return names;
}

// Goes through the text a character at a time and tests the limit before each one. A character
// from U+00A0 on must fit whole, but an escape is written out even where it passes the limit: with
// 9 bytes of 10 used, \x01 still adds its four, and the "..." comes on top. So the result can be
// some bytes longer than max_bytes.
std::string Quote_For_Message(std::string_view text, std::size_t max_bytes) {
    const auto escape = [](std::string& to, unsigned char c) {
        // Four characters and the closing NUL fit. c is unsigned so that a byte such as 9B is not
        // widened to a negative number and printed as ffffff9b.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        to += escaped;
    };
    std::string quoted;
    std::size_t i = 0;
    while (i < text.size() && quoted.size() < max_bytes) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A character is shown as it is, never cut; bytes that are no
            // UTF-8, and the C1 controls a terminal may obey, are escaped.
            char32_t cp;
            // cp is looked at only when n is positive, so bytes that do not decode need not set
            // it.
            const int n = Decode_Utf8(text.substr(i), cp);
            if (n > 0 && cp >= 0xA0) {
                // With 9 bytes written and a limit of 10, a two-byte character would make 11: the
                // loop ends with i still on it, and so the "..." follows.
                if (quoted.size() + static_cast<std::size_t>(n) > max_bytes) break;
                quoted.append(text, i, static_cast<std::size_t>(n));
                i += static_cast<std::size_t>(n);
                continue;
            }
            // A C1 control is escaped whole, U+009B as \xc2\x9b. Of bytes that do not decode only
            // the first is taken, so that a good character right after it is still shown.
            const std::size_t bytes = n > 0 ? static_cast<std::size_t>(n) : 1;
            for (std::size_t b = 0; b < bytes; ++b) escape(quoted, static_cast<unsigned char>(text[i + b]));
            i += bytes;
            continue;
        }
        if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            escape(quoted, c);
        } else {
            quoted += static_cast<char>(c);
        }
        ++i;
    }
    // i is short of the end whether the loop stopped at the limit or before a character too long
    // for it. A text that fits exactly gets no dots.
    if (i < text.size()) quoted += "...";
    return quoted;
}

namespace {

// For a header row that is no valid CSV with the delimiter given: another
// separator it reads as valid with, as a quoted export separated by ';'
// reads ("Name";"City" is text after a closing quote with ','), else the
// advice for a stray quote.
std::string Quoted_Separator_Hint(std::string_view text, char delimiter, long line) {
    // Tried in this order; the first that gives a valid row of two or more fields is the one
    // advised.
    const struct {
        char separator;
        const char* option;
    } candidates[] = {{';', "--delimiter ';'"}, {'\t', "--tsv"}, {'|', "--delimiter '|'"}, {',', "--delimiter ,"}};
    for (const auto& c : candidates) {
        if (c.separator == delimiter) continue;
        CsvRecordReader records(text, c.separator, line);
        CsvRecord record;
        // A row without the separator can read as valid too, but as one column, which tells
        // nothing; hence more than one field. Only the first record is read, so the later rows may
        // still not fit the separator.
        if (records.Next(record) && record.Problem == CsvProblem::None && record.Fields.size() > 1) {
            return std::string("; it reads as ") + std::to_string(record.Fields.size()) + " columns separated by " +
                   (c.separator == '\t' ? std::string("tabs") : "'" + std::string(1, c.separator) + "'") +
                   ": if that separates the fields, give " + c.option;
        }
    }
    return "; remove the stray quote, or quote the whole name with its quotes doubled";
}

}  // namespace

// Each round reads a chunk into header.Body and ends in a returned header, an InputError or, when
// the chunk held no record, another round. As the chunk is the Body itself, cutting the header off
// its front leaves the following rows ready for the caller.
Header Read_Header(ChunkReader& reader, char delimiter, std::size_t max_record) {
    Header header;
    InputChunk& chunk = header.Body;
    long line = 1;
    bool blank_lines = false;  // passed over, looking for the header
    for (bool at_input_start = true;; at_input_start = false) {
        if (!reader.Next(chunk)) {
            throw InputError(blank_lines ? "the input holds blank lines alone: a header row is needed"
                                         : "the input is empty: a header row is needed");
        }
        std::size_t start = 0;
        if (at_input_start) {
            if (const char* encoding = Other_Encoding(chunk.Text)) Not_Utf8(encoding);
            header.ByteOrderMark = chunk.Text.rfind(ByteOrderMark, 0) == 0;
            if (header.ByteOrderMark) start = ByteOrderMark.size();
            // start is past the first mark here, so a match is a second one. With no first mark
            // this looks at the same bytes again and cannot match.
            if (std::string_view(chunk.Text).substr(start).rfind(ByteOrderMark, 0) == 0) {
                throw InputError("the input begins with two byte order marks (EF BB BF): remove one");
            }
        }
        // The reader sees the text from start on, so its Pos() counts from there; next adds start
        // back below.
        CsvRecordReader records(std::string_view(chunk.Text).substr(start), delimiter, line);
        CsvRecord record;
        if (records.Next(record)) {
            // A mark at the input's start is already passed, so one found here stands after blank
            // lines. Left in, it would become part of the first column's name.
            if (record.Text.rfind(ByteOrderMark, 0) == 0) {
                throw InputError("the header row on line " + std::to_string(record.Line) +
                                 " begins with a byte order mark (EF BB BF) after blank lines: remove the blank lines");
            }
            // UTF-16 without a mark gets past Other_Encoding, but its ASCII letters each carry a
            // NUL byte. This comes before the CSV test so that the message names the encoding and
            // not a stray quote.
            if (record.Text.find('\0') != std::string_view::npos) {
                Not_Utf8("UTF-16 or another encoding with NUL bytes (the header row holds some)");
            }
            if (record.Problem != CsvProblem::None) {
                throw InputError("the header row on line " + std::to_string(record.Line) +
                                 " is not valid CSV: " + Csv_Problem_Text(record.Problem, record.QuoteLine) +
                                 Quoted_Separator_Hint(std::string_view(chunk.Text).substr(start), delimiter, line));
            }
            // record.Text points into chunk.Text, so the names, the line end and the row are all
            // copied before the erase below moves those bytes.
            header.Names.assign(record.Fields.begin(), record.Fields.end());
            const std::size_t text_end =
                static_cast<std::size_t>(record.Text.data() - chunk.Text.data()) + record.Text.size();
            // For a byte order mark and then "a,b\r\n", start is 3, text_end 6 and Pos() 5: next
            // is 8, and the line end is the two bytes from 6 on.
            const std::size_t next = start + records.Pos();
            // A header that ends the input without a line end has next equal to text_end: LineEnd
            // keeps its "\n", and Text is still a whole line.
            if (next > text_end) header.LineEnd.assign(chunk.Text, text_end, next - text_end);
            header.Text = std::string(record.Text) + header.LineEnd;
            chunk.Text.erase(0, next);
            header.BodyLine = records.Line();
            return header;
        }
        // Without this the loop would pass over the overlong row and take a later one for the
        // header.
        if (chunk.LeftOut)
            throw InputError("the header row is longer than " + Size_Text(max_record) + " (--max-record)");
        // An input of nothing but a byte order mark does not count as blank lines: its message
        // says that it is empty.
        blank_lines = blank_lines || chunk.Text.size() > start;
        // Carried into the next chunk's reader, so that line numbers in messages count from the
        // start of the input.
        line = records.Line();
    }
}

// The order here is the order written: Plan_Output appends the list as it is to the input columns
// it keeps. The key and its parts come only without a merge command, so a link run adds none of
// them.
std::vector<std::string> Added_Columns(const Options& o) {
    if (o.Merge == MergeCommand::Purge) return {"kept_row"};
    if (o.Merge == MergeCommand::Review) return {};
    std::vector<std::string> added;
    if (o.Merge == MergeCommand::None) {
        added = o.Kind == KeyKind::Address
                    ? std::vector<std::string>{"key", "zip_part", "street_part", "house_number", "apt_sum"}
                    : std::vector<std::string>{"key"};
    }
    const bool named = o.Rule == MatchRule::Person || o.Rule == MatchRule::Household;
    if (o.Dupes && named) added.emplace_back("name_key");
    if ((o.Dupes || o.Merge == MergeCommand::Link) && o.Explain) {
        for (const std::string_view column : Explain_Columns(o.Rule)) added.emplace_back(column);
    }
    if (o.Dupes) {
        added.emplace_back("group");
        added.emplace_back("group_size");
    }
    if (o.Dupes && o.Score.On && o.Explain) {
        for (const char* column : {"match_weight", "match_doubtful_row", "match_doubtful_weight"})
            added.emplace_back(column);
    }
    if (o.Merge == MergeCommand::Link && o.Link.Rows != LinkRows::Unmatched) {  // rows that match none: as they came
        added.emplace_back("ref_row");
        added.emplace_back("ref_matches");
    }
    for (std::string& name : added) name.insert(0, o.Prefix);
    return added;
}

namespace {

// Every column a keying or a grouping adds, after --prefix: with --replace an
// input column of one of these names goes, whether or not this run adds it
// again, so that no part, name key or group of an earlier run stays beside
// the new ones.
std::vector<std::string> Replaced_Columns(const Options& o) {
    // Begins with this run's own columns, so those are covered whatever the fixed list holds. A
    // name may stand in the result twice; Plan_Output only sets a flag on a match, so that does no
    // harm.
    std::vector<std::string> names = Added_Columns(o);
    // The explain columns of earlier versions too.
    for (const char* column :
         {"key", "zip_part", "street_part", "house_number", "apt_sum", "name_key", "match_line1", "match_line2",
          "match_city", "match_zip", "match_street_part", "match_house_number", "match_apt_sum", "match_name", "group",
          "group_size", "match_weight", "match_doubtful_row", "match_doubtful_weight"}) {
        names.push_back(o.Prefix + column);
    }
    for (const std::string_view column : Explain_Columns(MatchRule::Person))
        names.push_back(o.Prefix + std::string(column));
    return names;
}

}  // namespace

std::optional<KeyColumns> Find_Key_Columns(const std::vector<std::string>& header, const Options& o, std::string& error,
                                           std::string* notice) {
    // A run that matches rows needs the columns of its rule; keying alone needs those of one kind
    // of key, Street for addresses and Name otherwise.
    const MatchRule rule = Matches_Rows(o) ? o.Rule : o.Kind == KeyKind::Address ? MatchRule::Street : MatchRule::Name;
    std::optional<ColumnChoice> choice = Choose_Columns(header, rule, o.Columns, o.Delimiter, error);
    if (!choice) return std::nullopt;
    if (notice != nullptr) *notice = std::move(choice->Notice);
    return choice->Columns;
}

// The key columns are looked for first and in the whole header, so a missing one is reported
// before a clash of names, and their positions suit the rows as they are read.
std::optional<OutputPlan> Plan_Output(const std::vector<std::string>& header, const Options& o, std::string& error,
                                      std::string_view line_end) {
    OutputPlan plan;
    const std::optional<KeyColumns> columns = Find_Key_Columns(header, o, error, &plan.Notice);
    if (!columns) return std::nullopt;
    plan.Columns = *columns;

    const std::vector<std::string> added = Added_Columns(o);
    // Without --replace only a name this run adds is a clash; with it the wider list goes.
    const std::vector<std::string> left_out = o.Replace ? Replaced_Columns(o) : added;
    std::vector<bool> dropped(header.size(), false);
    bool any_dropped = false;
    for (std::size_t h = 0; h < header.size(); ++h) {
        // Compared without regard to ASCII case, so an input column Key clashes with an added key.
        const std::string name = Lower_Ascii(header[h]);
        for (const std::string& a : left_out) {
            if (name != Lower_Ascii(a)) continue;
            if (!o.Replace) {
                error = "the input already has a column '" + Quote_For_Message(header[h]) + "' (column " +
                        std::to_string(h + 1) + "), and matchkey adds one of that name; give --prefix to " +
                        "name the added columns apart, --replace to leave the old one out, or rename it";
                return std::nullopt;
            }
            dropped[h] = true;
            any_dropped = true;
        }
    }
    if (any_dropped) plan.Dropped = dropped;

    bool any = false;
    for (std::size_t h = 0; h < header.size(); ++h) {
        if (dropped[h]) continue;
        // any and not h decides on the delimiter: when the first column is dropped, the first one
        // written has h at 1 and must not follow a delimiter.
        if (any) plan.Header += o.Delimiter;
        Append_Csv_Field(plan.Header, header[h], o.Delimiter);
        any = true;
    }
    // Copied now, before the added names and the line end are joined on.
    plan.InputColumns = plan.Header;
    for (const std::string& a : added) {
        if (any) plan.Header += o.Delimiter;
        Append_Csv_Field(plan.Header, a, o.Delimiter);
        any = true;
    }
    plan.Header += line_end;
    return plan;
}
