#include "apps/matchkey/dupe_groups.h"

#include "apps/matchkey/scored_rows.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "apps/matchkey/run_merger.h"
#include "apps/matchkey/spill_run.h"
#include "apps/matchkey/temp_files.h"
#include "keying/match_groups.h"
#include "keying/parallel_parts.h"

using namespace matchkey;

// How it works. Each row's match value (its block and the fields the
// comparison reads) is kept in one buffer: the block at the index of its
// row, the fields beside, once for the rows in a row that have the same. The
// buffer leaves room within MemoryBytes for a list of its rows (4 bytes a
// row), which grouping or spilling it needs.
//
// When the rows fit, Finish groups them in place: the rows are listed by the
// hash of their block in partitions small enough for the cache (each list in
// row order), and each partition is grouped on its own, several partitions at
// once. A small hash table finds each row's block; the rows of a block of two
// or more go to Group_Block (keying/match_groups.h) in row order, which
// decides their groups, and a block of one row is a group of one. Every row
// then holds the first row of its group and the group's size in place of its
// block, and once the first rows are marked and counted, the group's number
// in place of its first row.
//
// When the buffer fills, its rows are listed in spill order (the top bits of
// the block's hash, the block, the row) and written in that order as a run
// to a temporary file, each value with its row. Finish merges the runs (in
// several passes if there are too many for the memory) into one stream in
// that order, in which the rows of a block come together and in row order.
// A block's rows are held until it ends and go to Group_Block as in memory;
// then each row's (row, first row of its group, group size) goes to the
// region of a second file that holds its range of rows. Next reads those
// regions back one range at a time.
//
// Either way a group's number is the count of first rows up to its own, from
// a bitmap of the first rows (a bit a row).

