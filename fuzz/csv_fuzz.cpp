// Any bytes into the CSV reader, the scanner of record ends and the chunk
// reader, with any delimiter: each agrees with the plain reader of
// csv_reference.h (however the data arrives, in chunks of a few bytes and
// under a limit that leaves records out); cutting the data where
// Complete_Records_End says never changes the records read; and the records
// read, written out again, read back the same.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/matchkey/chunk_reader_reference.h"
#include "apps/matchkey/csv.h"
#include "apps/matchkey/csv_reference.h"
#include "apps/matchkey/csv_reference_check.h"

namespace {

struct Read {
    std::vector<std::vector<std::string>> records;
    std::vector<CsvProblem> problems;
    bool operator==(const Read&) const = default;
};

void Read_All(std::string_view data, char delimiter, Read& read, bool blank_lines = false) {
    CsvRecordReader reader(data, delimiter, 1, blank_lines);
    CsvRecord record;
    std::size_t records = 0;
    while (reader.Next(record)) {
        read.records.emplace_back(record.Fields.begin(), record.Fields.end());
        read.problems.push_back(record.Problem);
        if (++records > data.size() + 1) std::abort();  // every record takes some of the data
    }
}

void Agree(const std::string& differs) {
    if (differs.empty()) return;
    std::fprintf(stderr, "%s\n", differs.c_str());
    std::abort();
}

// The delimiters the tool takes (any byte but a quote, a line end, a digit,
// a letter a-f or A-F, and "-"), a few picked by the first byte.
constexpr char Delimiters[] = {',', '\t', ';', '|', ' ', 'x', '\x01', '\xFF'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char delimiter = Delimiters[data[0] % sizeof Delimiters];
    const std::string_view d(reinterpret_cast<const char*>(data + 1), size - 1);

    // The fast readers and the plain one.
    Agree(csv_reference::Reader_Differs(d, delimiter, false));
    Agree(csv_reference::Reader_Differs(d, delimiter, true, 5));
    Agree(csv_reference::Line_Ends_Differ(d));
    std::vector<std::size_t> sizes;  // the data arriving in pieces of 1 to 128 bytes
    for (std::size_t at = 0, k = 0; at < d.size(); ++k) {
        at += 1 + static_cast<unsigned char>(d[k % d.size()]) % 128;
        sizes.push_back(std::min(at, d.size()));
    }
    sizes.push_back(d.size());
    Agree(csv_reference::Ends_Differ(d, delimiter, sizes));
    Agree(csv_reference::Ends_Differ(d, delimiter, {d.size()}));
    Agree(csv_reference::Chunk_Reader_Differs(d, delimiter, 1 + data[0] % 23, 1 + data[0] / 8));
    Agree(csv_reference::Chunk_Reader_Differs(d, delimiter, d.size() + 1, 1 + data[0] / 8));

    // Cut where Complete_Records_End says, the data reads as it does whole.
    Read whole, cut;
    Read_All(d, delimiter, whole);
    const std::size_t end = Complete_Records_End(d, delimiter);
    if (end > d.size()) std::abort();
    Read_All(d.substr(0, end), delimiter, cut);
    Read_All(d.substr(end), delimiter, cut);
    if (!(cut == whole)) std::abort();

    // The records read whole, each written out with Append_Csv_Field, read
    // back the same (a record of one empty field as a blank line).
    Read good, again;
    std::string out;
    for (std::size_t k = 0; k < whole.records.size(); ++k) {
        if (whole.problems[k] != CsvProblem::None) continue;
        good.records.push_back(whole.records[k]);
        good.problems.push_back(CsvProblem::None);
        for (std::size_t f = 0; f < whole.records[k].size(); ++f) {
            if (f > 0) out += delimiter;
            Append_Csv_Field(out, whole.records[k][f], delimiter);
        }
        out += '\n';
    }
    Read_All(out, delimiter, again, true);
    if (!(again == good)) std::abort();
    return 0;
}
