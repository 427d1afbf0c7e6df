#include "apps/matchkey/group_sort.h"

#include <algorithm>
#include <cstring>

#include "apps/matchkey/run_merger.h"
#include "apps/matchkey/spill_run.h"
#include "apps/matchkey/temp_files.h"

namespace {

// A record's head: its key's and its payload's lengths.
constexpr std::size_t Head = 8;
// Below this a run's read buffer costs more in system calls than it saves.
constexpr std::size_t ReadBytes = 64 * 1024;

std::uint32_t Length_At(const char* at) {
    std::uint32_t n;
    std::memcpy(&n, at, 4);
    return n;
}

// A record's bytes from its start.
std::string_view Record_At(const char* at) { return {at, Head + Length_At(at) + Length_At(at + 4)}; }
std::string_view Key_At(const char* at) { return {at + Head, Length_At(at)}; }
std::string_view Payload_At(const char* at) { return {at + Head + Length_At(at), Length_At(at + 4)}; }

// Blocks of records in memory: at least this large, or a quarter of the
// budget when that is less, so that a run fills most of the budget however
// small it is.
constexpr std::size_t BlockBytes = std::size_t{1} << 20;

struct Run {
    std::uint64_t offset, bytes;
};

// Reads one run back through a buffer, a record at a time.
class RunReader {
  public:
    RunReader(TempFile& file, const Run& run, std::size_t buffer_bytes)
        : in_(file, run.offset, run.bytes, std::max(buffer_bytes, Head)) {}

    // Moves to the next record; false at the end of the run.
    bool Advance() {
        in_.Skip(length_);
        length_ = 0;
        if (!in_.Have(Head)) return false;
        const std::size_t record = Head + Length_At(in_.At()) + Length_At(in_.At() + 4);
        if (!in_.Have(record)) throw TempFileError("a temporary file of the group sort ended inside a record");
        length_ = record;
        return true;
    }
    std::string_view Key() const { return Key_At(in_.At()); }
    std::string_view Payload() const { return Payload_At(in_.At()); }
    std::string_view Record() const { return {in_.At(), length_}; }

  private:
    SpillReader in_;
    std::size_t length_ = 0;  // of the current record
};

// The records of several runs in key order.
struct KeyBefore {
    bool operator()(const RunReader& x, const RunReader& y) const { return x.Key() < y.Key(); }
};
using Merger = RunMerger<RunReader, KeyBefore>;

}  // namespace

struct GroupSort::Runs {
    std::unique_ptr<TempFile> file;
    std::vector<Run> runs;
    std::unique_ptr<Merger> merger;
};

GroupSort::GroupSort(std::size_t budget_bytes, const std::string& temp_dir)
    : budget_(std::max<std::size_t>(budget_bytes, 4 * ReadBytes)),
      block_bytes_(std::min(BlockBytes, budget_ / 4)),
      dir_(temp_dir) {}

GroupSort::~GroupSort() = default;

namespace {

// Eight bytes of a key from `at` on as a number that orders as they do
// (missing bytes as 0).
std::uint64_t Prefix_Of(std::string_view key, std::size_t at) {
    std::uint64_t n = 0;
    for (std::size_t i = at; i < at + 8; ++i) n = n << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return n;
}

}  // namespace

void GroupSort::Put(std::string_view key, std::string_view payload) {
    const std::size_t bytes = Head + key.size() + payload.size();
    if (!starts_.empty() && held_ + starts_.size() * sizeof(Start) + bytes > budget_) Spill();
    if (bytes > block_left_) {
        const std::size_t block = std::max(bytes, block_bytes_);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
        block_end_ = blocks_.back().get();
        block_left_ = block;
        held_ += block;
    }
    char* const at = block_end_;
    const auto key_length = static_cast<std::uint32_t>(key.size());
    const auto payload_length = static_cast<std::uint32_t>(payload.size());
    std::memcpy(at, &key_length, 4);
    std::memcpy(at + 4, &payload_length, 4);
    std::memcpy(at + Head, key.data(), key.size());
    std::memcpy(at + Head + key.size(), payload.data(), payload.size());
    block_end_ += bytes;
    block_left_ -= bytes;
    starts_.push_back({{Prefix_Of(key, 0), Prefix_Of(key, 8)}, at});
    ++records_;
}

void GroupSort::Sort() {
    std::sort(starts_.begin(), starts_.end(), [](const Start& x, const Start& y) {
        if (x.prefix[0] != y.prefix[0]) return x.prefix[0] < y.prefix[0];
        if (x.prefix[1] != y.prefix[1]) return x.prefix[1] < y.prefix[1];
        return Key_At(x.at) < Key_At(y.at);
    });
}

void GroupSort::Release_Memory() {
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    std::vector<Start>().swap(starts_);
    block_end_ = nullptr;
    block_left_ = 0;
    held_ = 0;
}

void GroupSort::Spill() {
    Sort();
    if (!runs_) {
        runs_ = std::make_unique<Runs>();
        runs_->file = std::make_unique<TempFile>(dir_);
    }
    const std::uint64_t offset = runs_->runs.empty() ? 0 : runs_->runs.back().offset + runs_->runs.back().bytes;
    SpillWriter writer(*runs_->file, offset, ReadBytes * 16);
    for (const Start& s : starts_) writer.Put(Record_At(s.at));
    writer.Flush();
    runs_->runs.push_back({offset, writer.Offset() - offset});
    ++runs_spilled_;
    Release_Memory();
}

void GroupSort::Finish() {
    if (!runs_) {
        Sort();
        return;
    }
    if (!starts_.empty()) Spill();
    // Fewer, longer runs until one merge takes them all.
    const std::size_t fan_in = std::max<std::size_t>(2, budget_ / ReadBytes - 1);
    while (runs_->runs.size() > fan_in) {
        auto merged_file = std::make_unique<TempFile>(dir_);
        std::vector<Run> merged;
        SpillWriter writer(*merged_file, 0, budget_ / (fan_in + 1));
        for (std::size_t i = 0; i < runs_->runs.size(); i += fan_in) {
            const std::size_t count = std::min(fan_in, runs_->runs.size() - i);
            Merger merger(Run_Readers<RunReader>(*runs_->file, runs_->runs.data() + i, count, budget_ / (fan_in + 1)));
            const std::uint64_t begin = writer.Offset();
            while (const RunReader* reader = merger.Next()) writer.Put(reader->Record());
            writer.Flush();
            merged.push_back({begin, writer.Offset() - begin});
        }
        runs_->file = std::move(merged_file);
        runs_->runs = std::move(merged);
    }
    runs_->merger = std::make_unique<Merger>(
        Run_Readers<RunReader>(*runs_->file, runs_->runs.data(), runs_->runs.size(), budget_ / runs_->runs.size()));
}

bool GroupSort::Next(std::string_view& key, std::string_view& payload) {
    if (runs_) {
        const RunReader* reader = runs_->merger->Next();
        if (reader == nullptr) return false;
        key = reader->Key();
        payload = reader->Payload();
        return true;
    }
    if (next_ == starts_.size()) return false;
    const char* const at = starts_[next_++].at;
    key = Key_At(at);
    payload = Payload_At(at);
    return true;
}