namespace {

static_assert(std::is_trivially_copyable_v<MatchValue>, "match values are moved and spilled as bytes");

// Memory. A row in memory is a CompactRow, its block and the number of its
// fields (20 bytes), and its fields (96 bytes) unless they are those of the
// row before, which it then shares: a rule that reads the key alone gives
// every row the same fields, so that its rows take 20 bytes. Grouping or
// sorting to spill takes 4 bytes a row more (a RowIndex in a list of the
// rows); the tables of a partition and the values of the block being grouped
// are small and reused. The buffer holds fewer than 2^32 - 1 rows, so that a
// RowIndex of four bytes numbers every row in memory and a group's first row
// and size fit in 32 bits; spilled runs number their rows in the low 48 bits
// of a word.
using RowIndex = std::uint32_t;
constexpr std::size_t MaxBufferRows = ~RowIndex{0} - 1;

// A row in memory. Once grouped, its block's words hold its group (the first
// row, then the group's number) and the group's size: nothing reads the
// block again.
struct CompactRow {
    std::uint32_t block[4];
    std::uint32_t fields;  // its fields' number among those the buffer keeps
};
static_assert(sizeof(CompactRow) == 20);
constexpr std::size_t RowBytes = sizeof(CompactRow) + sizeof(RowIndex);
constexpr std::size_t LargestRowBytes = RowBytes + sizeof(MatchFields);
// The least a buffer holds: two rows that share their fields, or one with fields of its own.
constexpr std::size_t LeastBufferBytes = 2 * RowBytes + sizeof(MatchFields);

std::uint64_t Group_Number(const CompactRow& r) { return r.block[0]; }
std::uint64_t Group_Size(const CompactRow& r) { return r.block[1]; }
void Set_Group(CompactRow& r, std::uint64_t number, std::uint64_t size) {
    r.block[0] = static_cast<std::uint32_t>(number);
    r.block[1] = static_cast<std::uint32_t>(size);
}

// A block's two words, wherever they are kept.
struct BlockKey {
    std::uint64_t w[2];
};
BlockKey Key_Of(const MatchValue& v) { return {{v.Block[0], v.Block[1]}}; }
BlockKey Key_Of(const CompactRow& r) {
    BlockKey k;
    std::memcpy(k.w, r.block, sizeof k.w);
    return k;
}
bool Same_Block(const BlockKey& x, const BlockKey& y) { return x.w[0] == y.w[0] && x.w[1] == y.w[1]; }
bool Block_Before(const BlockKey& x, const BlockKey& y) { return x.w[0] != y.w[0] ? x.w[0] < y.w[0] : x.w[1] < y.w[1]; }
// The keying layer's hash of a block.
std::uint64_t Hash_Of(const BlockKey& k) { return Block_Hash(k.w[0], k.w[1]); }

// Spill order: the top 16 bits of the block's hash, then the block, then the
// row. The hash's bits come first so that the rows of a run are spread over
// buckets however alike the blocks are.
constexpr int RowBits = 48;
constexpr std::uint64_t RowMask = (std::uint64_t{1} << RowBits) - 1;
constexpr std::uint64_t MaxRows = RowMask;
std::uint64_t Spill_Bucket(const BlockKey& k) { return Hash_Of(k) >> RowBits; }

// A row of a spilled run: its value, and its row below its spill bucket.
struct SpillEntry {
    MatchValue value;
    std::uint64_t order;
};
std::uint64_t Row(const SpillEntry& e) { return e.order & RowMask; }

bool Before(const SpillEntry& x, const SpillEntry& y) {
    if ((x.order >> RowBits) != (y.order >> RowBits)) return x.order < y.order;
    const BlockKey a = Key_Of(x.value), b = Key_Of(y.value);
    if (!Same_Block(a, b)) return Block_Before(a, b);
    return x.order < y.order;
}

// The rows in memory: their CompactRows from the start of one mapping, the
// fields they keep from its end down, so that rows that share fields leave
// room for more rows. Resident only as far as it is used: the rows seen so
// far, not the limit, decide what the process holds.
class RowBuffer {
  public:
    explicit RowBuffer(std::size_t bytes) {
        // Where the system cannot reserve that much address space, a smaller
        // buffer only means spilling sooner; it then takes a quarter of what
        // it could have, leaving the rest to the program's other needs.
        for (bool cut = false;; bytes /= 2) {
            bytes_ = std::max(bytes, LeastBufferBytes) / alignof(std::uint64_t) * alignof(std::uint64_t);
            void* p =
                ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) {
                if (bytes_ <= LeastBufferBytes) throw std::bad_alloc();
                cut = true;
                continue;
            }
            if (cut && bytes_ > 8 * LargestRowBytes) {
                ::munmap(p, bytes_);
                bytes /= 2;  // and once more as the loop goes on
                cut = false;
                continue;
            }
            // Large pages where the system has them: far fewer page faults
            // while the rows come in. Only a hint.
            (void)::madvise(p, bytes_, MADV_HUGEPAGE);
            base_ = static_cast<char*>(p);
            return;
        }
    }
    ~RowBuffer() { Release(); }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    // Adds a row; false, adding nothing, when it does not fit with the list
    // of the rows that grouping or spilling needs.
    bool Put(const MatchValue& v) {
        const bool shares = fields_ > 0 && std::memcmp(&Fields(fields_ - 1), &v.Fields, sizeof v.Fields) == 0;
        const std::size_t kept = fields_ + (shares ? 0 : 1);
        if (rows_ == MaxBufferRows || (rows_ + 1) * RowBytes + kept * sizeof(MatchFields) > bytes_) return false;
        if (!shares) std::memcpy(&Fields(fields_++), &v.Fields, sizeof v.Fields);
        CompactRow& r = Row(rows_++);
        std::memcpy(r.block, v.Block, sizeof r.block);
        r.fields = static_cast<std::uint32_t>(fields_ - 1);
        return true;
    }
    std::size_t Rows() const { return rows_; }
    CompactRow& Row(std::size_t i) const { return reinterpret_cast<CompactRow*>(base_)[i]; }
    // Row i's value, into v.
    void Value(std::size_t i, MatchValue& v) const {
        const CompactRow& r = Row(i);
        std::memcpy(v.Block, r.block, sizeof v.Block);
        std::memcpy(&v.Fields, &Fields(r.fields), sizeof v.Fields);
    }
    // Asks for the cache line of row i before it is read, and once that is
    // there, for its fields.
    void Prefetch(std::size_t i) const { __builtin_prefetch(&Row(i)); }
    void Prefetch_Fields(std::size_t i) const {
        const char* p = reinterpret_cast<const char*>(&Fields(Row(i).fields));
        __builtin_prefetch(p);
        __builtin_prefetch(p + sizeof(MatchFields) - 1);
    }
    void Clear() { rows_ = fields_ = 0; }
    void Release() {
        if (base_ != nullptr) ::munmap(base_, bytes_);
        base_ = nullptr;
        rows_ = fields_ = 0;
    }
    // Once the rows are grouped: the pages that hold only fields go back to
    // the system.
    void Give_Back_Fields() {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t from = (rows_ * sizeof(CompactRow) + page - 1) / page * page;
        if (from < bytes_) (void)::madvise(base_ + from, (bytes_ - from) / page * page, MADV_DONTNEED);
    }
    // The pages wholly below row `end` go back to the system (they read as
    // zeros if touched again).
    void Give_Back_Before(std::size_t end) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t bytes = std::min(end, rows_) * sizeof(CompactRow) / page * page;
        if (bytes > given_back_) {
            (void)::madvise(base_ + given_back_, bytes - given_back_, MADV_DONTNEED);
            given_back_ = bytes;
        }
    }

  private:
    MatchFields& Fields(std::size_t i) const {
        return reinterpret_cast<MatchFields*>(base_ + bytes_)[-1 - static_cast<std::ptrdiff_t>(i)];
    }
    char* base_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t rows_ = 0;
    std::size_t fields_ = 0;
    std::size_t given_back_ = 0;
};

