// matchkey: match keys for whole mailing lists, as a CSV filter.
//
//   matchkey address [options] [FILE]       key every address
//   matchkey name [options] [FILE]          key every name
//   matchkey dupes address|name [options] [FILE]   group records by key
//
// Records stream through in input order; with --jobs N, chunks of the input
// are keyed on N threads and written back in their order.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "apps/matchkey/csv.h"
#include "keying/record_keys.h"

namespace {

constexpr const char* Version = "matchkey 0.1.0";
constexpr int BadInputStatus = 2;
constexpr std::size_t ChunkBytes = 1 << 18;

const char* const Usage = R"(Usage:
  matchkey address [options] [FILE]
  matchkey name [options] [FILE]
  matchkey dupes address|name [options] [FILE]

Reads CSV with a header row from FILE, or from standard input when FILE is
"-" or absent, and writes CSV to standard output: every input column as it
came, then the key columns.

  address   finds the columns line1, line2, city, state and zip by their
            header names (case does not matter; line2, city and state may be
            missing) and adds key (26 hexadecimal digits), zip_part,
            street_part, house_number and apt_sum.
  name      finds the column name and adds key (22 hexadecimal digits).
  dupes     keys as above and adds group (records with the same key share a
            group, numbered from 1 in order of first appearance) and
            group_size.

Options:
  --line1 NAME, --line2 NAME, --city NAME, --state NAME, --zip NAME
                    the header names of the address columns
  --name NAME       the header name of the name column
  --only-dupes      (dupes) keep only groups of two or more records
  --strict          stop at the first bad row instead of skipping it
  --jobs N          key on N threads (default: all cores)
  --help            show this text
  --version         show the version

Text is UTF-8; characters are keyed in code page 437, as the form programs key
them (other characters as "?"), and fields are cut to the form's capacities
(40, 40, 15, 2 and 5 characters; 255 for a name).

A row with an unterminated quote, text after a closing quote, or another
number of fields than the header is reported on standard error with its line
number and skipped. Exit status: 0 when every row was keyed; 2 when rows were
skipped, a column is missing, the input cannot be read, or the command line is
wrong.
)";

enum class Mode { Address, Name };

struct Options {
    Mode mode = Mode::Address;
    bool dupes = false;
    bool only_dupes = false;
    bool strict = false;
    unsigned jobs = 0;
    std::string file = "-";
    std::map<std::string, std::string> columns = {
        {"line1", "line1"}, {"line2", "line2"}, {"city", "city"}, {"state", "state"}, {"zip", "zip"}, {"name", "name"}};
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "matchkey: %s\n", message.c_str());
    std::exit(BadInputStatus);
}

[[noreturn]] void Usage_Error(const std::string& message) {
    Fail(message + " (matchkey --help explains the options)");
}

Options Parse_Options(int argc, char** argv) {
    Options o;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::fputs(Usage, stdout);
        std::exit(0);
    }
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        std::puts(Version);
        std::exit(0);
    }
    std::size_t i = 0;
    if (i < args.size() && args[i] == "dupes") {
        o.dupes = true;
        ++i;
    }
    if (i == args.size()) Usage_Error(o.dupes ? "dupes needs address or name" : "say address, name or dupes");
    if (args[i] == "address") {
        o.mode = Mode::Address;
    } else if (args[i] == "name") {
        o.mode = Mode::Name;
    } else {
        Usage_Error("unknown command '" + args[i] + "'");
    }
    bool have_file = false;
    for (++i; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 == args.size()) Usage_Error(a + " needs a value");
            return args[++i];
        };
        if (a.size() > 2 && a.rfind("--", 0) == 0 && o.columns.count(a.substr(2))) {
            o.columns[a.substr(2)] = value();
        } else if (a == "--only-dupes") {
            if (!o.dupes) Usage_Error("--only-dupes goes with dupes");
            o.only_dupes = true;
        } else if (a == "--strict") {
            o.strict = true;
        } else if (a == "--jobs") {
            const std::string v = value();
            char* end = nullptr;
            const unsigned long n = std::strtoul(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || n < 1 || n > 1024) Usage_Error("--jobs takes a number from 1 to 1024");
            o.jobs = static_cast<unsigned>(n);
        } else if (a.size() > 1 && a[0] == '-') {
            Usage_Error("unknown option '" + a + "'");
        } else if (have_file) {
            Usage_Error("more than one FILE");
        } else {
            o.file = a;
            have_file = true;
        }
    }
    if (o.jobs == 0) o.jobs = std::max(1u, std::thread::hardware_concurrency());
    return o;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    return s;
}

