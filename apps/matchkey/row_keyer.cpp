#include "apps/matchkey/row_keyer.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "common/cp437.h"
#include "keying/match_values.h"
#include "keying/record_keys.h"

using namespace matchkey;

namespace {

std::string_view Field(const CsvRecord& record, int column) {
    return column < 0 ? std::string_view() : record.Fields[static_cast<std::size_t>(column)];
}

// The digits of 0 to 99, two each.
constexpr auto DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int n = 0; n < 100; ++n) {
        pairs[static_cast<std::size_t>(2 * n)] = static_cast<char>('0' + n / 10);
        pairs[static_cast<std::size_t>(2 * n + 1)] = static_cast<char>('0' + n % 10);
    }
    return pairs;
}();

// A number as std::to_chars writes it; those below 10,000 (most house
// numbers and apartment sums) in pairs of digits.
char* Write_Number(char* out, int n) {
    const auto u = static_cast<unsigned>(n);
    if (u >= 10000) return std::to_chars(out, out + 12, n).ptr;
    const unsigned high = u / 100, low = u % 100;
    if (high == 0) {
        if (low < 10) {
            *out = static_cast<char>('0' + low);
            return out + 1;
        }
        std::memcpy(out, &DigitPairs[2 * low], 2);
        return out + 2;
    }
    if (high < 10) {
        *out++ = static_cast<char>('0' + high);
    } else {
        std::memcpy(out, &DigitPairs[2 * high], 2);
        out += 2;
    }
    std::memcpy(out, &DigitPairs[2 * low], 2);
    return out + 2;
}

// Which code page 437 characters need quotes once they are UTF-8: those
// that are, or become, the delimiter, a quote or a line end.
class QuotedCp437 {
  public:
    explicit QuotedCp437(char delimiter) {
        for (unsigned b = 0; b < 256; ++b) {
            const char cp437 = static_cast<char>(b);
            char utf8[MaxUtf8PerCp437];
            const char* const end = Write_Utf8(utf8, std::string_view(&cp437, 1));
            for (const char* c = utf8; c < end; ++c) {
                quoted_[b] = quoted_[b] || *c == delimiter || *c == '"' || *c == '\r' || *c == '\n';
            }
        }
    }
    // For a part of the address key, of at most AddressPartCapacity characters.
    bool Any_In_Part(std::string_view cp437) const {
        static_assert(AddressPartCapacity == 5);
        // As numbers, so that all are read and or-ed without a branch.
        const auto quoted = [&](std::size_t i) { return unsigned{quoted_[static_cast<unsigned char>(cp437[i])]}; };
        switch (cp437.size()) {
            case 5: return (quoted(0) | quoted(1) | quoted(2) | quoted(3) | quoted(4)) != 0;
            case 4: return (quoted(0) | quoted(1) | quoted(2) | quoted(3)) != 0;
            case 3: return (quoted(0) | quoted(1) | quoted(2)) != 0;
            case 2: return (quoted(0) | quoted(1)) != 0;
            case 1: return quoted(0) != 0;
            default: return false;
        }
    }

  private:
    bool quoted_[256] = {};
};

// The most bytes of the key columns of an address: a delimiter before each
// of the five, the hexadecimal key, the two parts as UTF-8, two numbers and
// the row's end of up to two bytes.
constexpr std::size_t AddressColumnsRoom =
    5 + 2 * AddressKeyBytes + 2 * AddressPartCapacity * MaxUtf8PerCp437 + 2 * 11 + 2;

