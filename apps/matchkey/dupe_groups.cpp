#include "apps/matchkey/dupe_groups.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "apps/matchkey/temp_files.h"

// How it works. Each row is one 24-byte entry: its key packed into two words
// and its row number. Entries collect in one buffer of MemoryBytes.
//
// Every full block of 262144 entries is sorted by key and row on a sort
// thread while the rows still come in. When the rows fit, Finish merges the
// blocks, so each group is a stretch of the merge beginning with its first
// row; it rewrites every entry in place as (row, first row of its group,
// group size) and moves each entry to the index of its row, which is in the
// same block.
//
// When the buffer fills, it is sorted and written as a run to a temporary
// file. Finish merges the runs (in several passes if there are too many for
// the memory) into one stream in key order, and writes each row's (row, first
// row, group size) to the region of a second file that holds its range of
// rows. Next reads those regions back one range at a time.
//
// Either way a group's number is the count of first rows up to its own, from
// a bitmap of the first rows (a bit a row).

namespace {

struct Entry {
    std::uint64_t a, b, c;  // grouping: key, key, row; after it: row, first row, size
};

bool Before(const Entry& x, const Entry& y) {
    if (x.a != y.a) return x.a < y.a;
    if (x.b != y.b) return x.b < y.b;
    return x.c < y.c;
}

bool Same_Key(const Entry& x, const Entry& y) { return x.a == y.a && x.b == y.b; }

// Moves each entry of data[0, n) into the stretch of its bucket (0 to
// buckets-1), in place; starts receives where each bucket begins, and
// starts[buckets] is n.
template <class BucketOf>
void Distribute(Entry* data, std::size_t n, std::size_t buckets, BucketOf bucket_of, std::vector<std::size_t>& starts) {
    starts.assign(buckets + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++starts[bucket_of(data[i]) + 1];
    for (std::size_t b = 0; b < buckets; ++b) starts[b + 1] += starts[b];
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t b = 0; b < buckets; ++b) {
        for (std::size_t& i = next[b]; i < starts[b + 1]; ++i) {
            Entry e = data[i];
            for (std::size_t to = bucket_of(e); to != b; to = bucket_of(e)) std::swap(e, data[next[to]++]);
            data[i] = e;
        }
    }
}

// Sorts entries by key and row: a byte of the key at a time from the top of
// the first word, passing over bytes that are the same throughout, then the
// small buckets by comparison.
void Sort_Entries(Entry* data, std::size_t n, int byte = 0, int splits = 0) {
    constexpr int kSplits = 3;
    if (n <= 64 || splits == kSplits || byte == 16) {
        std::sort(data, data + n, Before);
        return;
    }
    const int shift = 56 - 8 * (byte % 8);
    const bool first_word = byte < 8;
    std::vector<std::size_t> starts;
    Distribute(data, n, 256, [shift, first_word](const Entry& e) {
        return static_cast<std::size_t>((first_word ? e.a : e.b) >> shift & 255);
    }, starts);
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t count = starts[b + 1] - starts[b];
        if (count == n) {
            Sort_Entries(data, n, byte + 1, splits);
            return;
        }
        Sort_Entries(data + starts[b], count, byte + 1, splits + 1);
    }
}

// Entries holding rows first to first+n-1 in their first word go to the
// index of their row: into up to 256 blocks of rows at a time, until a block
// is small enough to fit in cache.
void Place_By_Row(Entry* data, std::size_t n, std::uint64_t first = 0) {
    if (n <= 4096) {
        // Each swap puts one entry at its row for good.
        for (std::size_t i = 0; i < n; ++i) {
            while (data[i].a - first != i) std::swap(data[i], data[data[i].a - first]);
        }
        return;
    }
    const int shift = std::bit_width((n - 1) / 256);
    std::vector<std::size_t> starts;
    Distribute(data, n, ((n - 1) >> shift) + 1, [first, shift](const Entry& e) {
        return static_cast<std::size_t>((e.a - first) >> shift);
    }, starts);
    for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
        Place_By_Row(data + starts[b], starts[b + 1] - starts[b], first + starts[b]);
    }
}

