// Any bytes into the CSV reader: it ends, and cutting the data where
// Complete_Records_End says never changes the records read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/matchkey/csv.h"

namespace {
std::vector<std::vector<std::string>> Read_All(std::string_view data, std::vector<CsvProblem>& problems) {
    std::vector<std::vector<std::string>> records;
    CsvReader reader{data};
    std::vector<std::string> fields;
    long line = 0;
    CsvProblem problem;
    while (Read_Record(reader, fields, line, problem)) {
        records.push_back(fields);
        problems.push_back(problem);
        if (records.size() > data.size() + 1) std::abort();  // every record consumes input
    }
    return records;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view d(reinterpret_cast<const char*>(data), size);
    std::vector<CsvProblem> whole_problems, cut_problems;
    const auto whole = Read_All(d, whole_problems);
    const std::size_t cut = Complete_Records_End(d);
    if (cut > size) std::abort();
    auto first = Read_All(d.substr(0, cut), cut_problems);
    const auto second = Read_All(d.substr(cut), cut_problems);
    first.insert(first.end(), second.begin(), second.end());
    if (first != whole || cut_problems != whole_problems) std::abort();
    std::string out;
    for (const auto& record : whole) {
        for (const auto& field : record) Append_Csv_Field(out, field);
    }
    return 0;
}