// Lists the rows of the buffer in spill order: by the top bits of the
// block's hash into buckets (as many as suit the rows), each bucket then
// sorted.
void Sort_For_Spill(const RowBuffer& buffer, RowIndex* order) {
    const std::size_t n = buffer.Rows();
    const int bits = std::clamp(static_cast<int>(std::bit_width(n)) - 4, 0, 16);
    const std::size_t buckets = std::size_t{1} << bits;
    auto bucket_of = [&buffer, bits](std::size_t i) {
        return bits == 0 ? std::size_t{0}
                         : static_cast<std::size_t>(Spill_Bucket(Key_Of(buffer.Row(i))) >> (16 - bits));
    };
    std::vector<std::size_t> starts(buckets + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++starts[bucket_of(i) + 1];
    for (std::size_t b = 0; b < buckets; ++b) starts[b + 1] += starts[b];
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < n; ++i) order[next[bucket_of(i)]++] = static_cast<RowIndex>(i);
    // Rows of a block are listed in row order already; what is left is to
    // bring each block's rows together.
    const auto before = [&buffer, bits](RowIndex x, RowIndex y) {
        const BlockKey a = Key_Of(buffer.Row(x)), b = Key_Of(buffer.Row(y));
        if (Same_Block(a, b)) return x < y;
        if (bits < 16) {
            const std::uint64_t ha = Spill_Bucket(a), hb = Spill_Bucket(b);
            if (ha != hb) return ha < hb;
        }
        return Block_Before(a, b);
    };
    for (std::size_t b = 0; b < buckets; ++b) {
        RowIndex* first = order + starts[b];
        RowIndex* last = order + starts[b + 1];
        if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
    }
}

// The least memory the merge works in, however small MemoryBytes is.
constexpr std::size_t LeastMergeBytes = 4096;
// Below this a run's read buffer costs more in system calls than it saves.
constexpr std::size_t GoodReadBytes = 64 * 1024;
// Entries a run is written out through.
constexpr std::size_t SpillWriteEntries = 512;

struct Run {
    std::uint64_t offset;  // in bytes
    std::uint64_t entries;
};

// Reads one run back through a buffer.
class RunReader {
  public:
    RunReader(TempFile& file, const Run& run, std::size_t buffer_entries)
        : in_(file, run.offset, run.entries * sizeof(SpillEntry),
              std::max<std::size_t>(buffer_entries, 1) * sizeof(SpillEntry)) {}

    const SpillEntry& Current() const { return current_; }
    // Moves to the next entry; false at the end of the run.
    bool Advance() {
        in_.Skip(read_);
        read_ = 0;
        if (!in_.Have(sizeof(SpillEntry))) return false;
        std::memcpy(&current_, in_.At(), sizeof(SpillEntry));
        read_ = sizeof(SpillEntry);
        return true;
    }

  private:
    SpillReader in_;
    SpillEntry current_;
    std::size_t read_ = 0;  // bytes of the current entry, passed on the next Advance
};

// The entries of several runs in spill order.
class Merger {
  public:
    Merger(TempFile& file, const Run* runs, std::size_t count, std::size_t buffer_entries)
        : merger_(Run_Readers<RunReader>(file, runs, count, buffer_entries)) {}

    bool Next(SpillEntry& entry) {
        const RunReader* reader = merger_.Next();
        if (reader == nullptr) return false;
        entry = reader->Current();
        return true;
    }

  private:
    struct EntryBefore {
        bool operator()(const RunReader& x, const RunReader& y) const { return Before(x.Current(), y.Current()); }
    };
    RunMerger<RunReader, EntryBefore> merger_;
};

// A row's group after spilling, in the file of its range of rows.
struct Placed {
    std::uint64_t row, first_row, size;
};