// Column numbers of the fields a record is keyed from; -1 where missing.
struct Columns {
    int line1 = -1, line2 = -1, city = -1, state = -1, zip = -1, name = -1;
};

Columns Find_Columns(const std::vector<std::string>& header, const Options& o) {
    auto find = [&](const std::string& key, bool required) {
        const std::string wanted = Lower(o.columns.at(key));
        for (std::size_t c = 0; c < header.size(); ++c) {
            if (Lower(header[c]) == wanted) return static_cast<int>(c);
        }
        if (required) {
            std::string names;
            for (const auto& h : header) names += (names.empty() ? "" : ", ") + h;
            Fail("the input has no column '" + o.columns.at(key) + "' (its columns are: " + names +
                 "); name it with --" + key);
        }
        return -1;
    };
    Columns c;
    if (o.mode == Mode::Address) {
        c.line1 = find("line1", true);
        c.zip = find("zip", true);
        c.line2 = find("line2", false);
        c.city = find("city", false);
        c.state = find("state", false);
    } else {
        c.name = find("name", true);
    }
    return c;
}

// The text of field column of a row; empty where the column is missing.
std::string_view Field(const std::vector<std::string>& fields, int column) {
    return column < 0 ? std::string_view() : std::string_view(fields[static_cast<std::size_t>(column)]);
}

// What one chunk of input gives.
struct ChunkResult {
    std::string out;                      // the keyed rows, in order
    long lines = 0;                       // line ends in the chunk
    std::vector<std::pair<long, std::string>> errors;  // bad rows: line within the chunk, message
    std::size_t bad = 0;
    std::size_t out_before_first_bad = std::string::npos;  // for --strict
    std::vector<std::string> keys;        // dupes: the key of each row
    std::vector<std::size_t> row_ends;    // dupes: where each row ends in out
};

// Keys the records of one chunk. Module state of the keys is per thread.
ChunkResult Key_Chunk(const std::string& chunk, std::string out, std::size_t header_fields, const Columns& columns,
                      const Options& o) {
    ChunkResult result;
    result.out = std::move(out);
    result.out.clear();
    result.out.reserve(chunk.size() * 5 / 2);  // a keyed row is a little over twice its input
    result.lines = static_cast<long>(std::count(chunk.begin(), chunk.end(), '\n'));
    CsvReader reader{chunk, 0, 0};
    std::vector<std::string> fields;
    long line = 0;
    CsvProblem problem = CsvProblem::None;
    AddressKeyResult address;
    NameKeyResult name;
    while (Read_Record(reader, fields, line, problem)) {
        std::string error;
        if (problem == CsvProblem::UnterminatedQuote) {
            error = "a quote is not closed";
        } else if (problem == CsvProblem::TextAfterQuote) {
            error = "text follows a closing quote";
        } else if (fields.size() != header_fields) {
            error = "has " + std::to_string(fields.size()) + " fields, the header has " + std::to_string(header_fields);
        }
        if (!error.empty()) {
            if (result.bad++ == 0) result.out_before_first_bad = result.out.size();
            result.errors.emplace_back(line, error + "; row skipped");
            if (o.strict) break;
            continue;
        }
        for (std::size_t c = 0; c < fields.size(); ++c) {
            if (c > 0) result.out += ',';
            Append_Csv_Field(result.out, fields[c]);
        }
        result.out += ',';
        std::string key;
        if (o.mode == Mode::Address) {
            Key_Address({Field(fields, columns.line1), Field(fields, columns.line2), Field(fields, columns.city),
                         Field(fields, columns.state), Field(fields, columns.zip)},
                        address);
            key.assign(address.Key.begin(), address.Key.end());
            Append_Key_Hex(result.out, address.Key.data(), address.Key.size());
            result.out += ',';
            Append_Csv_Field(result.out, address.ZipPart);
            result.out += ',';
            Append_Csv_Field(result.out, address.StreetPart);
            result.out += ',';
            result.out += std::to_string(address.HouseNumber);
            result.out += ',';
            result.out += std::to_string(address.AptSum);
        } else {
            Key_Name(Field(fields, columns.name), name);
            key.assign(name.Key.begin(), name.Key.end());
            Append_Key_Hex(result.out, name.Key.data(), name.Key.size());
        }
        if (o.dupes) {
            result.keys.push_back(std::move(key));
            result.row_ends.push_back(result.out.size());
        } else {
            result.out += '\n';
        }
    }
    return result;
}

