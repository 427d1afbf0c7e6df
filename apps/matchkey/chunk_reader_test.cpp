#include "apps/matchkey/chunk_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "apps/matchkey/chunk_reader_reference.h"

namespace {

// Every chunk the reader gives for input, fed through a pipe.
std::vector<InputChunk> Chunks(const std::string& input, std::size_t max_record, std::size_t chunk_bytes) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // The writing needs its own thread: a pipe holds a limited amount, so writing a long input
    // before reading any of it would block for good. Closing the write end is what lets the reader
    // see the end of the input.
    std::thread writer([&] {
        EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ::close(fds[1]);
    });
    std::vector<InputChunk> chunks;
    ChunkReader reader(fds[0], ',', max_record, chunk_bytes);
    // The same chunk is passed to every call and its storage reused, so push_back has to keep a
    // copy.
    InputChunk chunk;
    while (reader.Next(chunk)) chunks.push_back(chunk);
    // The thread uses fds and input by reference, so it must end before they go out of scope.
    writer.join();
    ::close(fds[0]);
    return chunks;
}

struct Record {
    std::vector<std::string> fields;
    long line;
    CsvProblem problem;
    // Compares fields, line and problem together, so a record with the right text on the wrong
    // line still fails.
    bool operator==(const Record&) const = default;
    // GoogleTest finds this by argument-dependent lookup and uses it to print records when a
    // comparison fails.
    friend void PrintTo(const Record& r, std::ostream* os) {
        *os << "{line " << r.line << ", problem " << static_cast<int>(r.problem) << ":";
        for (const auto& f : r.fields) *os << " [" << f << "]";
        *os << "}";
    }
};

// The records of chunks read one by one, with their input lines; a left-out
// record shows as a record "LEFT OUT lines/quote line".
std::vector<Record> Records_Of(const std::vector<InputChunk>& chunks) {
    std::vector<Record> records;
    long line = 1;
    for (const InputChunk& chunk : chunks) {
        CsvRecordReader reader(chunk.Text, ',', line);
        CsvRecord record;
        while (reader.Next(record)) {
            records.push_back({{record.Fields.begin(), record.Fields.end()}, record.Line, record.Problem});
        }
        // The reader's line after its last record is where the left-out record starts, or the next
        // chunk if there is none.
        line = reader.Line();
        if (chunk.LeftOut) {
            records.push_back(
                {{"LEFT OUT " + std::to_string(chunk.LeftOut->Lines) + "/" + std::to_string(chunk.LeftOut->QuoteLine)},
                 line,
                 CsvProblem::None});
            line += chunk.LeftOut->Lines;
        }
    }
    return records;
}

// Size 1 splits every CRLF and every doubled quote between two reads; the largest takes each of
// the short inputs below in one.
const std::size_t ChunkSizes[] = {1, 2, 3, 7, 64, 1 << 16};

// Chunks hold whole records: read chunk by chunk, the input gives the
// records and lines it gives read whole, however small the chunks.
TEST(ChunkReader, ChunksEndAtRecordEnds) {
    const std::string inputs[] = {
        "a,b\n1,2\n",
        "a,\"b\n,\"\"c\"\"\"\r\n\"q\"x,y\n\"r\"\r,s\n5\" z,w\n\n\"e\",f\nlast,\"open\n",
        "h\rone\rtwo\r\rthree",
        "h\r\n\"x\r\ny\"\r\n\r\nz\r\n",
        "\"a\"\"\",b\n\"\"\"\",\"\"\n",
    };
    for (const std::string& input : inputs) {
        // The expected records come from parsing the input as one chunk, so this test compares the
        // two ways of reading and does not spell out the records.
        const std::vector<Record> whole = Records_Of({InputChunk{input, std::nullopt, input.size()}});
        for (std::size_t size : ChunkSizes) {
            // The limit of 1000 is longer than any of these inputs, so nothing is left out.
            const auto chunks = Chunks(input, 1000, size);
            EXPECT_EQ(Records_Of(chunks), whole) << "chunks of " << size << " for " << input;
            std::size_t bytes = 0;
            for (const InputChunk& chunk : chunks) bytes += chunk.InputBytes;
            EXPECT_EQ(bytes, input.size());
        }
    }
}