// Sorted blocks of entries lying one after another in memory, merged into
// one stream in key and row order.
class BlockMerger {
  public:
    struct Cursor {
        Entry* at;
        Entry* end;
    };
    explicit BlockMerger(const std::vector<Cursor>& blocks) {
        for (const Cursor& c : blocks) {
            if (c.at != c.end) heap_.push_back(c);
        }
        for (std::size_t i = heap_.size() / 2; i-- > 0;) Sift_Down(i);
    }
    // The next entry, or null after the last; the entry may be changed, as
    // the merge never looks at it again.
    Entry* Next() {
        if (heap_.empty()) return nullptr;
        Entry* e = heap_[0].at++;
        if (heap_[0].at == heap_[0].end) {
            heap_[0] = heap_.back();
            heap_.pop_back();
        }
        if (!heap_.empty()) Sift_Down(0);
        return e;
    }

  private:
    void Sift_Down(std::size_t i) {
        const std::size_t n = heap_.size();
        const Cursor c = heap_[i];
        for (;;) {
            std::size_t child = 2 * i + 1;
            if (child >= n) break;
            if (child + 1 < n && Before(*heap_[child + 1].at, *heap_[child].at)) ++child;
            if (!Before(*heap_[child].at, *c.at)) break;
            heap_[i] = heap_[child];
            i = child;
        }
        heap_[i] = c;
    }
    std::vector<Cursor> heap_;
};

// Entries are sorted a block at a time as rows come in, so that grouping
// them at the end is only a merge; fewer, larger blocks make the merge cheaper.
constexpr std::size_t kBlockEntries = std::size_t{1} << 18;

constexpr std::size_t kMaxKeyBytes = 2 * sizeof(std::uint64_t);
// The rows left over after the last full block are sorted in pieces of at
// least this many entries on several threads.
constexpr std::size_t kLeastPieceEntries = std::size_t{1} << 14;
// The least memory the merge works in, however small MemoryBytes is.
constexpr std::size_t kLeastMergeBytes = 4096;
// Below this a run's read buffer costs more in system calls than it saves.
constexpr std::size_t kGoodReadBytes = 64 * 1024;

[[noreturn]] void Fail(const std::string& what, const std::string& dir, int error) {
    throw DupeGroupsError(what + " in " + dir + ": " + std::strerror(error));
}

// A temporary file written and read at given offsets; every failure throws.
class TempFile {
  public:
    explicit TempFile(const std::string& dir) : dir_(Temp_Dir(dir)), file_(Open_Temp_File(dir)) {
        if (file_ == nullptr) Fail("cannot make a temporary file", dir_, errno);
        fd_ = ::fileno(file_);
    }
    ~TempFile() { Close_Temp_File(file_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void Write(const void* data, std::size_t bytes, std::uint64_t offset) {
        const char* p = static_cast<const char*>(data);
        while (bytes > 0) {
            const ssize_t n = ::pwrite(fd_, p, bytes, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) Fail("cannot write a temporary file", dir_, n < 0 ? errno : ENOSPC);
            p += n;
            bytes -= static_cast<std::size_t>(n);
            offset += static_cast<std::uint64_t>(n);
        }
    }

    void Read(void* data, std::size_t bytes, std::uint64_t offset) {
        char* p = static_cast<char*>(data);
        while (bytes > 0) {
            const ssize_t n = ::pread(fd_, p, bytes, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail("cannot read a temporary file", dir_, errno);
            if (n == 0) throw DupeGroupsError("a temporary file in " + dir_ + " ended early");
            p += n;
            bytes -= static_cast<std::size_t>(n);
            offset += static_cast<std::uint64_t>(n);
        }
    }

  private:
    std::string dir_;
    std::FILE* file_;
    int fd_ = -1;
};

// Memory for a fixed number of entries, resident only as far as it is used:
// the rows seen so far, not the limit, decide what the process holds.
class EntryBuffer {
  public:
    explicit EntryBuffer(std::size_t entries) {
        // Where the system cannot reserve that much address space, a smaller
        // buffer only means spilling sooner.
        for (;; entries /= 2) {
            bytes_ = std::max<std::size_t>(entries, 2) * sizeof(Entry);
            void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p != MAP_FAILED) {
                // Large pages where the system has them: far fewer page
                // faults while the rows come in. Only a hint.
                (void)::madvise(p, bytes_, MADV_HUGEPAGE);
                data_ = static_cast<Entry*>(p);
                capacity_ = bytes_ / sizeof(Entry);
                return;
            }
            if (entries <= 2) throw std::bad_alloc();
        }
    }
    ~EntryBuffer() { Release(); }
    EntryBuffer(const EntryBuffer&) = delete;
    EntryBuffer& operator=(const EntryBuffer&) = delete;

    void Release() {
        if (data_ != nullptr) ::munmap(data_, bytes_);
        data_ = nullptr;
        capacity_ = 0;
    }
    Entry* Data() const { return data_; }
    std::size_t Capacity() const { return capacity_; }

  private:
    Entry* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t bytes_ = 0;
};

struct Run {
    std::uint64_t offset;  // in bytes
    std::uint64_t entries;
};

// Reads one run back through a buffer.
class RunReader {
  public:
    RunReader(TempFile& file, const Run& run, std::size_t buffer_entries)
        : file_(&file), offset_(run.offset), left_(run.entries),
          buffer_(std::max<std::size_t>(buffer_entries, 1)) {}

    const Entry& Current() const { return buffer_[at_]; }
    // Moves to the next entry; false at the end of the run.
    bool Advance() {
        if (++at_ < filled_) return true;
        if (left_ == 0) return false;
        filled_ = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer_.size()));
        file_->Read(buffer_.data(), filled_ * sizeof(Entry), offset_);
        offset_ += filled_ * sizeof(Entry);
        left_ -= filled_;
        at_ = 0;
        return true;
    }