// Which rows begin a group, and how many do before a given row.
class FirstRows {
  public:
    explicit FirstRows(std::uint64_t rows)
        : words_(Words(rows)), in_block_(words_.size()), blocks_(words_.size() / 8 + 1) {}
    static std::size_t Bytes(std::uint64_t rows) {
        return Words(rows) * (sizeof(std::uint64_t) + sizeof(std::uint16_t)) +
               (Words(rows) / 8 + 1) * sizeof(std::uint64_t);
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

// Each row's (row, first row of its group, group size) in the region of a
// file that holds its range of rows, written through a buffer per range.
class RangeWriters {
  public:
    RangeWriters(TempFile& file, std::uint64_t rows, std::uint64_t range_rows, std::size_t buffer_bytes)
        : range_rows_(range_rows) {
        const std::uint64_t ranges = (rows + range_rows - 1) / range_rows;
        const std::size_t records =
            static_cast<std::size_t>(buffer_bytes / std::max<std::uint64_t>(ranges, 1) / sizeof(Placed));
        writers_.reserve(static_cast<std::size_t>(ranges));
        for (std::uint64_t r = 0; r < ranges; ++r)
            writers_.emplace_back(file, r * range_rows * sizeof(Placed),
                                  std::max<std::size_t>(records, 1) * sizeof(Placed));
    }
    void Put(std::uint64_t row, std::uint64_t first, std::uint64_t size) {
        const Placed placed{row, first, size};
        writers_[static_cast<std::size_t>(row / range_rows_)].Put(&placed, sizeof placed);
    }
    void Flush() {
        for (SpillWriter& w : writers_) w.Flush();
    }

  private:
    std::uint64_t range_rows_;
    std::vector<SpillWriter> writers_;
};

// Partitions of about this many rows: a partition's table and the cache lines
// of its values stay in the cache while it is grouped.
constexpr std::size_t PartitionRows = 2048;

// An open-addressing table of a partition's blocks to their numbers. Its
// storage is kept from partition to partition; a slot is in use only when it
// holds the current partition's mark.
class BlockTable {
  public:
    void Clear() {
        used_ = 0;
        if (++partition_ == 0) {  // the marks went round: every slot free again
            std::fill(slots_.begin(), slots_.end(), Slot{});
            partition_ = 1;
        }
    }
    // The number of block k, or `fresh` (which it then holds) when it is new.
    RowIndex Find_Or_Add(const BlockKey& k, RowIndex fresh, bool& added) {
        if (2 * (used_ + 1) > slots_.size()) Grow();
        const std::uint64_t hash = Hash_Of(k);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.partition != partition_) {
                s = {k, hash, fresh, partition_};
                ++used_;
                added = true;
                return fresh;
            }
            if (Same_Block(s.block, k)) {
                added = false;
                return s.number;
            }
        }
    }

  private:
    struct Slot {
        BlockKey block{};
        std::uint64_t hash = 0;
        RowIndex number = 0;
        std::uint32_t partition = 0;  // the mark of the partition using it
    };
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(256, 2 * old.size()), Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.partition != partition_) continue;
            std::size_t i = s.hash & mask;
            while (slots_[i].partition == partition_) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::uint32_t partition_ = 1;
};

// The groups of one block of two or more rows, as Group_Block decides them,
// with each group's size and the rows of it that count (see
// Count_Rows_Below). Its storage is kept from block to block.
class BlockGroups {
  public:
    // values: the block's, in row order; row_of(i) the row of values[i].
    template <class RowOf>
    void Group(std::span<const MatchValue> values, RowOf row_of, std::uint64_t counted_below) {
        const std::size_t n = values.size();
        into_.resize(n);
        Group_Block(values, into_);
        size_.assign(n, 0);
        counted_.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            ++size_[into_[i]];
            counted_[into_[i]] += row_of(i) < counted_below ? 1 : 0;
        }
    }
    // The index of the first value of i's group; whether i is that value.
    std::uint32_t Into(std::size_t i) const { return into_[i]; }
    bool Begins(std::size_t i) const { return into_[i] == i; }
    // Of the group whose first value is g.
    std::uint64_t Size(std::uint32_t g) const { return size_[g]; }
    std::uint64_t Counted(std::uint32_t g) const { return counted_[g]; }

  private:
    std::vector<std::uint32_t> into_;
    std::vector<std::uint64_t> size_, counted_;
};