// A record over the limit is left out with the lines it covers, and reading
// goes on after the first line end past the limit, the same whatever the
// chunks.
TEST(ChunkReader, RecordsOverTheLimitAreLeftOut) {
    using R = std::vector<Record>;
    const struct {
        const char* name;
        std::string input;
        std::size_t max_record;
        R records;
    } cases[] = {
        {"stray quote", "a\n\"open\nb\nc\n", 4,
         R{{{"a"}, 1, CsvProblem::None},
           {{"LEFT OUT 1/0"}, 2, CsvProblem::None},
           {{"b"}, 3, CsvProblem::None},
           {{"c"}, 4, CsvProblem::None}}},
        {"stray quote over lines", "h\n\"a\nb\nc\nd\ne\n", 5,
         R{{{"h"}, 1, CsvProblem::None},
           {{"LEFT OUT 3/0"}, 2, CsvProblem::None},
           {{"d"}, 5, CsvProblem::None},
           {{"e"}, 6, CsvProblem::None}}},
        {"quote opened on the record's second line", "h\n\"x\ny\",\"b\nc\nd\ne\nf\n", 9,
         R{{{"h"}, 1, CsvProblem::None},
           {{"LEFT OUT 3/1"}, 2, CsvProblem::None},
           {{"d"}, 5, CsvProblem::None},
           {{"e"}, 6, CsvProblem::None},
           {{"f"}, 7, CsvProblem::None}}},
        {"long line without quotes", "h\nxxxxxxxxxx\nok\n", 4,
         R{{{"h"}, 1, CsvProblem::None}, {{"LEFT OUT 1/-1"}, 2, CsvProblem::None}, {{"ok"}, 3, CsvProblem::None}}},
        {"CRLF where reading goes on", "h\r\n\"aaaaaa\r\nz\r\n", 3,
         R{{{"h"}, 1, CsvProblem::None}, {{"LEFT OUT 1/0"}, 2, CsvProblem::None}, {{"z"}, 3, CsvProblem::None}}},
        {"lone CRs", "h\r\"aaaaaa\rb\rz\r", 3,
         R{{{"h"}, 1, CsvProblem::None},
           {{"LEFT OUT 1/0"}, 2, CsvProblem::None},
           {{"b"}, 3, CsvProblem::None},
           {{"z"}, 4, CsvProblem::None}}},
        {"input ends inside it", "h\n\"aaaaaaaa", 3,
         R{{{"h"}, 1, CsvProblem::None}, {{"LEFT OUT 1/0"}, 2, CsvProblem::None}}},
        {"the limit itself is kept", "h\n\"aa\"\nb\n", 4,
         R{{{"h"}, 1, CsvProblem::None}, {{"aa"}, 2, CsvProblem::None}, {{"b"}, 3, CsvProblem::None}}},
        {"a quote closed as the last byte looked at, whatever the chunks", "h\n\"aaaa\"\nb\n", 4,
         R{{{"h"}, 1, CsvProblem::None}, {{"LEFT OUT 1/-1"}, 2, CsvProblem::None}, {{"b"}, 3, CsvProblem::None}}},
        {"an open quote at the end, under the limit", "h\n\"ab\n", 100,
         R{{{"h"}, 1, CsvProblem::None}, {{"ab\n"}, 2, CsvProblem::UnterminatedQuote}}},
    };
    for (const auto& c : cases) {
        for (std::size_t size : ChunkSizes) {
            EXPECT_EQ(Records_Of(Chunks(c.input, c.max_record, size)), c.records) << c.name << ", chunks of " << size;
        }
    }
}

// One stray quote in a long input: memory stays bounded by the limit, and
// the rest of the input is read.
TEST(ChunkReader, AStrayQuoteCostsAtMostTheLimit) {
    std::string input = "name\n\"stray\n";
    for (int r = 0; r < 20000; ++r) input += "row " + std::to_string(r) + "\n";
    const auto chunks = Chunks(input, 1000, 256);
    std::size_t largest = 0;
    for (const InputChunk& chunk : chunks) largest = std::max(largest, chunk.Text.size());
    // The test allows the limit plus two reads of 256 bytes, 1512 in all, against an input of more
    // than 180,000.
    EXPECT_LE(largest, 1000u + 2 * 256);
    const auto records = Records_Of(chunks);
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[1].fields[0].rfind("LEFT OUT ", 0), 0u);
    EXPECT_EQ(records.back().fields, std::vector<std::string>{"row 19999"});
    // The header, the stray line and 20000 rows would make 20002 records if the quote swallowed no
    // row.
    EXPECT_LT(records.size(), 20002u);
    // The shortest row, "row 0" with its line end, takes 6 bytes, so 1000 bytes cover at most 166
    // rows.
    EXPECT_GT(records.size(), 20000u - 1000 / 6);
}

}  // namespace

namespace {

// Under limits that leave records out and chunks that split them, the
// chunk reader hands out what the plain reader says it should.
TEST(ChunkReader, AgreesWithThePlainReaderOnEveryShortString) {
    const std::size_t failures = csv_reference::Every_Short_String([](const std::string& data) {
        bool agree = true;
        for (const std::size_t max_record : {1, 2, 4}) {
            for (const std::size_t chunk_bytes : {1, 3, 64}) {
                const std::string differs = csv_reference::Chunk_Reader_Differs(data, ',', max_record, chunk_bytes);
                if (!differs.empty()) ADD_FAILURE() << differs;
                agree = agree && differs.empty();
            }
        }
        return agree;
    });
    EXPECT_EQ(failures, 0u);
}

// Longer data and limits, records left out and kept next to each other.
TEST(ChunkReader, AgreesWithThePlainReaderOnLongerData) {
    csv_reference::RandomData random(36);
    for (int round = 0; round < 2000; ++round) {
        const std::string data = random.Data(random.Below(200));
        const std::size_t max_record = 1 + random.Below(30), chunk_bytes = 1 + random.Below(70);
        ASSERT_EQ(csv_reference::Chunk_Reader_Differs(data, ',', max_record, chunk_bytes), "");
    }
}

}  // namespace
