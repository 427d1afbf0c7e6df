// Any bytes into the CSV reader and the chunk reader, with any delimiter:
// reading ends; cutting the data where Complete_Records_End says never
// changes the records read; and the chunks the chunk reader cuts, read one
// after another, give the records of the whole.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/matchkey/chunk_reader.h"
#include "apps/matchkey/csv.h"
#include "common/write_all.h"

using namespace matchkey;

namespace {

struct Read {
    std::vector<std::vector<std::string>> records;
    std::vector<CsvProblem> problems;
    bool operator==(const Read&) const = default;
};

void Read_All(std::string_view data, char delimiter, Read& read) {
    CsvRecordReader reader(data, delimiter);
    CsvRecord record;
    std::size_t records = 0;
    while (reader.Next(record)) {
        read.records.emplace_back(record.Fields.begin(), record.Fields.end());
        read.problems.push_back(record.Problem);
        if (++records > data.size() + 1) std::abort();  // every record takes some of the data
    }
}

// The delimiters the tool takes (any byte but a quote, a line end, a digit,
// a letter a-f or A-F, and "-"), a few picked by the first byte.
constexpr char Delimiters[] = {',', '\t', ';', '|', ' ', 'x', '\x01', '\xFF'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char delimiter = Delimiters[data[0] % sizeof Delimiters];
    const std::string_view d(reinterpret_cast<const char*>(data + 1), size - 1);
    Read whole, cut;
    Read_All(d, delimiter, whole);
    const std::size_t end = Complete_Records_End(d, delimiter);
    if (end > d.size()) std::abort();
    Read_All(d.substr(0, end), delimiter, cut);
    Read_All(d.substr(end), delimiter, cut);
    if (!(cut == whole)) std::abort();

    // The chunk reader, in chunks of a few bytes, without a record too long.
    const int fd = ::memfd_create("csv-fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (Write_All(fd, d.data(), d.size()) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) std::abort();
    ChunkReader reader(fd, delimiter, d.size() + 1, 1 + data[0] / 8);
    Read chunked;
    InputChunk chunk;
    while (reader.Next(chunk)) {
        if (chunk.LeftOut) std::abort();
        Read_All(chunk.Text, delimiter, chunked);
    }
    ::close(fd);
    if (!(chunked == whole)) std::abort();
    return 0;
}