// Groups the rows of a partition in memory, given in row order, and leaves
// in each value its group (first row) and counted size. Its storage is kept
// from partition to partition.
class PartitionGrouper {
  public:
    struct Counts {
        std::uint64_t groups = 0, in_dupe_groups = 0;
    };
    void Group(const RowBuffer& data, const RowIndex* list, std::size_t count, std::uint64_t counted_below,
               Counts& counts) {
        // Each row's block, numbered in the partition from 0.
        table_.Clear();
        sizes_.clear();
        block_of_.resize(count);
        constexpr std::size_t Ahead = 16;  // rows whose values are fetched ahead
        for (std::size_t i = 0; i < count; ++i) {
            if (i + Ahead < count) data.Prefetch(list[i + Ahead]);
            if (i + Ahead / 2 < count) data.Prefetch_Fields(list[i + Ahead / 2]);
            bool added = false;
            const RowIndex b =
                table_.Find_Or_Add(Key_Of(data.Row(list[i])), static_cast<RowIndex>(sizes_.size()), added);
            if (added) sizes_.push_back(0);
            ++sizes_[b];
            block_of_[i] = b;
        }
        // The rows of each block together, still in row order.
        const std::size_t blocks = sizes_.size();
        starts_.assign(blocks + 1, 0);
        for (std::size_t b = 0; b < blocks; ++b) starts_[b + 1] = starts_[b] + sizes_[b];
        next_.assign(starts_.begin(), starts_.end() - 1);
        by_block_.resize(count);
        for (std::size_t i = 0; i < count; ++i) by_block_[next_[block_of_[i]]++] = list[i];

        for (std::size_t b = 0; b < blocks; ++b) {
            const RowIndex* rows = by_block_.data() + starts_[b];
            const std::size_t n = sizes_[b];
            if (n == 1) {
                ++counts.groups;
                Set_Group(data.Row(rows[0]), rows[0], rows[0] < counted_below ? 1 : 0);
                continue;
            }
            values_.resize(n);
            for (std::size_t i = 0; i < n; ++i) data.Value(rows[i], values_[i]);
            groups_.Group(
                values_, [rows](std::size_t i) { return rows[i]; }, counted_below);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t g = groups_.Into(i);
                if (groups_.Begins(i)) {
                    ++counts.groups;
                    counts.in_dupe_groups += groups_.Size(g) >= 2 ? groups_.Size(g) : 0;
                }
                Set_Group(data.Row(rows[i]), rows[g], groups_.Counted(g));
            }
        }
    }

  private:
    BlockTable table_;
    std::vector<RowIndex> sizes_, block_of_, by_block_;
    std::vector<std::size_t> starts_, next_;
    std::vector<MatchValue> values_;
    BlockGroups groups_;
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
    std::uint64_t counted_below = ~std::uint64_t{0};  // see Count_Rows_Below

    // Adding: the rows not yet written out.
    RowBuffer buffer;
    std::unique_ptr<TempFile> run_file;
    std::vector<Run> runs;

    // Reading back: a group's number is the count of first rows up to its own.
    std::unique_ptr<FirstRows> first_rows;
    // In memory, the buffer holds row i at i; after spilling, the rows
    // come back one range at a time.
    std::unique_ptr<TempFile> range_file;
    std::uint64_t range_rows = 0;  // rows in each range
    std::uint64_t range_begin = 0;
    std::uint64_t range_end = 0;
    struct RangeRow {
        std::uint64_t first_row, size;
    };
    std::vector<RangeRow> range;
    std::size_t read_entries = 0;  // read buffer for loading a range
    std::vector<Placed> read_buffer;

    // Grouped by the score instead: every row's value is held there.
    std::unique_ptr<ScoredRows> scored;

    explicit State(const DupeGroupSettings& s)
        : settings(s),
          buffer(s.Score ? 0 : s.MemoryBytes),
          scored(s.Score ? std::make_unique<ScoredRows>(s.ScoreRule, *s.Score, s.MemoryBytes) : nullptr) {}

    void Spill_Run();
    void Group_In_Memory();
    void Group_Runs();
    void Merge_Runs_Down(std::size_t budget);
    void Load_Range();
};

