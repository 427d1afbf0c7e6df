/*
 * Checks CSV reading and writing in three ways: against written-out tables, by reading back what
 * Append_Csv_Field wrote, and by comparing the fast readers with a plain reference reader. The
 * table tests go through Parse, which drains a CsvRecordReader into a Parsed, while tests that
 * look at Text, Plain, Blank or Lines drive the reader themselves. The grammar tests at the end go
 * through Readers_Differ, which reports agreement as an empty string. Those show only that the
 * readers agree, so the expected fields, line numbers and problems rest on the earlier tests.
 */
#include "apps/matchkey/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "apps/matchkey/csv_reference_check.h"

namespace {

// What one pass of the reader gave, in vectors that run side by side: index i of each is about the
// same record.
struct Parsed {
    std::vector<std::vector<std::string>> records;
    std::vector<long> lines;
    std::vector<CsvProblem> problems;
};

// Reads data to its end with line numbers counted from 1 and blank lines passed over. The fields
// are copied into strings at once because the next call of Next fills the same CsvRecord again.
Parsed Parse(std::string_view data, char delimiter = ',') {
    Parsed p;
    CsvRecordReader reader(data, delimiter);
    CsvRecord record;
    while (reader.Next(record)) {
        p.records.emplace_back(record.Fields.begin(), record.Fields.end());
        p.lines.push_back(record.Line);
        p.problems.push_back(record.Problem);
    }
    return p;
}

using Records = std::vector<std::vector<std::string>>;

TEST(CsvReader, Table) {
    const struct {
        const char* name;
        std::string data;
        Records records;
        std::vector<long> lines;
    } cases[] = {
        {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"CRLF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"empty fields", ",\n,,x\n", {{"", ""}, {"", "", "x"}}, {1, 2}},
        {"quoted comma", "\"a,b\",c\n", {{"a,b", "c"}}, {1}},
        {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}, {1}},
        {"line break inside quotes", "\"1\n2\",x\ny,z\n", {{"1\n2", "x"}, {"y", "z"}}, {1, 3}},
        {"CRLF inside quotes", "\"1\r\n2\"\r\n", {{"1\r\n2"}}, {1}},
        {"quote inside an unquoted field", "5\" pipe,x\n", {{"5\" pipe", "x"}}, {1}},
        {"lone CR ends a line", "a\rb,c\r", {{"a"}, {"b", "c"}}, {1, 2}},
        {"CR ends a quoted field's line", "\"a\"\rb\r\n", {{"a"}, {"b"}}, {1, 2}},
        {"CR inside quotes counts as a line", "\"a\rb\",x\ry\n", {{"a\rb", "x"}, {"y"}}, {1, 3}},
        {"empty lines of every kind", "a\r\r\n\n\rb\n", {{"a"}, {"b"}}, {1, 5}},
        {"empty lines passed over", "a\n\n\r\nb\n", {{"a"}, {"b"}}, {1, 4}},
        {"quoted empty field", "\"\",x\n", {{"", "x"}}, {1}},
        {"header only", "h1,h2\n", {{"h1", "h2"}}, {1}},
        {"nothing", "", {}, {}},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.data);
        EXPECT_EQ(p.records, c.records) << c.name;
        EXPECT_EQ(p.lines, c.lines) << c.name;
        // No case here may report a problem, not even the quote in the middle of an unquoted
        // field, which is plain text.
        for (CsvProblem problem : p.problems) EXPECT_EQ(problem, CsvProblem::None) << c.name;
    }
}

TEST(CsvReader, BadRecords) {
    Parsed p = Parse("a,b\n\"unterminated,x\ny,z\n");
    // An ASSERT rather than an EXPECT, since the lines below index the second record.
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.problems[1], CsvProblem::UnterminatedQuote);
    EXPECT_EQ(p.lines[1], 2);

    p = Parse("\"a\"b,c\nd,e\n");
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.problems[0], CsvProblem::TextAfterQuote);
    EXPECT_EQ(p.problems[1], CsvProblem::None);
    EXPECT_EQ(p.records[1], (std::vector<std::string>{"d", "e"}));
    EXPECT_EQ(p.lines[1], 2);
}