// Reads the input in chunks that end at record boundaries.
class ChunkSource {
  public:
    explicit ChunkSource(FILE* in) : in_(in) {}

    // The next chunk into chunk, whose storage is reused; false at the end.
    bool Next(std::string& chunk) {
        chunk.assign(pending_);
        pending_.clear();
        for (;;) {
            if (eof_) return !chunk.empty();
            Read_Into(chunk);
            if (eof_) return !chunk.empty();
            // Cut after the last complete record; what follows starts the next chunk.
            const std::size_t cut = Complete_Records_End(chunk);
            if (cut > 0 && chunk.size() >= ChunkBytes) {
                pending_.assign(chunk, cut, std::string::npos);
                chunk.resize(cut);
                return true;
            }
        }
    }

  private:
    void Read_Into(std::string& chunk) {
        const std::size_t old = chunk.size();
        chunk.resize(old + ChunkBytes);
        const std::size_t n = std::fread(chunk.data() + old, 1, ChunkBytes, in_);
        chunk.resize(old + n);
        if (n == 0) {
            if (std::ferror(in_)) Fail(std::string("cannot read the input: ") + std::strerror(errno));
            eof_ = true;
        }
    }

    FILE* in_;
    std::string pending_;
    bool eof_ = false;
};

void Write(const std::string& text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        Fail(std::string("cannot write the output: ") + std::strerror(errno));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse_Options(argc, argv);
    FILE* in = stdin;
    if (o.file != "-") {
        in = std::fopen(o.file.c_str(), "rb");
        if (in == nullptr) Fail("cannot open " + o.file + ": " + std::strerror(errno));
    }
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

    ChunkSource source(in);
    std::string chunk;
    if (!source.Next(chunk)) Fail("the input is empty: a header row is needed");
    // The header: the first record, after an optional byte order mark.
    const std::size_t start = chunk.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    CsvReader header_reader{std::string_view(chunk).substr(start), 0, 1};
    std::vector<std::string> header;
    long header_line = 0;
    CsvProblem problem = CsvProblem::None;
    if (!Read_Record(header_reader, header, header_line, problem)) Fail("the input is empty: a header row is needed");
    if (problem != CsvProblem::None) Fail("the header row is not valid CSV");
    const Columns columns = Find_Columns(header, o);

    std::string head;
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (c > 0) head += ',';
        Append_Csv_Field(head, header[c]);
    }
    head += o.mode == Mode::Address ? ",key,zip_part,street_part,house_number,apt_sum" : ",key";
    head += o.dupes ? ",group,group_size\n" : "\n";
    Write(head);

    // The writer takes the chunks' results in input order while the reader
    // goes on reading and the workers key.
    std::size_t bad = 0;
    std::atomic<bool> stopped{false};
    long line_base = header_reader.Line;  // the input line a chunk's first line is
    std::vector<std::string> rows;        // dupes: every row and key, grouped at the end
    std::vector<std::string> keys;
    // Takes one chunk's result; out is its output, kept for reuse.
    auto take = [&](const ChunkResult& r, std::string& out) {
        if (stopped) return;
        for (const auto& [line, message] : r.errors) {
            std::fprintf(stderr, "matchkey: line %ld: %s\n", line_base + line, message.c_str());
        }
        line_base += r.lines;
        bad += r.bad;
        if (o.strict && r.bad > 0) {
            out.resize(r.out_before_first_bad);
            stopped = true;
        }
        if (!o.dupes) {
            Write(out);
            return;
        }
        std::size_t begin = 0;
        for (std::size_t k = 0; k < r.keys.size() && r.row_ends[k] <= out.size(); ++k) {
            rows.emplace_back(out, begin, r.row_ends[k] - begin);
            keys.push_back(r.keys[k]);
            begin = r.row_ends[k];
        }
    };

    // Workers take chunks from tasks; the writer takes their results from
    // results in input order. At most jobs chunks are in flight.
    struct Task {
        std::string text;
        std::promise<ChunkResult> result;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> tasks;
    std::deque<std::future<ChunkResult>> results;
    // Chunk and output buffers go round again, so that their memory is
    // touched once rather than for every chunk.
    std::vector<std::string> spare_chunks;
    std::vector<std::string> spare_outputs;
    std::size_t in_flight = 0;
    bool input_done = false;
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < o.jobs; ++w) {
        workers.emplace_back([&] {
            pthread_setname_np(pthread_self(), "worker");
            for (;;) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !tasks.empty() || input_done; });
                if (tasks.empty()) return;
                Task task = std::move(tasks.front());
                tasks.pop_front();
                std::string out;
                if (!spare_outputs.empty()) {
                    out = std::move(spare_outputs.back());
                    spare_outputs.pop_back();
                }
                lock.unlock();
                ChunkResult result = Key_Chunk(task.text, std::move(out), header.size(), columns, o);
                lock.lock();
                spare_chunks.push_back(std::move(task.text));
                lock.unlock();
                task.result.set_value(std::move(result));
            }
        });
    }
    std::thread writer([&] {
        pthread_setname_np(pthread_self(), "writer");
        for (;;) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !results.empty() || input_done; });
            if (results.empty()) return;
            std::future<ChunkResult> next = std::move(results.front());
            results.pop_front();
            lock.unlock();
            ChunkResult result = next.get();
            std::string out = std::move(result.out);
            take(result, out);
            lock.lock();
            spare_outputs.push_back(std::move(out));
            --in_flight;
            changed.notify_all();
        }
    });
    auto launch = [&](std::string text) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return in_flight < o.jobs; });
        ++in_flight;
        Task task{std::move(text), {}};
        results.push_back(task.result.get_future());
        tasks.push_back(std::move(task));
        changed.notify_all();
    };
    launch(chunk.substr(start + header_reader.Pos));
    for (;;) {
        std::string next;
        {
            std::lock_guard lock(mutex);
            if (!spare_chunks.empty()) {
                next = std::move(spare_chunks.back());
                spare_chunks.pop_back();
            }
        }
        if (stopped || !source.Next(next)) break;
        launch(std::move(next));
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return in_flight == 0; });  // every result written
        input_done = true;
        changed.notify_all();
    }
    for (std::thread& w : workers) w.join();
    writer.join();

    if (o.dupes) {
        std::unordered_map<std::string, std::size_t> group_of;
        std::vector<std::size_t> group_size;
        std::vector<std::size_t> group(keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            auto [it, added] = group_of.try_emplace(keys[k], group_size.size() + 1);
            if (added) group_size.push_back(0);
            group[k] = it->second;
            ++group_size[it->second - 1];
        }
        std::string out;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const std::size_t size = group_size[group[k] - 1];
            if (o.only_dupes && size < 2) continue;
            out += rows[k];
            out += ',' + std::to_string(group[k]) + ',' + std::to_string(size) + '\n';
            if (out.size() > (1 << 20)) {
                Write(out);
                out.clear();
            }
        }
        Write(out);
    }
    if (std::fflush(stdout) != 0) Fail(std::string("cannot write the output: ") + std::strerror(errno));
    if (bad > 0) {
        if (stopped) {
            std::fprintf(stderr, "matchkey: stopped at the first bad row (--strict)\n");
        } else {
            std::fprintf(stderr, "matchkey: skipped %zu bad row%s\n", bad, bad == 1 ? "" : "s");
        }
        return BadInputStatus;
    }
    return 0;
}