void DupeGroups::State::Spill_Run() {
    const std::size_t buffered = buffer.Rows();
    const std::uint64_t first_row = rows - buffered;
    {
        auto order = std::make_unique_for_overwrite<RowIndex[]>(buffered);
        Sort_For_Spill(buffer, order.get());
        if (!run_file) run_file = std::make_unique<TempFile>(settings.TempDir);
        const std::uint64_t offset = runs.empty() ? 0 : runs.back().offset + runs.back().entries * sizeof(SpillEntry);
        SpillWriter writer(*run_file, offset, SpillWriteEntries * sizeof(SpillEntry));
        constexpr std::size_t Ahead = 16;  // rows whose values are fetched ahead
        for (std::size_t i = 0; i < buffered; ++i) {
            if (i + Ahead < buffered) buffer.Prefetch(order[i + Ahead]);
            SpillEntry e;
            buffer.Value(order[i], e.value);
            e.order = Spill_Bucket(Key_Of(e.value)) << RowBits | (first_row + order[i]);
            writer.Put(&e, sizeof e);
        }
        writer.Flush();
        runs.push_back({offset, buffered});
    }
    buffer.Clear();
}

// The rows of the buffer are 0 to buffered-1. Each thread lists its share of
// the rows by partition (a partition's rows stay in row order, so its first
// row of a block is the block's first row anywhere); then the partitions are
// grouped a few at a time on each thread, and every value becomes (its
// group's number, group size).
void DupeGroups::State::Group_In_Memory() {
    const RowBuffer& data = buffer;
    const std::size_t n = buffer.Rows();
    const unsigned threads =
        static_cast<unsigned>(std::clamp<std::size_t>(n / (4 * PartitionRows), 1, settings.Threads + 1));
    const int partition_bits = std::bit_width(std::max<std::size_t>(n / PartitionRows, 1)) - 1;
    const std::size_t partitions = std::size_t{1} << partition_bits;
    auto partition_of = [&data, partition_bits](std::size_t row) {
        return partition_bits == 0 ? 0
                                   : static_cast<std::size_t>(Hash_Of(Key_Of(data.Row(row))) >> (64 - partition_bits));
    };
    // Thread t's share is rows [share * t, share * (t + 1)), whole words of
    // the first-row bitmap.
    const std::size_t share = ((n + threads - 1) / threads + 63) & ~std::size_t{63};
    auto rows_of = [&](std::size_t t) {
        return std::pair{std::min(n, share * t), t + 1 == threads ? n : std::min(n, share * (t + 1))};
    };

    // place[t * partitions + p]: where thread t's next row of partition p goes.
    std::vector<std::size_t> place(threads * partitions, 0);
    In_Parallel(threads, [&](std::size_t t) {
        const auto [begin, end] = rows_of(t);
        std::size_t* count = place.data() + t * partitions;
        for (std::size_t row = begin; row < end; ++row) ++count[partition_of(row)];
    });
    std::vector<std::size_t> partition_starts(partitions + 1, 0);
    std::size_t at = 0;
    for (std::size_t p = 0; p < partitions; ++p) {
        partition_starts[p] = at;
        for (std::size_t t = 0; t < threads; ++t) {
            const std::size_t count = place[t * partitions + p];
            place[t * partitions + p] = at;
            at += count;
        }
    }
    partition_starts[partitions] = n;
    auto by_partition = std::make_unique_for_overwrite<RowIndex[]>(n);
    In_Parallel(threads, [&](std::size_t t) {
        const auto [begin, end] = rows_of(t);
        std::size_t* next_place = place.data() + t * partitions;
        for (std::size_t row = begin; row < end; ++row) {
            by_partition[next_place[partition_of(row)]++] = static_cast<RowIndex>(row);
        }
    });

    std::atomic<std::size_t> next_partition{0};
    std::vector<PartitionGrouper::Counts> thread_counts(threads);
    In_Parallel(threads, [&](std::size_t t) {
        PartitionGrouper grouper;
        for (std::size_t p; (p = next_partition.fetch_add(1, std::memory_order_relaxed)) < partitions;) {
            grouper.Group(data, by_partition.get() + partition_starts[p], partition_starts[p + 1] - partition_starts[p],
                          counted_below, thread_counts[t]);
        }
    });
    by_partition.reset();
    buffer.Give_Back_Fields();
    for (const PartitionGrouper::Counts& c : thread_counts) {
        groups += c.groups;
        in_dupe_groups += c.in_dupe_groups;
    }
    if (!settings.NumberGroups) return;
    // A row begins its group where the group's first row is its own.
    first_rows = std::make_unique<FirstRows>(rows);
    In_Parallel(threads, [&](std::size_t t) {
        const auto [begin, end] = rows_of(t);
        for (std::size_t row = begin; row < end; ++row) {
            if (Group_Number(data.Row(row)) == row) first_rows->Mark(row);
        }
    });
    first_rows->Count();
    // Every value takes its group's number, so that reading it back is a load.
    In_Parallel(threads, [&](std::size_t t) {
        const auto [begin, end] = rows_of(t);
        for (std::size_t row = begin; row < end; ++row) {
            CompactRow& r = data.Row(row);
            Set_Group(r, first_rows->Before(Group_Number(r)) + 1, Group_Size(r));
        }
    });
    first_rows.reset();
}