// Cutting a buffer at Complete_Records_End and reading the two parts gives
// the same records as reading it whole, wherever it is cut.
TEST(CsvReader, CutsNeverSplitARecord) {
    // Mixes what could mislead a search for record ends: a line break and doubled quotes inside
    // quotes, text after a closing quote, a lone CR, a quote within plain text, an empty line and
    // a quote left open at the end.
    const std::string data = "a,\"b\n,\"\"c\"\"\"\r\n\"q\"x,y\n\"r\"\r,s\n5\" z,w\n\n\"e\",f\nlast,\"open\n";
    const Parsed whole = Parse(data);
    for (std::size_t size = 0; size <= data.size(); ++size) {
        // The function sees the first size bytes and nothing of what follows, as when a file
        // arrives in pieces. It may answer with less than size, down to 0, and the second part
        // then starts from there.
        const std::size_t cut = Complete_Records_End(std::string_view(data).substr(0, size));
        ASSERT_LE(cut, size);
        Parsed first = Parse(std::string_view(data).substr(0, cut));
        const Parsed second = Parse(std::string_view(data).substr(cut));
        // Records and problems are joined and compared, but not line numbers: the second Parse
        // counts from 1 again.
        first.records.insert(first.records.end(), second.records.begin(), second.records.end());
        first.problems.insert(first.problems.end(), second.problems.begin(), second.problems.end());
        EXPECT_EQ(first.records, whole.records) << "cut at " << cut << " of " << size;
        EXPECT_EQ(first.problems, whole.problems) << "cut at " << cut << " of " << size;
    }
}

// Covers both directions: a delimiter, a quote or a line break brings quotes, while an empty field
// and spaces at the ends are written as they are.
TEST(CsvWriter, QuotesOnlyWhatNeedsIt) {
    const struct {
        const char* field;
        const char* written;
    } cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
        {" spaced ", " spaced "},
    };
    for (const auto& c : cases) {
        std::string out;
        Append_Csv_Field(out, c.field);
        EXPECT_EQ(out, c.written);
    }
}

}  // namespace

