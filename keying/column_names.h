// Which column of a list holds which part of a record, by the header names
// real exports give them. Every front end finds its columns here, so that
// the same header gives the same columns in the batch tool and in pandas.
//
// A part's column is, in this order:
//   1. the name asked for (the one a user gave, else the part's own name:
//      line1, line2, city, state, zip, name), exactly as written;
//   2. that name with ASCII case, blanks, underscores and hyphens ignored
//      ("Line_1", "LINE 1");
//   3. where no name was given, the names exports use (Aliases below), in
//      their order, compared in the same way.
// The first step that finds a column decides; where it finds two, the
// column is ambiguous and none is taken.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace matchkey {

// A name is one column (Name) or the columns of its parts (First, Middle,
// Last, Suffix), as exports give them.
enum class RecordPart : std::uint8_t { Line1, Line2, City, State, Zip, Name, First, Middle, Last, Suffix };

inline constexpr std::array<RecordPart, 10> RecordParts = {
    RecordPart::Line1, RecordPart::Line2, RecordPart::City,   RecordPart::State, RecordPart::Zip,
    RecordPart::Name,  RecordPart::First, RecordPart::Middle, RecordPart::Last,  RecordPart::Suffix};

// "line1", "line2", "city", "state", "zip", "name", "first", "middle", "last", "suffix".
std::string_view Part_Name(RecordPart part);
std::optional<RecordPart> Part_Named(std::string_view name);

// The other names a part's column has in exports, as they are shown ("Address
// 1", "ZIP Code"), most specific first. Folded (see Folded_Name), no two are
// alike, nor like a part's own name.
std::span<const std::string_view> Part_Aliases(RecordPart part);

// ASCII letters in lower case, every other byte as it is: how a column named
// on the command line is compared with the header's names.
constexpr char Lower_Ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string Lower_Ascii(std::string_view text);

// A header name as it is compared: ASCII letters in lower case, blanks
// (space, tab), underscores and hyphens left out.
std::string Folded_Name(std::string_view name);

struct ColumnFound {
    enum class How : std::uint8_t {
        None,       // no column
        Exact,      // the name asked for, exactly
        Folded,     // the name asked for, case and blanks aside
        Alias,      // a name exports use
        Ambiguous,  // two columns at the same step: Column and Other
    };
    How Found = How::None;
    int Column = -1;
    int Other = -1;
};

// The column of part among header. given: the name a user gave; nullopt to
// look for the part's own name and its aliases.
ColumnFound Find_Column(std::span<const std::string> header, RecordPart part,
                        std::optional<std::string_view> given = std::nullopt);

// Where line 2 has no column: the column of header that most likely holds
// the second address line all the same (named like line 1's column with a 2,
// or with a word such as unit, apt or suite in its name), other than line 1's
// and those in used; -1 for none.
int Likely_Second_Line(std::span<const std::string> header, int line1, std::span<const int> used);

}  // namespace matchkey