// Merges runs into fewer, longer runs until a single merge can take them all.
void DupeGroups::State::Merge_Runs_Down(std::size_t budget) {
    const std::size_t fan_in = std::max<std::size_t>(2, budget / GoodReadBytes);
    while (runs.size() > fan_in) {
        auto merged_file = std::make_unique<TempFile>(settings.TempDir);
        std::vector<Run> merged;
        const std::size_t buffer_entries = budget / (fan_in + 1) / sizeof(SpillEntry);
        SpillWriter writer(*merged_file, 0, std::max<std::size_t>(buffer_entries, 1) * sizeof(SpillEntry));
        for (std::size_t i = 0; i < runs.size(); i += fan_in) {
            const std::size_t count = std::min(fan_in, runs.size() - i);
            Merger merger(*run_file, runs.data() + i, count, buffer_entries);
            const std::uint64_t begin = writer.Offset();
            std::uint64_t entries = 0;
            for (SpillEntry e; merger.Next(e); ++entries) writer.Put(&e, sizeof e);
            writer.Flush();
            merged.push_back({begin, entries});
        }
        run_file = std::move(merged_file);
        runs = std::move(merged);
    }
}

void DupeGroups::State::Group_Runs() {
    if (buffer.Rows() > 0) Spill_Run();
    buffer.Release();

    // Memory from here on: the first-row bitmap, then the merge's buffers (half
    // for reading runs, a quarter for the ranges' writers; the block being
    // grouped besides, as large as it is), later a range of rows (half) and
    // its read buffer (a quarter).
    const std::size_t bitmap = FirstRows::Bytes(rows);
    const std::size_t budget =
        std::max(settings.MemoryBytes > bitmap ? settings.MemoryBytes - bitmap : 0, LeastMergeBytes);
    Merge_Runs_Down(budget / 2);
    first_rows = std::make_unique<FirstRows>(rows);

    range_rows = std::max<std::uint64_t>(1, budget / 2 / sizeof(State::RangeRow));
    read_entries = std::max<std::size_t>(1, budget / 4 / sizeof(Placed));
    range_file = std::make_unique<TempFile>(settings.TempDir);
    RangeWriters ranges(*range_file, rows, range_rows, budget / 4);

    Merger merger(*run_file, runs.data(), runs.size(), budget / 2 / runs.size() / sizeof(SpillEntry));
    std::vector<MatchValue> values;     // the block's, in row order
    std::vector<std::uint64_t> row_of;  // the row of each
    BlockGroups block;
    SpillEntry e{};
    bool more = merger.Next(e);
    while (more) {
        values.clear();
        row_of.clear();
        do {
            values.push_back(e.value);
            row_of.push_back(Row(e));
            more = merger.Next(e);
        } while (more && Same_Block(Key_Of(e.value), Key_Of(values.front())));
        if (values.size() == 1) {
            const std::uint64_t row = row_of[0];
            ++groups;
            first_rows->Mark(row);
            ranges.Put(row, row, row < counted_below ? 1 : 0);
            continue;
        }
        block.Group(
            values, [&row_of](std::size_t i) { return row_of[i]; }, counted_below);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::uint32_t g = block.Into(i);
            if (block.Begins(i)) {
                ++groups;
                in_dupe_groups += block.Size(g) >= 2 ? block.Size(g) : 0;
                first_rows->Mark(row_of[i]);
            }
            ranges.Put(row_of[i], row_of[g], block.Counted(g));
        }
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
    std::uint64_t offset = range_begin * sizeof(Placed);
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(read_buffer.size(), count - done);
        range_file->Read(read_buffer.data(), n * sizeof(Placed), offset);
        offset += n * sizeof(Placed);
        for (std::size_t i = 0; i < n; ++i) {
            const Placed& p = read_buffer[i];
            if (p.row < range_begin || p.row >= range_end) {
                throw TempFileError("a temporary file of the dupe grouping holds a row out of place");
            }
            range[static_cast<std::size_t>(p.row - range_begin)] = {p.first_row, p.size};
        }
        done += n;
    }
}

DupeGroups::DupeGroups(const DupeGroupSettings& settings) : state_(std::make_unique<State>(settings)) {}