// Appends the key columns of an address, after a delimiter when lead is
// given and followed by end (at most two bytes). The usual parts need no
// quotes and the columns are written in one piece.
[[gnu::always_inline]] inline void Append_Address_Columns(std::string& out, const AddressKeyView& address,
                                                          char delimiter, const QuotedCp437& quoted, bool lead,
                                                          std::string_view end) {
    char columns[AddressColumnsRoom];
    char* at = columns;
    if (lead) *at++ = delimiter;
    at = Write_Address_Key_Hex(at, address.Key);
    *at++ = delimiter;
    char* const zip = at;
    at = Write_Utf8(at, address.ZipPart);
    const std::string_view zip_text(zip, static_cast<std::size_t>(at - zip));
    *at++ = delimiter;
    char* const street = at;
    at = Write_Utf8(at, address.StreetPart);
    const std::string_view street_text(street, static_cast<std::size_t>(at - street));
    const bool zip_quoted = quoted.Any_In_Part(address.ZipPart), street_quoted = quoted.Any_In_Part(address.StreetPart);
    if (zip_quoted || street_quoted) {
        const std::string zip_copy(zip_text), street_copy(street_text);
        out.append(columns, static_cast<std::size_t>(zip - columns));
        Append_Csv_Field(out, zip_copy, delimiter);
        out += delimiter;
        Append_Csv_Field(out, street_copy, delimiter);
        at = columns;
    }
    *at++ = delimiter;
    at = Write_Number(at, address.HouseNumber);
    *at++ = delimiter;
    at = Write_Number(at, address.AptSum);
    for (char c : end) *at++ = c;
    out.append(columns, static_cast<std::size_t>(at - columns));
}

// The input fields as they are written out: the record's own text where
// nothing in it needs quoting again and no column is left out.
// Returns whether anything was written.
// missing: the empty fields added at the end of a short row.
[[gnu::always_inline]] inline bool Append_Input_Fields(std::string& out, const CsvRecord& record, const RowKeying& k,
                                                       std::size_t missing) {
    if (record.Plain && k.Dropped.empty()) {
        out.append(record.Text);
        out.append(missing, k.Delimiter);
        return true;
    }
    bool any = false;
    for (std::size_t c = 0; c < record.Fields.size(); ++c) {
        if (!k.Dropped.empty() && k.Dropped[c]) continue;
        if (any) out += k.Delimiter;
        Append_Csv_Field(out, record.Fields[c], k.Delimiter);
        any = true;
    }
    return any;
}

// The columns that show what a row was matched on: the address's
// components, and the name's where the rule reads one.
void Append_Explained(std::string& out, const AddressMatch& match, const RowKeying& k) {
    thread_local std::vector<std::string_view> values;
    Explain_Values(k.Rule, match, values);
    for (const std::string_view value : values) {
        out += k.Delimiter;
        Append_Csv_Field(out, value, k.Delimiter);
    }
}

AddressFields Address_Of(const CsvRecord& record, const RowKeying& k) {
    return Address_Fields_Of(k.Columns, [&record](int column) { return Field(record, column); });
}

NameFields Name_Of(const CsvRecord& record, const RowKeying& k) {
    return Name_Fields_Of(k.Columns, [&record](int column) { return Field(record, column); });
}

// The text a name key is made of: the name's column, or its parts' columns
// one after the other, with blanks between.
std::string_view Name_Text(const CsvRecord& record, const RowKeying& k, std::string& joined) {
    const KeyColumns& c = k.Columns;
    if (c.First < 0 && c.Last < 0) return Field(record, c.Name);
    return Joined_Name_Parts(Name_Of(record, k), joined);
}

// A row's match value, and for person and household its name key column
// (and with Explain the columns that show the match) after the address's.
MatchValue Match_Row(const CsvRecord& record, const RowKeying& k, const AddressKeyView& address, NameKeyResult& name,
                     AddressMatch& match, std::string& out) {
    if (k.Rule == MatchRule::Street) return Key_Match_Value(k.Rule, address.Key, AddressKeyBytes);
    const bool named = k.Rule == MatchRule::Person || k.Rule == MatchRule::Household;
    if (named) {
        thread_local std::string joined;
        Key_Name(Name_Text(record, k, joined), name);
        if (k.Text == RowText::Keyed) {
            out += k.Delimiter;
            Append_Key_Hex(out, name.Key.data(), name.Key.size());
        }
    }
    const bool explained = k.Explain && k.Text != RowText::None;
    const MatchValue value =
        Address_Match_Value(k.Rule, Address_Of(record, k), named ? Name_Of(record, k) : NameFields{}, match,
                            explained ? PartTexts::Shown : PartTexts::Compared);
    if (explained) Append_Explained(out, match, k);
    return value;
}

}  // namespace