  private:
    TempFile* file_;
    std::uint64_t offset_;
    std::uint64_t left_;
    std::vector<Entry> buffer_;
    std::size_t filled_ = 0;
    std::size_t at_ = 0;
};

// The entries of several runs in key and row order.
class Merger {
  public:
    Merger(TempFile& file, const Run* runs, std::size_t count, std::size_t buffer_entries) {
        readers_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            readers_.emplace_back(file, runs[i], buffer_entries);
            if (readers_.back().Advance()) heap_.push_back(i);
        }
        std::make_heap(heap_.begin(), heap_.end(), Later{this});
    }

    bool Next(Entry& entry) {
        if (heap_.empty()) return false;
        std::pop_heap(heap_.begin(), heap_.end(), Later{this});
        RunReader& reader = readers_[heap_.back()];
        entry = reader.Current();
        if (reader.Advance()) {
            std::push_heap(heap_.begin(), heap_.end(), Later{this});
        } else {
            heap_.pop_back();
        }
        return true;
    }

  private:
    // The heap's top is the reader whose entry comes first.
    struct Later {
        const Merger* merger;
        bool operator()(std::size_t x, std::size_t y) const {
            return Before(merger->readers_[y].Current(), merger->readers_[x].Current());
        }
    };
    std::vector<RunReader> readers_;
    std::vector<std::size_t> heap_;
};

// Appends entries to a temporary file through a buffer.
class EntryWriter {
  public:
    EntryWriter(TempFile& file, std::uint64_t offset, std::size_t buffer_entries)
        : file_(&file), offset_(offset) {
        buffer_.reserve(std::max<std::size_t>(buffer_entries, 1));
    }
    void Put(const Entry& entry) {
        buffer_.push_back(entry);
        if (buffer_.size() == buffer_.capacity()) Flush();
    }
    void Flush() {
        file_->Write(buffer_.data(), buffer_.size() * sizeof(Entry), offset_);
        offset_ += buffer_.size() * sizeof(Entry);
        buffer_.clear();
    }
    std::uint64_t Offset() const { return offset_; }

  private:
    TempFile* file_;
    std::uint64_t offset_;
    std::vector<Entry> buffer_;
};