DupeGroups::~DupeGroups() = default;

namespace {

// Runs step, and after a failure refuses every later step.
template <class Step>
void Guarded(bool& failed, Step step) {
    if (failed) throw TempFileError("the dupe grouping cannot go on after an earlier failure");
    try {
        step();
    } catch (...) {
        failed = true;
        throw;
    }
}

}  // namespace

void DupeGroups::Add(const MatchValue* values, std::size_t count) {
    State& s = *state_;
    if (s.finished) throw std::logic_error("dupe grouping: a row added after Finish");
    if (count > MaxRows - s.rows) throw std::length_error("dupe grouping: more rows than a spilled run can number");
    if (s.scored) {
        s.scored->Add(values, count);
        s.rows += count;
        return;
    }
    for (; count > 0; --count, ++values) {
        if (s.failed || !s.buffer.Put(*values)) {
            Guarded(s.failed, [&s] { s.Spill_Run(); });
            if (!s.buffer.Put(*values)) throw std::logic_error("dupe grouping: a row does not fit an empty buffer");
        }
        ++s.rows;
    }
}

void DupeGroups::Count_Rows_Below(std::uint64_t rows) {
    if (state_->finished) throw std::logic_error("dupe grouping: Count_Rows_Below after Finish");
    state_->counted_below = rows;
    if (state_->scored) state_->scored->Count_Rows_Below(rows);
}

void DupeGroups::Finish() {
    State& s = *state_;
    if (s.finished && !s.failed) return;
    Guarded(s.failed, [&s] {
        s.finished = true;
        if (s.scored) {
            s.scored->Finish();
            s.groups = s.scored->Groups();
            s.in_dupe_groups = s.scored->Rows_In_Dupe_Groups();
        } else if (s.runs.empty()) {
            s.Group_In_Memory();
        } else {
            s.Group_Runs();
            // What loading the ranges takes, made once the merge's buffers are gone: nothing is
            // allocated while the rows are read back.
            s.range.reserve(static_cast<std::size_t>(std::min(s.range_rows, s.rows)));
            s.read_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(s.read_entries, s.range_rows)));
        }
    });
}

bool DupeGroups::Next(std::uint64_t& group, std::uint64_t& size) {
    State& s = *state_;
    if (!s.finished || s.failed) Finish();
    if (s.next == s.rows) return false;
    const std::uint64_t row = s.next;
    if (s.scored) {
        s.scored->At(row, s.settings.NumberGroups, group, size);
    } else if (s.range_file) {
        if (row == s.range_end) Guarded(s.failed, [&s] { s.Load_Range(); });
        const State::RangeRow& p = s.range[static_cast<std::size_t>(row - s.range_begin)];
        group = s.settings.NumberGroups ? s.first_rows->Before(p.first_row) + 1 : p.first_row;
        size = p.size;
    } else {
        const CompactRow& e = s.buffer.Row(static_cast<std::size_t>(row));
        group = Group_Number(e);
        size = Group_Size(e);
    }
    ++s.next;
    return true;
}

bool DupeGroups::In_Memory() const { return state_->finished && !state_->failed && !state_->range_file; }

void DupeGroups::At(std::uint64_t first_row, std::size_t count, RowGroup* groups) const {
    const State& s = *state_;
    if (!In_Memory() || first_row > s.rows || count > s.rows - first_row) {
        throw std::logic_error("dupe grouping: At without the rows in memory");
    }
    for (std::size_t i = 0; i < count && s.scored; ++i) {
        s.scored->At(first_row + i, s.settings.NumberGroups, groups[i].group, groups[i].size);
    }
    for (std::size_t i = 0; i < count && !s.scored; ++i) {
        const CompactRow& e = s.buffer.Row(static_cast<std::size_t>(first_row) + i);
        groups[i] = {Group_Number(e), Group_Size(e)};
    }
}

void DupeGroups::Done_Before(std::uint64_t row) {
    if (In_Memory() && !state_->scored)
        state_->buffer.Give_Back_Before(static_cast<std::size_t>(std::min(row, state_->rows)));
}

std::uint64_t DupeGroups::Rows() const { return state_->rows; }
std::uint64_t DupeGroups::Groups() const { return state_->groups; }
const matchkey::ScoredGroups* DupeGroups::Scored() const {
    return state_->scored && state_->finished ? &state_->scored->Scored() : nullptr;
}
std::uint64_t DupeGroups::RowsInDupeGroups() const { return state_->in_dupe_groups; }