namespace {

// The rows of a chunk, made for the kind of key and whether they are kept
// for grouping.
template <KeyKind Kind, bool ForGrouping>
void Key_Rows(CsvRecordReader& reader, const RowKeying& k, bool all_utf8, KeyedChunk& result) {
    CsvRecord record;
    AddressKeyView address;
    NameKeyResult name;
    AddressMatch match;
    const QuotedCp437 quoted(k.Delimiter);
    const std::string_view row_end = ForGrouping ? std::string_view() : std::string_view(k.LineEnd);
    const bool text = !ForGrouping || k.Text != RowText::None;
    const bool keyed = !ForGrouping || k.Text == RowText::Keyed;
    while (reader.Next(record)) {
        if (record.Blank && k.HeaderFields != 1) {
            result.EmptyLines.push_back(record.Line);
            continue;
        }
        // A row that leaves off its last empty fields, as exports do: they are read as empty.
        std::size_t missing = 0;
        if (record.Problem == CsvProblem::None && record.Fields.size() < k.HeaderFields && !k.Strict) {
            missing = k.HeaderFields - record.Fields.size();
            std::fill_n(record.Fields.Room(missing), missing, std::string_view());
            record.Fields.Added(missing);
            if (result.ShortRows++ == 0) result.FirstShortLine = record.Line;
        }
        if (record.Problem != CsvProblem::None || record.Fields.size() != k.HeaderFields) {
            result.BadRows.push_back(
                {record.Line, record.Lines, record.QuoteLine, record.Problem, record.Fields.size(), result.Rows});
            if (k.Strict) {
                result.StrictStop = true;
                result.LeftOut.reset();  // only the first bad row is told
                break;
            }
            continue;
        }
        if (!all_utf8 && !Is_Utf8(record.Text) && result.NotUtf8Rows++ == 0) result.FirstNotUtf8Line = record.Line;
        const std::size_t row_start = result.Out.size();
        if (ForGrouping && text) result.Out.append(RowLengthBytes, '\0');  // the length, filled in below
        // An address is keyed before the input is copied, which gives the
        // key's stores time to finish before its hexadecimal is made.
        if (Kind == KeyKind::Address) {
            Key_Address(Address_Of(record, k), address);
        }
        const bool any_input = text && Append_Input_Fields(result.Out, record, k, missing);
        if (Kind == KeyKind::Address) {
            if (keyed) Append_Address_Columns(result.Out, address, k.Delimiter, quoted, any_input, row_end);
            if (ForGrouping) result.Values.push_back(Match_Row(record, k, address, name, match, result.Out));
        } else {
            thread_local std::string joined;
            Key_Name(Name_Text(record, k, joined), name);
            if (keyed) {
                if (any_input) result.Out += k.Delimiter;
                Append_Key_Hex(result.Out, name.Key.data(), name.Key.size());
            }
            if (ForGrouping) result.Values.push_back(Name_Match_Value(Name_Of(record, k), match.Name));
        }
        if (ForGrouping && text) {
            Put_Row_Length(result.Out.data() + row_start, result.Out.size() - row_start - RowLengthBytes);
        } else if (Kind == KeyKind::Name && !ForGrouping) {
            result.Out += row_end;
        }
        ++result.Rows;
    }
}

}  // namespace

void Key_Chunk(const InputChunk& chunk, const RowKeying& k, KeyedChunk& result) {
    result.Out.clear();
    result.Out.reserve(chunk.Text.size() * 5 / 2);  // a keyed row is a little over twice its input
    result.Values.clear();
    result.Rows = 0;
    result.BadRows.clear();
    result.EmptyLines.clear();
    result.NotUtf8Rows = 0;
    result.FirstNotUtf8Line = -1;
    result.ShortRows = 0;
    result.FirstShortLine = -1;
    result.StrictStop = false;
    result.LeftOut = chunk.LeftOut;
    result.InputBytes = chunk.InputBytes;

    CsvRecordReader reader(chunk.Text, k.Delimiter, 0, true);
    const bool all_utf8 = Is_Utf8(chunk.Text);  // the usual: no row needs looking at again
    if (k.Kind == KeyKind::Address) {
        (k.ForGrouping ? Key_Rows<KeyKind::Address, true> : Key_Rows<KeyKind::Address, false>)(reader, k, all_utf8,
                                                                                               result);
    } else {
        (k.ForGrouping ? Key_Rows<KeyKind::Name, true> : Key_Rows<KeyKind::Name, false>)(reader, k, all_utf8, result);
    }
    result.Lines = reader.Line();
}