namespace {

// Fields of every length up to 17, so that delimiters and line ends fall on
// every place of the words the reader looks at together; fields of one byte
// put several delimiters in one word. A plain record or a quoted one
// follows.
TEST(CsvRecordReader, FieldsEndingAnywhereInAWord) {
    for (const char delimiter : {',', ';', '\t'}) {
        for (const std::string next : {"x,y", "\"x\",y"}) {
            std::string later = next;
            // The delimiter changes in the following record too, so x and y are its two fields in
            // every round.
            std::replace(later.begin(), later.end(), ',', delimiter);
            for (std::size_t first = 0; first <= 17; ++first) {
                for (std::size_t rest = 0; rest <= 3; ++rest) {
                    // With first 7 and rest 1 the line is aaaaaaa,b,c,dddddddd: delimiters at
                    // offsets 7, 9 and 11, and the line end at 20. The constant c keeps the line
                    // from being empty even when first and rest are 0 (",,c,"), as an empty line
                    // would be passed over.
                    const std::vector<std::string> fields = {std::string(first, 'a'), std::string(rest, 'b'), "c",
                                                             std::string(first + rest, 'd')};
                    std::string line = fields[0];
                    for (std::size_t f = 1; f < fields.size(); ++f) line += delimiter + fields[f];
                    const std::string data = line + "\n" + later + "\n";
                    CsvRecordReader reader(data, delimiter, 1);
                    CsvRecord record;
                    ASSERT_TRUE(reader.Next(record));
                    EXPECT_EQ(std::vector<std::string>(record.Fields.begin(), record.Fields.end()), fields)
                        << "first " << first << " rest " << rest << " next " << later;
                    // Text is the record as it stands in the data, delimiters included and the
                    // line end left out.
                    EXPECT_EQ(record.Text, line);
                    EXPECT_TRUE(record.Plain);
                    ASSERT_TRUE(reader.Next(record));
                    EXPECT_EQ(std::vector<std::string>(record.Fields.begin(), record.Fields.end()),
                              (std::vector<std::string>{"x", "y"}));
                    EXPECT_EQ(record.Line, 2);
                    EXPECT_FALSE(reader.Next(record));
                }
            }
        }
    }
}

// With blank_lines, each line with nothing on it (whatever ends it, after
// a plain or a quoted record) is a record of one empty field, where it is.
TEST(CsvRecordReader, BlankLinesAsRecords) {
    const struct {
        const char* name;
        std::string data;
        std::vector<long> blank_lines, lines;
    } cases[] = {
        {"line ends of every kind", "a\n\r\n\rb\n\n", {2, 3, 5}, {1, 2, 3, 4, 5}},
        {"after a quoted record and at the start", "\n\"q\"\n\nx", {1, 3}, {1, 2, 3, 4}},
        {"after a record over two lines", "\"1\n2\"\r\n\r\n", {3}, {1, 3}},
        {"none", "a\nb", {}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsvRecordReader reader(c.data, ',', 1, true);
        CsvRecord record;
        std::vector<long> blank_lines, lines;
        while (reader.Next(record)) {
            lines.push_back(record.Line);
            if (!record.Blank) continue;
            blank_lines.push_back(record.Line);
            EXPECT_EQ(std::vector<std::string>(record.Fields.begin(), record.Fields.end()),
                      std::vector<std::string>{""});
            EXPECT_TRUE(record.Text.empty());
            // Blank lines in a row are not gathered into one record: each stands for one line.
            EXPECT_EQ(record.Lines, 1);
        }
        EXPECT_EQ(blank_lines, c.blank_lines);
        EXPECT_EQ(lines, c.lines);
    }
}

// Records of many lengths, plain and quoted, written with Append_Csv_Field
// and read back: fields and records end at every place of the 64-byte
// blocks the reader looks at, and the data ends at every place of a block,
// with and without a final line end.
TEST(CsvRecordReader, RecordsReadBackWhereverTheBlocksEnd) {
    // A fixed seed makes every run draw the same data, so a failure can be repeated. The
    // arithmetic wraps at 32 bits, and the low 8 bits are dropped because in such a generator they
    // repeat after few steps. below must not be 0, which is why the draw of a position in a field
    // comes after the test for an empty one.
    std::uint32_t seed = 18;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (const char delimiter : {',', '\t', ' '}) {
        for (const bool with_quotes : {false, true}) {
            // 70 sizes in a row, 320 to 389, are more than the 64 places of a block, so the data
            // ends at each of them at least once.
            for (std::size_t extra = 0; extra < 70; ++extra) {
                std::vector<std::vector<std::string>> records;
                std::string data;
                const std::size_t size = 320 + extra;  // 320 and 384 are block ends
                for (;;) {
                    std::vector<std::string> fields(1 + next(6));
                    for (std::string& f : fields) {
                        // About one field in four may be up to 69 bytes, longer than a block; the
                        // others have 0 to 8, so that several ends fall in one block.
                        f.assign(next(4) == 0 ? next(70) : next(9), 'a');
                        for (char& c : f) c = static_cast<char>('a' + next(26));
                        if (with_quotes && !f.empty() && next(8) == 0) {
                            // Picks a quote, a comma or a line break and overwrites one letter
                            // with it, so the field keeps its length.
                            f[next(static_cast<std::uint32_t>(f.size()))] = "\",\n"[next(3)];  // to be quoted
                        }
                    }
                    if (fields.size() == 1 && fields[0].empty()) fields[0] = "x";  // an empty line is passed over
                    std::string line;
                    for (std::size_t k = 0; k < fields.size(); ++k) {
                        if (k > 0) line += delimiter;
                        Append_Csv_Field(line, fields[k], delimiter);
                    }
                    // Leaves room for this line, its line end and at least two bytes more, so that
                    // the closing record of z is never empty. With size 320 and 300 bytes so far,
                    // a line of 17 still goes in and leaves 2 bytes; one of 18 is dropped and ends
                    // the loop before it reaches records.
                    if (data.size() + line.size() + 3 > size) break;
                    data += line + '\n';
                    records.push_back(fields);
                }
                records.push_back({std::string(size - data.size(), 'z')});  // the data ends at size
                data += records.back()[0];
                for (const bool final_line_end : {false, true}) {
                    const std::string text = data + (final_line_end ? "\n" : "");
                    CsvRecordReader reader(text, delimiter, 1);
                    CsvRecord record;
                    std::size_t read = 0;
                    while (reader.Next(record)) {
                        // Stops before records is indexed past its end if the reader gives too
                        // many; the count after the loop catches too few.
                        ASSERT_LT(read, records.size());
                        EXPECT_EQ(std::vector<std::string>(record.Fields.begin(), record.Fields.end()), records[read])
                            << "record " << read << ", delimiter " << int{delimiter} << ", extra " << extra;
                        EXPECT_EQ(record.Problem, CsvProblem::None);
                        ++read;
                    }
                    EXPECT_EQ(read, records.size()) << "extra " << extra;
                }
            }
        }
    }
}

}  // namespace

namespace {

// Every place the data could be cut in two calls of Scan, and a byte at a time.
std::vector<std::vector<std::size_t>> Scan_Splits(std::size_t size) {
    // Each list holds how much of the data has arrived by each call, not the size of each piece,
    // and ends with the full size. For size 2 the lists are {2}, {0,2}, {1,2}, {2,2} and {0,1,2}:
    // size + 3 lists, so the work grows steeply with longer data.
    std::vector<std::vector<std::size_t>> splits{{size}};
    std::vector<std::size_t> bytes;
    for (std::size_t k = 0; k <= size; ++k) {
        splits.push_back({k, size});
        bytes.push_back(k);
    }
    splits.push_back(bytes);
    return splits;
}

// The fast readers and the plain one agree on data: every record read, and
// every record end found however the data arrives.
std::string Readers_Differ(std::string_view data, char delimiter, bool every_split) {
    for (const bool blank_lines : {false, true}) {
        std::string differs = csv_reference::Reader_Differs(data, delimiter, blank_lines, 7);
        if (!differs.empty()) return differs;
    }
    // Without every_split two ways remain: all the data at once, and all of it after a first call
    // that had none.
    const auto splits =
        every_split ? Scan_Splits(data.size()) : std::vector<std::vector<std::size_t>>{{data.size()}, {0, data.size()}};
    for (const auto& sizes : splits) {
        std::string differs = csv_reference::Ends_Differ(data, delimiter, sizes);
        if (!differs.empty()) return differs;
    }
    return csv_reference::Line_Ends_Differ(data);
}

// The cases where the grammar has something to decide.
TEST(CsvGrammar, FastReadersAgreeWithThePlainOne) {
    // Runs of quotes are here because one more changes the meaning: four are a quoted field
    // holding one quote, while three open a field, put a quote in it and never close it.
    const char* const cases[] = {
        "",
        "a",
        "a,b\n1,2\n",
        "a,b\n1,2",
        "a,b\r\n1,2\r\n",
        "a\rb,c\r",
        "a\r\rb\n\r\n\n",
        "\n\n\r\r\n",
        "\"a,b\",c\n",
        "\"say \"\"hi\"\"\",x\n",
        "\"\"\"\"",
        "\"\"",
        "\"",
        "\"\"\"",
        "\"1\n2\",x\ny\n",
        "\"1\r\n2\"\r\n",
        "\"1\r2\"\rz",
        "\"a\"\rb\r\n",
        "\"a\"\r",
        "\"a\"\n",
        "5\" pipe,x\n",
        "a,\"b\"\"\nc\"\n",
        "\"a\"b,c\nd,e\n",
        "\"a\"b\"c\n\"d\n",
        "\"a\" ,b\n",
        "x,\"open\ny,z\n",
        "x,\"open\r",
        "x,\"open\r\n",
        ",\"\",\n",
        "a\"\"b,\"c\n",
        "\"a\r\"\"\nb\",c",
        "\r\"a\"",
        "\r\n\"a\n\"\r\n",
    };
    for (const char delimiter : {',', '\t'}) {
        for (const char* c : cases) {
            std::string data = c;
            // Commas inside quotes are replaced as well, so a quoted field still holds the
            // delimiter in the tab round.
            if (delimiter != ',') std::replace(data.begin(), data.end(), ',', delimiter);
            EXPECT_EQ(Readers_Differ(data, delimiter, true), "");
        }
    }
}

TEST(CsvGrammar, EveryShortString) {
    // The callback returns true for agreement, and the strings that fail are counted. ADD_FAILURE
    // is there to show the difference itself, which the count would not tell.
    const std::size_t failures = csv_reference::Every_Short_String([](const std::string& data) {
        const std::string differs = Readers_Differ(data, ',', true);
        if (!differs.empty()) ADD_FAILURE() << differs;
        return differs.empty();
    });
    EXPECT_EQ(failures, 0u);
}

// Longer data, so that records, quotes and line ends fall on every place of
// the 64-byte blocks the fast reader looks at.
TEST(CsvGrammar, LongerRandomData) {
    // Data and delimiter are drawn from one sequence, so adding or moving a draw changes all the
    // rounds after it.
    csv_reference::RandomData random(36);
    for (int round = 0; round < 3000; ++round) {
        const std::string data = random.Data(random.Below(300));
        const char delimiter = random.Below(4) == 0 ? ';' : ',';
        // Every split is tried in one round of ten, to keep the time down. ASSERT ends the test at
        // the first difference, unlike the tables above, which go on to their other cases.
        ASSERT_EQ(Readers_Differ(data, delimiter, round % 10 == 0), "");
    }
}

}  // namespace