// Which rows begin a group, and how many do before a given row.
class FirstRows {
  public:
    explicit FirstRows(std::uint64_t rows)
        : words_(Words(rows)), in_block_(words_.size()), blocks_(words_.size() / 8 + 1) {}
    static std::size_t Bytes(std::uint64_t rows) {
        return Words(rows) * (sizeof(std::uint64_t) + sizeof(std::uint16_t)) + (Words(rows) / 8 + 1) * sizeof(std::uint64_t);
    }
    void Mark(std::uint64_t row) { words_[row / 64] |= std::uint64_t{1} << (row % 64); }
    // After the last Mark.
    void Count() {
        std::uint64_t total = 0;
        for (std::size_t w = 0; w < words_.size(); ++w) {
            if (w % 8 == 0) blocks_[w / 8] = total;
            in_block_[w] = static_cast<std::uint16_t>(total - blocks_[w / 8]);
            total += static_cast<std::uint64_t>(std::popcount(words_[w]));
        }
    }
    std::uint64_t Before(std::uint64_t row) const {
        const std::size_t w = static_cast<std::size_t>(row / 64);
        const std::uint64_t below = (std::uint64_t{1} << (row % 64)) - 1;
        return blocks_[w / 8] + in_block_[w] + static_cast<std::uint64_t>(std::popcount(words_[w] & below));
    }

  private:
    static std::size_t Words(std::uint64_t rows) { return static_cast<std::size_t>((rows + 63) / 64); }
    std::vector<std::uint64_t> words_;
    std::vector<std::uint16_t> in_block_;  // marked rows before each word, from the start of its block
    std::vector<std::uint64_t> blocks_;    // marked rows before each block of 512 rows
};

// The rows of one group, in order: in memory up to a limit, beyond it in a
// file, until the group's size is known.
class GroupRows {
  public:
    GroupRows(const std::string& dir, std::size_t in_memory) : dir_(dir), limit_(std::max<std::size_t>(in_memory, 1)) {
        rows_.reserve(limit_);
    }
    std::uint64_t Size() const { return in_file_ + rows_.size(); }
    void Add(std::uint64_t row) {
        if (rows_.size() == limit_) Write_Out();
        rows_.push_back(row);
    }
    // Hands each row to use, then forgets them all.
    template <class Use>
    void Take(Use use) {
        if (in_file_ > 0) {
            // All of them come back from the file through the same buffer.
            Write_Out();
            rows_.resize(limit_);
            for (std::uint64_t done = 0; done < in_file_;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(in_file_ - done, limit_));
                file_->Read(rows_.data(), n * sizeof(std::uint64_t), done * sizeof(std::uint64_t));
                for (std::size_t i = 0; i < n; ++i) use(rows_[i]);
                done += n;
            }
        } else {
            for (std::uint64_t row : rows_) use(row);
        }
        rows_.clear();
        in_file_ = 0;
    }

  private:
    void Write_Out() {
        if (!file_) file_ = std::make_unique<TempFile>(dir_);
        file_->Write(rows_.data(), rows_.size() * sizeof(std::uint64_t), in_file_ * sizeof(std::uint64_t));
        in_file_ += rows_.size();
        rows_.clear();
    }
    std::string dir_;
    std::size_t limit_;
    std::vector<std::uint64_t> rows_;
    std::unique_ptr<TempFile> file_;
    std::uint64_t in_file_ = 0;
};

// Each row's (row, first row of its group, group size) in the region of a
// file that holds its range of rows, written through a buffer per range.
class RangeWriters {
  public:
    RangeWriters(TempFile& file, std::uint64_t rows, std::uint64_t range_rows, std::size_t buffer_bytes)
        : range_rows_(range_rows) {
        const std::uint64_t ranges = (rows + range_rows - 1) / range_rows;
        const std::size_t entries = static_cast<std::size_t>(buffer_bytes / ranges / sizeof(Entry));
        writers_.reserve(static_cast<std::size_t>(ranges));
        for (std::uint64_t r = 0; r < ranges; ++r) writers_.emplace_back(file, r * range_rows * sizeof(Entry), entries);
    }
    void Put(std::uint64_t row, std::uint64_t first, std::uint64_t size) {
        writers_[static_cast<std::size_t>(row / range_rows_)].Put({row, first, size});
    }
    void Flush() {
        for (EntryWriter& w : writers_) w.Flush();
    }

