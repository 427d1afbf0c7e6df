#include "apps/matchkey/row_keyer.h"

#include <charconv>
#include <cstdint>

#include "keying/record_keys.h"

namespace {

std::string_view Field(const CsvRecord& record, int column) {
    return column < 0 ? std::string_view() : record.Fields[static_cast<std::size_t>(column)];
}

void Append_Number(std::string& out, int n) {
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The input fields as they are written out: the record's own text where
// nothing in it needs quoting again and no column is left out.
// Returns whether anything was written.
bool Append_Input_Fields(std::string& out, const CsvRecord& record, const RowKeying& k) {
    if (record.Plain && k.Dropped.empty()) {
        out.append(record.Text);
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

}  // namespace

std::size_t Key_Bytes(KeyKind kind) { return kind == KeyKind::Address ? AddressKeyBytes : NameKeyBytes; }

void Key_Chunk(const InputChunk& chunk, const RowKeying& k, KeyedChunk& result) {
    result.Out.clear();
    result.Out.reserve(chunk.Text.size() * 5 / 2);  // a keyed row is a little over twice its input
    result.Keys.clear();
    result.Rows = 0;
    result.BadRows.clear();
    result.StrictStop = false;
    result.LeftOut = chunk.LeftOut;
    result.InputBytes = chunk.InputBytes;

    CsvRecordReader reader(chunk.Text, k.Delimiter, 0);
    CsvRecord record;
    AddressKeyResult address;
    NameKeyResult name;
    while (reader.Next(record)) {
        if (record.Problem != CsvProblem::None || record.Fields.size() != k.HeaderFields) {
            result.BadRows.push_back({record.Line, record.Lines, record.QuoteLine, record.Problem, record.Fields.size()});
            if (k.Strict) {
                result.StrictStop = true;
                break;
            }
            continue;
        }
        const std::size_t row_start = result.Out.size();
        if (k.ForGrouping) result.Out.append(4, '\0');  // the length, filled in below
        if (Append_Input_Fields(result.Out, record, k)) result.Out += k.Delimiter;
        if (k.Kind == KeyKind::Address) {
            Key_Address({Field(record, k.Columns.Line1), Field(record, k.Columns.Line2), Field(record, k.Columns.City),
                         Field(record, k.Columns.State), Field(record, k.Columns.Zip)},
                        address);
            Append_Key_Hex(result.Out, address.Key.data(), address.Key.size());
            result.Out += k.Delimiter;
            Append_Csv_Field(result.Out, address.ZipPart, k.Delimiter);
            result.Out += k.Delimiter;
            Append_Csv_Field(result.Out, address.StreetPart, k.Delimiter);
            result.Out += k.Delimiter;
            Append_Number(result.Out, address.HouseNumber);
            result.Out += k.Delimiter;
            Append_Number(result.Out, address.AptSum);
            if (k.ForGrouping) result.Keys.append(reinterpret_cast<const char*>(address.Key.data()), address.Key.size());
        } else {
            Key_Name(Field(record, k.Columns.Name), name);
            Append_Key_Hex(result.Out, name.Key.data(), name.Key.size());
            if (k.ForGrouping) result.Keys.append(reinterpret_cast<const char*>(name.Key.data()), name.Key.size());
        }
        if (k.ForGrouping) {
            const std::size_t length = result.Out.size() - row_start - 4;
            for (int b = 0; b < 4; ++b) result.Out[row_start + static_cast<std::size_t>(b)] = static_cast<char>((length >> (8 * b)) & 0xFF);
        } else {
            result.Out += '\n';
        }
        ++result.Rows;
    }
    result.Lines = reader.Line();
}