  private:
    std::uint64_t range_rows_;
    std::vector<EntryWriter> writers_;
};

}  // namespace

struct DupeGroups::State {
    DupeGroupSettings settings;
    std::uint64_t rows = 0;
    std::uint64_t groups = 0;
    std::uint64_t in_dupe_groups = 0;
    bool finished = false;
    bool failed = false;  // a temporary file failed: nothing more can be trusted
    std::uint64_t next = 0;

    // Adding: the entries not yet written out.
    EntryBuffer buffer;
    std::size_t buffered = 0;
    std::size_t block_entries;  // the buffer's entries are sorted in blocks of this many
    std::unique_ptr<TempFile> run_file;
    std::vector<Run> runs;

    // Reading back: a group's number is the count of first rows up to its own.
    std::unique_ptr<FirstRows> first_rows;
    // In memory, the buffer holds entry i for row i; after spilling, the rows
    // come back one range at a time.
    std::unique_ptr<TempFile> range_file;
    std::uint64_t range_rows = 0;  // rows in each range
    std::uint64_t range_begin = 0;
    std::uint64_t range_end = 0;
    struct Placed {
        std::uint64_t first_row, size;
    };
    std::vector<Placed> range;
    std::size_t read_entries = 0;  // read buffer for loading a range

    explicit State(const DupeGroupSettings& s)
        : settings(s), buffer(std::min<std::size_t>(s.MemoryBytes, std::size_t{1} << 46) / sizeof(Entry)),
          block_entries(Block_Entries(buffer.Capacity())) {}

    // Blocks of whole words of the first-row bitmap, so that threads
    // marking rows of different blocks never share a word.
    static std::size_t Block_Entries(std::size_t capacity) {
        return capacity < 64 ? capacity : std::min(kBlockEntries, capacity / 64 * 64);
    }

    // Full blocks are sorted on threads of their own while rows come in:
    // those before `ready` may be sorted, those before `claimed` are taken.
    std::mutex sort_mutex;
    std::condition_variable sort_changed;
    std::size_t ready = 0, claimed = 0;
    unsigned sorting = 0;  // blocks being sorted
    bool closing = false;
    std::vector<std::thread> sorters;

    ~State() {
        {
            std::lock_guard lock(sort_mutex);
            closing = true;
        }
        sort_changed.notify_all();
        for (std::thread& t : sorters) t.join();
    }
    void Sort_Blocks();
    void Block_Filled();
    void Wait_For_Sorting();
    void Spill_Run();
    void Group_In_Memory();
    void Group_Runs();
    void Merge_Runs_Down(std::size_t budget);
    void Load_Range();
};

void DupeGroups::State::Sort_Blocks() {
    std::unique_lock lock(sort_mutex);
    for (;;) {
        sort_changed.wait(lock, [this] { return closing || claimed < ready; });
        if (closing) return;
        Entry* block = buffer.Data() + claimed;
        claimed += block_entries;
        ++sorting;
        lock.unlock();
        Sort_Entries(block, block_entries);
        lock.lock();
        --sorting;
        sort_changed.notify_all();
    }
}

void DupeGroups::State::Block_Filled() {
    if (sorters.size() < settings.SortThreads && sorters.size() * block_entries < buffered) {
        try {
            sorters.emplace_back([this] { Sort_Blocks(); });
        } catch (const std::system_error&) {
            // Fewer sort threads; with none, the block is sorted here.
        }
    }
    if (sorters.empty()) {
        Sort_Entries(buffer.Data() + buffered - block_entries, block_entries);
        return;
    }
    {
        std::lock_guard lock(sort_mutex);
        ready = buffered;
    }
    sort_changed.notify_one();
}

// Afterwards every full block is sorted, and none is being sorted.
void DupeGroups::State::Wait_For_Sorting() {
    std::unique_lock lock(sort_mutex);
    sort_changed.wait(lock, [this] { return claimed == ready && sorting == 0; });
    ready = claimed = 0;
}

void DupeGroups::State::Spill_Run() {
    Wait_For_Sorting();
    Entry* data = buffer.Data();
    Sort_Entries(data, buffered);
    if (!run_file) run_file = std::make_unique<TempFile>(settings.TempDir);
    const std::uint64_t offset = runs.empty() ? 0 : runs.back().offset + runs.back().entries * sizeof(Entry);
    run_file->Write(data, buffered * sizeof(Entry), offset);
    runs.push_back({offset, buffered});
    buffered = 0;
}

namespace {

bool Key_Before(const Entry& x, const Entry& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }

// Runs part(0) to part(count-1), part(0) on this thread, and on it too the
// parts the system gives no thread for.
template <class Part>
void In_Parallel(std::size_t count, Part part) {
    std::vector<std::thread> threads;
    std::size_t t = 1;
    try {
        for (; t < count; ++t) threads.emplace_back([&part, t] { part(t); });
    } catch (const std::system_error&) {
        for (; t < count; ++t) part(t);
    }
    part(0);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

// The rows of the buffer are 0 to buffered-1, each block of them sorted.
// Split into ranges of keys, the blocks are merged and grouped a range at a
// time on several threads; a group never spans two ranges.
void DupeGroups::State::Group_In_Memory() {
    Entry* data = buffer.Data();
    const std::size_t n = buffered;
    const std::size_t block = block_entries;
    Wait_For_Sorting();
    // Blocks k begin at starts[k]: the full blocks, sorted already, then the
    // rest, cut into pieces sorted side by side. Every block begins on a word
    // of the first-row bitmap.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + block <= n; at += block) starts.push_back(at);
    const std::size_t rest_begin = n - n % block, rest = n - rest_begin;
    const std::size_t pieces = std::clamp<std::size_t>(rest / kLeastPieceEntries, 1, settings.SortThreads + 1);
    const std::size_t piece = (rest / pieces + 63) / 64 * 64;
    for (std::size_t at = rest_begin; at < n; at += piece) starts.push_back(at);
    const std::size_t blocks = starts.size();
    starts.push_back(n);
    if (blocks > n / block) {
        In_Parallel(blocks - n / block, [&](std::size_t k) {
            const std::size_t b = n / block + k;
            Sort_Entries(data + starts[b], starts[b + 1] - starts[b]);
        });
    }
    first_rows = std::make_unique<FirstRows>(rows);
    const std::size_t parts = n < 2 * block ? 1 : std::min<std::size_t>(settings.SortThreads + 1, blocks);

    // Range p is the keys from the first block's key at p/parts of it; cuts
    // holds where each block's stretch of each range begins.
    std::vector<std::size_t> cuts(blocks * (parts + 1));
    for (std::size_t k = 0; k < blocks; ++k) {
        Entry* begin = data + starts[k];
        Entry* end = data + starts[k + 1];
        cuts[k * (parts + 1)] = starts[k];
        for (std::size_t p = 1; p < parts; ++p) {
            const Entry& splitter = data[p * block / parts];
            cuts[k * (parts + 1) + p] = static_cast<std::size_t>(std::lower_bound(begin, end, splitter, Key_Before) - data);
        }
        cuts[k * (parts + 1) + parts] = static_cast<std::size_t>(end - data);
    }
    std::vector<std::uint64_t> part_groups(parts), part_in_dupe_groups(parts);
    In_Parallel(parts, [&](std::size_t p) {
        std::vector<BlockMerger::Cursor> stretches;
        for (std::size_t k = 0; k < blocks; ++k) {
            stretches.push_back({data + cuts[k * (parts + 1) + p], data + cuts[k * (parts + 1) + p + 1]});
        }
        // In merge order each entry becomes (row, index of its group's first
        // entry, -), and that first entry (row, -, group size) once the group ends.
        std::size_t head = 0;
        std::uint64_t size = 0, groups_here = 0, in_dupe_groups_here = 0;
        Entry key{};
        auto end_group = [&] {
            data[head].c = size;
            ++groups_here;
            if (size >= 2) in_dupe_groups_here += size;
        };
        BlockMerger merger(stretches);
        for (Entry* e; (e = merger.Next()) != nullptr;) {
            if (size == 0 || !Same_Key(*e, key)) {
                if (size > 0) end_group();
                key = *e;
                head = static_cast<std::size_t>(e - data);
                size = 0;
            }
            ++size;
            *e = {e->c, head, 0};
        }
        if (size > 0) end_group();
        part_groups[p] = groups_here;
        part_in_dupe_groups[p] = in_dupe_groups_here;
        // Every entry takes its first row and size from its group's first
        // entry, whose row and size stay put while the others read them.
        for (const BlockMerger::Cursor& c : stretches) {
            for (Entry* e = c.at; e != c.end; ++e) {
                const Entry& first = data[e->b];
                e->b = first.a;
                e->c = first.c;
            }
        }
    });
    for (std::size_t p = 0; p < parts; ++p) {
        groups += part_groups[p];
        in_dupe_groups += part_in_dupe_groups[p];
    }
    // A block holds the entries of its own rows, so each goes to its row
    // without leaving its block.
    In_Parallel(parts, [&](std::size_t p) {
        for (std::size_t k = p; k < blocks; k += parts) {
            const std::size_t at = starts[k], count = starts[k + 1] - at;
            Place_By_Row(data + at, count, at);
            for (std::size_t row = at; row < at + count; ++row) {
                if (data[row].b == row) first_rows->Mark(row);
            }
        }
    });
    first_rows->Count();
}

// Merges runs into fewer, longer runs until a single merge can take them all.
void DupeGroups::State::Merge_Runs_Down(std::size_t budget) {
    const std::size_t fan_in = std::max<std::size_t>(2, budget / kGoodReadBytes);
    while (runs.size() > fan_in) {
        auto merged_file = std::make_unique<TempFile>(settings.TempDir);
        std::vector<Run> merged;
        const std::size_t buffer_entries = budget / (fan_in + 1) / sizeof(Entry);
        EntryWriter writer(*merged_file, 0, buffer_entries);
        for (std::size_t i = 0; i < runs.size(); i += fan_in) {
            const std::size_t count = std::min(fan_in, runs.size() - i);
            Merger merger(*run_file, runs.data() + i, count, buffer_entries);
            const std::uint64_t begin = writer.Offset();
            std::uint64_t entries = 0;
            for (Entry e; merger.Next(e); ++entries) writer.Put(e);
            writer.Flush();
            merged.push_back({begin, entries});
        }
        run_file = std::move(merged_file);
        runs = std::move(merged);
    }
}

void DupeGroups::State::Group_Runs() {
    if (buffered > 0) Spill_Run();
    buffer.Release();

    // Memory from here on: the first-row bitmap, then the merge's buffers (half
    // for reading runs, a quarter each for the ranges' writers and for one
    // group's rows), later a range of rows and its read buffer.
    const std::size_t bitmap = FirstRows::Bytes(rows);
    const std::size_t budget = std::max(settings.MemoryBytes > bitmap ? settings.MemoryBytes - bitmap : 0,
                                        kLeastMergeBytes);
    Merge_Runs_Down(budget / 2);
    first_rows = std::make_unique<FirstRows>(rows);

    range_rows = std::max<std::uint64_t>(1, budget / 2 / sizeof(Placed));
    read_entries = std::max<std::size_t>(1, budget / 2 / sizeof(Entry));
    range_file = std::make_unique<TempFile>(settings.TempDir);
    RangeWriters ranges(*range_file, rows, range_rows, budget / 4);
    GroupRows group(settings.TempDir, budget / 4 / sizeof(std::uint64_t));

    Merger merger(*run_file, runs.data(), runs.size(), budget / 2 / runs.size() / sizeof(Entry));
    Entry e{};
    bool more = merger.Next(e);
    while (more) {
        const Entry key = e;
        do {
            group.Add(e.c);
            more = merger.Next(e);
        } while (more && Same_Key(e, key));
        const std::uint64_t first = key.c, size = group.Size();
        ++groups;
        if (size >= 2) in_dupe_groups += size;
        first_rows->Mark(first);
        group.Take([&](std::uint64_t row) { ranges.Put(row, first, size); });
    }
    ranges.Flush();
    first_rows->Count();
    run_file.reset();
    runs.clear();
}

void DupeGroups::State::Load_Range() {
    range_begin = range_end;
    range_end = std::min(rows, range_begin + range_rows);
    const std::size_t count = static_cast<std::size_t>(range_end - range_begin);
    range.resize(count);
    std::vector<Entry> chunk(std::min(read_entries, count));
    std::uint64_t offset = range_begin * sizeof(Entry);
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(chunk.size(), count - done);
        range_file->Read(chunk.data(), n * sizeof(Entry), offset);
        offset += n * sizeof(Entry);
        for (std::size_t i = 0; i < n; ++i) {
            const Entry& p = chunk[i];
            if (p.a < range_begin || p.a >= range_end) {
                throw DupeGroupsError("a temporary file of the dupe grouping holds a row out of place");
            }
            range[static_cast<std::size_t>(p.a - range_begin)] = {p.b, p.c};
        }
        done += n;
    }
}

DupeGroups::DupeGroups(const DupeGroupSettings& settings) {
    if (settings.KeyBytes == 0 || settings.KeyBytes > kMaxKeyBytes) {
        throw std::invalid_argument("dupe grouping: keys of " + std::to_string(settings.KeyBytes) +
                                    " bytes (1 to 16 are possible)");
    }
    state_ = std::make_unique<State>(settings);
}

DupeGroups::~DupeGroups() = default;

namespace {

// Runs step, and after a failure refuses every later step.
template <class Step>
void Guarded(bool& failed, Step step) {
    if (failed) throw DupeGroupsError("the dupe grouping cannot go on after an earlier failure");
    try {
        step();
    } catch (...) {
        failed = true;
        throw;
    }
}

}  // namespace

void DupeGroups::Add(std::string_view key) {
    State& s = *state_;
    if (s.finished) throw std::logic_error("dupe grouping: a row added after Finish");
    if (key.size() != s.settings.KeyBytes) {
        throw std::invalid_argument("dupe grouping: a key of " + std::to_string(key.size()) + " bytes, not " +
                                    std::to_string(s.settings.KeyBytes));
    }
    if (s.failed || s.buffered == s.buffer.Capacity()) Guarded(s.failed, [&s] { s.Spill_Run(); });
    std::uint64_t words[2] = {0, 0};
    std::memcpy(words, key.data(), key.size());
    s.buffer.Data()[s.buffered++] = {words[0], words[1], s.rows++};
    if (s.buffered % s.block_entries == 0) s.Block_Filled();
}

void DupeGroups::Finish() {
    State& s = *state_;
    if (s.finished && !s.failed) return;
    Guarded(s.failed, [&s] {
        s.finished = true;
        if (s.runs.empty()) {
            s.Group_In_Memory();
        } else {
            s.Group_Runs();
        }
    });
}

bool DupeGroups::Next(std::uint64_t& group, std::uint64_t& size) {
    State& s = *state_;
    if (!s.finished || s.failed) Finish();
    if (s.next == s.rows) return false;
    const std::uint64_t row = s.next;
    if (s.range_file) {
        if (row == s.range_end) Guarded(s.failed, [&s] { s.Load_Range(); });
        const State::Placed& p = s.range[static_cast<std::size_t>(row - s.range_begin)];
        group = s.first_rows->Before(p.first_row) + 1;
        size = p.size;
    } else {
        const Entry& e = s.buffer.Data()[row];
        group = s.first_rows->Before(e.b) + 1;
        size = e.c;
    }
    ++s.next;
    return true;
}

bool DupeGroups::In_Memory() const { return state_->finished && !state_->failed && !state_->range_file; }

void DupeGroups::At(std::uint64_t row, std::uint64_t& group, std::uint64_t& size) const {
    const State& s = *state_;
    if (!In_Memory() || row >= s.rows) throw std::logic_error("dupe grouping: At without the rows in memory");
    const Entry& e = s.buffer.Data()[row];
    group = s.first_rows->Before(e.b) + 1;
    size = e.c;
}

std::uint64_t DupeGroups::Rows() const { return state_->rows; }
std::uint64_t DupeGroups::Groups() const { return state_->groups; }
std::uint64_t DupeGroups::RowsInDupeGroups() const { return state_->in_dupe_groups; }
