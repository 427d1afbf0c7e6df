#include "apps/matchkey/dupe_groups.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "apps/matchkey/run_merger.h"
#include "apps/matchkey/temp_files.h"
#include "keying/match_groups.h"

using namespace matchkey;

// How it works. Each row is one 32-byte entry: its match value (core and
// place) and its row number. Entries collect in one buffer, which leaves room
// within MemoryBytes for the lists by partition below (4 bytes a row).
//
// When the rows fit, Finish groups them in place with hashing: the rows are
// listed by a hash of their core in partitions small enough for the cache
// (each list in row order), and each partition is grouped on its own with a
// small hash table of cores, several partitions at once. A core holds its
// place groups (keying/match_groups.h), often just one; where it has more,
// a second table finds them by core and place, and the rule joins them.
// Every entry then holds the first row of its group and the group's size,
// and once the first rows are marked and counted, the group's number in
// place of its first row.
//
// When the buffer fills, it is sorted and written as a run to a temporary
// file. Finish merges the runs (in several passes if there are too many for
// the memory) into one stream in core, place and row order. The rows of a
// core wait (in memory up to a limit, beyond it in a file) until its place
// groups are joined; then each row's (row, first row of its group, group
// size) goes to the region of a second file that holds its range of rows.
// Next reads those regions back one range at a time.
//
// Either way a group's number is the count of first rows up to its own, from
// a bitmap of the first rows (a bit a row).

namespace {

// Memory. A row costs 32 bytes while rows are added (its Entry) and 4 more
// while the rows are grouped in memory (a RowIndex in the partitions' lists),
// 36 in all; the tables of a partition and the place groups are per
// partition, small and reused. The buffer holds at most 2^32 - 1 rows (see
// State), so a RowIndex of four bytes numbers every row in memory; spilled
// runs number their rows in eight.
//
// One row's entry. What its words hold changes with the phase, each read and
// written through the accessors below:
//   adding and spilled runs:  core, place, row      (Row)
//   grouping in memory:       core, place, the core's hash, then the row's
//                             place group           (the row is the entry's index)
//   grouped:                  the group's number and size in place of the core
struct Entry {
    std::uint64_t core[2];
    std::uint64_t place;
    std::uint64_t extra;
};
static_assert(sizeof(Entry) == 32);

std::uint64_t Row(const Entry& e) { return e.extra; }
std::uint64_t Core_Hash_Of(const Entry& e) { return e.extra; }
void Set_Core_Hash(Entry& e, std::uint64_t hash) { e.extra = hash; }
std::uint64_t Place_Group(const Entry& e) { return e.extra; }
void Set_Place_Group(Entry& e, std::uint64_t group) { e.extra = group; }
std::uint64_t Group_Number(const Entry& e) { return e.core[0]; }
std::uint64_t Group_Size(const Entry& e) { return e.core[1]; }
void Set_Group(Entry& e, std::uint64_t number, std::uint64_t size) {
    e.core[0] = number;
    e.core[1] = size;
}

bool Before(const Entry& x, const Entry& y) {
    if (x.core[0] != y.core[0]) return x.core[0] < y.core[0];
    if (x.core[1] != y.core[1]) return x.core[1] < y.core[1];
    if (x.place != y.place) return x.place < y.place;
    return Row(x) < Row(y);
}

bool Same_Core(const Entry& x, const Entry& y) { return x.core[0] == y.core[0] && x.core[1] == y.core[1]; }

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

// Sorts entries by core, place and row: a byte of the match value at a time
// from the top of its first word, passing over bytes that are the same
// throughout, then the small buckets by comparison.
void Sort_Entries(Entry* data, std::size_t n, int byte = 0, int splits = 0) {
    constexpr int Splits = 3;
    constexpr int ValueBytes = 24;
    if (n <= 64 || splits == Splits || byte == ValueBytes) {
        std::sort(data, data + n, Before);
        return;
    }
    const int shift = 56 - 8 * (byte % 8);
    const int word = byte / 8;
    std::vector<std::size_t> starts;
    Distribute(
        data, n, 256,
        [shift, word](const Entry& e) {
            const std::uint64_t w = word == 0 ? e.core[0] : word == 1 ? e.core[1] : e.place;
            return static_cast<std::size_t>(w >> shift & 255);
        },
        starts);
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t count = starts[b + 1] - starts[b];
        if (count == n) {
            Sort_Entries(data, n, byte + 1, splits);
            return;
        }
        Sort_Entries(data + starts[b], count, byte + 1, splits + 1);
    }
}

// The least memory the merge works in, however small MemoryBytes is.
constexpr std::size_t LeastMergeBytes = 4096;
// Below this a run's read buffer costs more in system calls than it saves.
constexpr std::size_t GoodReadBytes = 64 * 1024;

// Memory for a fixed number of entries, resident only as far as it is used:
// the rows seen so far, not the limit, decide what the process holds.
class EntryBuffer {
  public:
    explicit EntryBuffer(std::size_t entries) {
        // Where the system cannot reserve that much address space, a smaller
        // buffer only means spilling sooner; it then takes a quarter of what
        // it could have, leaving the rest to the program's other needs.
        for (bool cut = false;; entries /= 2) {
            bytes_ = std::max<std::size_t>(entries, 2) * sizeof(Entry);
            void* p =
                ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) {
                if (entries <= 2) throw std::bad_alloc();
                cut = true;
                continue;
            }
            if (cut && entries > 8) {
                ::munmap(p, bytes_);
                entries /= 2;  // and once more as the loop goes on
                cut = false;
                continue;
            }
            // Large pages where the system has them: far fewer page faults
            // while the rows come in. Only a hint.
            (void)::madvise(p, bytes_, MADV_HUGEPAGE);
            data_ = static_cast<Entry*>(p);
            capacity_ = bytes_ / sizeof(Entry);
            return;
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
    // The pages wholly below entry `end` go back to the system (they read as
    // zeros if touched again).
    void Give_Back_Before(std::size_t end) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t bytes = std::min(end, capacity_) * sizeof(Entry) / page * page;
        if (bytes > given_back_) {
            (void)::madvise(reinterpret_cast<char*>(data_) + given_back_, bytes - given_back_, MADV_DONTNEED);
            given_back_ = bytes;
        }
    }

  private:
    Entry* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t bytes_ = 0;
    std::size_t given_back_ = 0;
};

struct Run {
    std::uint64_t offset;  // in bytes
    std::uint64_t entries;
};

// Reads one run back through a buffer.
class RunReader {
  public:
    RunReader(TempFile& file, const Run& run, std::size_t buffer_entries)
        : file_(&file), offset_(run.offset), left_(run.entries), buffer_(std::max<std::size_t>(buffer_entries, 1)) {}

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
    Merger(TempFile& file, const Run* runs, std::size_t count, std::size_t buffer_entries)
        : merger_(Run_Readers<RunReader>(file, runs, count, buffer_entries)) {}

    bool Next(Entry& entry) {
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

// Appends records (entries, or rows placed) to a temporary file through a buffer.
template <class Record>
class RecordWriter {
  public:
    RecordWriter(TempFile& file, std::uint64_t offset, std::size_t buffer_records) : file_(&file), offset_(offset) {
        buffer_.reserve(std::max<std::size_t>(buffer_records, 1));
    }
    void Put(const Record& record) {
        buffer_.push_back(record);
        if (buffer_.size() == buffer_.capacity()) Flush();
    }
    void Flush() {
        file_->Write(buffer_.data(), buffer_.size() * sizeof(Record), offset_);
        offset_ += buffer_.size() * sizeof(Record);
        buffer_.clear();
    }
    std::uint64_t Offset() const { return offset_; }

  private:
    TempFile* file_;
    std::uint64_t offset_;
    std::vector<Record> buffer_;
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

// The rows of one core, in order: in memory up to a limit, beyond it in a
// file, until their groups are known.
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
        const std::size_t records =
            static_cast<std::size_t>(buffer_bytes / std::max<std::uint64_t>(ranges, 1) / sizeof(Placed));
        writers_.reserve(static_cast<std::size_t>(ranges));
        for (std::uint64_t r = 0; r < ranges; ++r)
            writers_.emplace_back(file, r * range_rows * sizeof(Placed), records);
    }
    void Put(std::uint64_t row, std::uint64_t first, std::uint64_t size) {
        writers_[static_cast<std::size_t>(row / range_rows_)].Put({row, first, size});
    }
    void Flush() {
        for (RecordWriter<Placed>& w : writers_) w.Flush();
    }

  private:
    std::uint64_t range_rows_;
    std::vector<RecordWriter<Placed>> writers_;
};

// What the grouping in memory needs beyond its entries: a list of the rows by
// partition, 4 bytes a row.
using RowIndex = std::uint32_t;
constexpr std::size_t InMemoryRowBytes = sizeof(Entry) + sizeof(RowIndex);

// Partitions of about this many rows: a partition's table and the cache lines
// of its entries stay in the cache while it is grouped.
constexpr std::size_t PartitionRows = 2048;

std::uint64_t Core_Hash(std::uint64_t a, std::uint64_t b) {
    std::uint64_t h = a ^ (std::rotl(b, 32) * 0x9e3779b97f4a7c15);
    h = (h ^ (h >> 31)) * 0xbf58476d1ce4e5b9;
    h = (h ^ (h >> 29)) * 0x94d049bb133111eb;
    return h ^ (h >> 32);
}

// A zip place group's city is that of its first row that has one: the place
// group takes the row's place when it is earlier than the one it has.
template <class Row>
void Take_City(PlaceGroup& g, std::uint64_t place, Row row, Row& city_row) {
    if (!place::Has_Zip(place) || !place::Has_City(place)) return;
    if (!place::Has_City(g.Place) || row < city_row) {
        g.Place = place;
        city_row = row;
    }
}

// The first row, size and counted rows (see Count_Rows_Below) of each place
// group's whole group, after the place groups of a core are joined: indexed
// by place group, valid at the one each joins (its Into).
struct JoinedGroups {
    std::vector<std::uint64_t> first_row, size, counted;
    template <class Places>
    void Of(const Places& places, const std::vector<std::uint64_t>& counted_rows, std::size_t count) {
        first_row.resize(count);
        size.resize(count);
        counted.resize(count);
        for (std::size_t g = 0; g < count; ++g) {
            first_row[g] = places[g].FirstRow;
            size[g] = places[g].Size;
            counted[g] = counted_rows[g];
        }
        for (std::size_t g = 0; g < count; ++g) {
            const std::size_t into = places[g].Into;
            if (into == g) continue;
            first_row[into] = std::min(first_row[into], places[g].FirstRow);
            size[into] += places[g].Size;
            counted[into] += counted_rows[g];
        }
    }
};

// An open-addressing table of a partition's keys (two words or three) to
// numbers. Its storage is kept from partition to partition; a slot is in use
// only when it holds the current partition's mark.
template <std::size_t Words>
class PartitionTable {
  public:
    using Key = std::array<std::uint64_t, Words>;
    void Clear() {
        used_ = 0;
        if (++partition_ == 0) {  // the marks went round: every slot free again
            std::fill(slots_.begin(), slots_.end(), Slot{});
            partition_ = 1;
        }
    }
    // The number of key, or `fresh` (which it then holds) when it is new.
    RowIndex Find_Or_Add(const Key& key, std::uint64_t hash, RowIndex fresh, bool& added) {
        if (2 * (used_ + 1) > slots_.size()) Grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.partition != partition_) {
                s = {key, hash, fresh, partition_};
                ++used_;
                added = true;
                return fresh;
            }
            if (Same(s.key, key)) {
                added = false;
                return s.number;
            }
        }
    }

  private:
    static bool Same(const Key& x, const Key& y) {
        bool same = true;
        for (std::size_t w = 0; w < Words; ++w) same &= x[w] == y[w];
        return same;
    }
    struct Slot {
        Key key{};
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

// The groups of one partition: its cores, each found by one look-up, and each
// core's place groups in a list from its first, so that the rule can join
// those of a core that has more. A core with one place group (most of them)
// needs no more; the place groups of a core with more are found in a second
// table, by core and place.
class PartitionGroups {
  public:
    void Clear() {
        places_.clear();
        several_.clear();
        core_index_.Clear();
        place_index_.Clear();
    }
    // The place group of row's value (its number in this partition), begun by
    // row when it is new. Rows come in row order; hash is that of the core.
    // Rows numbered below counted_below count in Counted.
    RowIndex Place_Group_Of(const Entry& e, std::uint64_t hash, RowIndex row, std::uint64_t counted_below) {
        const auto fresh = static_cast<RowIndex>(places_.size());
        const RowIndex counted = row < counted_below ? 1 : 0;
        bool added = false;
        const RowIndex first = core_index_.Find_Or_Add({e.core[0], e.core[1]}, hash, fresh, added);
        if (!added) {
            const RowIndex g = Place_Of_Core(e, hash, first, fresh);
            if (g != fresh) {
                Place& p = places_[g];
                ++p.group.Size;
                p.counted += counted;
                Take_City(p.group, e.place, row, p.city_row);
                return g;
            }
        }
        places_.push_back({{e.place, row, 1, fresh}, row, counted, None, 1});
        if (!added) Add_To_Core(e, hash, first, fresh);
        return fresh;
    }
    // After the partition's rows: the place groups of each core joined, and
    // every place group holding its whole group's first row, size and
    // counted rows.
    void Join() {
        for (const RowIndex first : several_) {
            members_.clear();
            scratch_.clear();
            for (RowIndex g = first; g != None; g = places_[g].next) {
                members_.push_back(g);
                scratch_.push_back(places_[g].group);
            }
            Join_Places(scratch_);
            for (std::size_t i = 0; i < members_.size(); ++i) {
                places_[members_[i]].group.Into = members_[scratch_[i].Into];
            }
            for (const RowIndex g : members_) {
                const Place& from = places_[g];
                Place& to = places_[from.group.Into];
                if (&to == &from) continue;
                to.group.FirstRow = std::min(to.group.FirstRow, from.group.FirstRow);
                to.group.Size += from.group.Size;
                to.counted += from.counted;
            }
            for (const RowIndex g : members_) {
                Place& p = places_[g];
                const Place& to = places_[p.group.Into];
                p.group.FirstRow = to.group.FirstRow;
                p.group.Size = to.group.Size;
                p.counted = to.counted;
            }
        }
    }
    // After Join: the first row and size of a place group's group, and
    // whether it is the place group that stands for the group.
    std::uint64_t First_Row(RowIndex g) const { return places_[g].group.FirstRow; }
    std::uint64_t Size(RowIndex g) const { return places_[g].group.Size; }
    std::uint64_t Counted(RowIndex g) const { return places_[g].counted; }
    bool Stands_For_Group(RowIndex g) const { return places_[g].group.Into == g; }
    std::size_t Place_Groups() const { return places_.size(); }

  private:
    static constexpr RowIndex None = ~RowIndex{0};
    struct Place {
        PlaceGroup group;
        RowIndex city_row;  // the row a zip place group's city comes from
        RowIndex counted;   // its rows that count (see Count_Rows_Below)
        RowIndex next;      // the core's next place group, or None
        RowIndex places;    // in a core's first place group: how many the core has
    };
    // The place group of e's place in the core whose first place group is
    // `first`, or `fresh` where there is none (then in place_index_ if the
    // core's place groups are).
    RowIndex Place_Of_Core(const Entry& e, std::uint64_t hash, RowIndex first, RowIndex fresh) {
        const std::uint64_t key = Place_Group_Key(e.place);
        if (places_[first].places == 1) return Place_Group_Key(places_[first].group.Place) == key ? first : fresh;
        bool added = false;
        return place_index_.Find_Or_Add({e.core[0], e.core[1], key}, Core_Hash(hash, key), fresh, added);
    }
    // Lists place group g, new, with the others of its core after the first;
    // the core's second puts the first and itself in place_index_.
    void Add_To_Core(const Entry& e, std::uint64_t hash, RowIndex first, RowIndex g) {
        Place& core = places_[first];
        places_[g].next = core.next;
        core.next = g;
        if (++core.places > 2) return;
        several_.push_back(first);
        for (const RowIndex p : {first, g}) {
            const std::uint64_t key = Place_Group_Key(places_[p].group.Place);
            bool added = false;
            place_index_.Find_Or_Add({e.core[0], e.core[1], key}, Core_Hash(hash, key), p, added);
        }
    }
    PartitionTable<2> core_index_;   // a core's first place group
    PartitionTable<3> place_index_;  // the place groups of cores that have more than one
    std::vector<Place> places_;
    std::vector<RowIndex> several_;  // the first place group of each core that has more
    std::vector<RowIndex> members_;
    std::vector<PlaceGroup> scratch_;
};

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

struct DupeGroups::State {
    DupeGroupSettings settings;
    std::uint64_t rows = 0;
    std::uint64_t groups = 0;
    std::uint64_t in_dupe_groups = 0;
    bool finished = false;
    bool failed = false;  // a temporary file failed: nothing more can be trusted
    std::uint64_t next = 0;
    std::uint64_t counted_below = ~std::uint64_t{0};  // see Count_Rows_Below

    // Adding: the entries not yet written out.
    EntryBuffer buffer;
    std::size_t buffered = 0;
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
    struct RangeRow {
        std::uint64_t first_row, size;
    };
    std::vector<RangeRow> range;
    std::size_t read_entries = 0;  // read buffer for loading a range
    std::vector<Placed> read_buffer;

    // The buffer leaves room for the rows' list by partition, and holds no
    // more rows than a RowIndex can count.
    explicit State(const DupeGroupSettings& s)
        : settings(s), buffer(std::min<std::size_t>(s.MemoryBytes / InMemoryRowBytes, ~RowIndex{0})) {}

    void Spill_Run();
    void Group_In_Memory();
    void Group_Runs();
    void Merge_Runs_Down(std::size_t budget);
    void Load_Range();
};

void DupeGroups::State::Spill_Run() {
    Entry* data = buffer.Data();
    Sort_Entries(data, buffered);
    if (!run_file) run_file = std::make_unique<TempFile>(settings.TempDir);
    const std::uint64_t offset = runs.empty() ? 0 : runs.back().offset + runs.back().entries * sizeof(Entry);
    run_file->Write(data, buffered * sizeof(Entry), offset);
    runs.push_back({offset, buffered});
    buffered = 0;
}

// The rows of the buffer are 0 to buffered-1. Each thread lists its share of
// the rows by partition (a partition's rows stay in row order, so its first
// row with a key is the key's first row anywhere); then the partitions are
// grouped a few at a time on each thread, and every entry becomes
// (its group's number, group size).
void DupeGroups::State::Group_In_Memory() {
    Entry* data = buffer.Data();
    const std::size_t n = buffered;
    const unsigned threads =
        static_cast<unsigned>(std::clamp<std::size_t>(n / (4 * PartitionRows), 1, settings.Threads + 1));
    const int partition_bits = std::bit_width(std::max<std::size_t>(n / PartitionRows, 1)) - 1;
    const std::size_t partitions = std::size_t{1} << partition_bits;
    auto partition_of = [partition_bits](std::uint64_t hash) {
        return partition_bits == 0 ? 0 : static_cast<std::size_t>(hash >> (64 - partition_bits));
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
        // The row number is the entry's index: its place holds the core's hash from here on.
        for (std::size_t row = begin; row < end; ++row) {
            Set_Core_Hash(data[row], Core_Hash(data[row].core[0], data[row].core[1]));
            ++count[partition_of(Core_Hash_Of(data[row]))];
        }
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
            by_partition[next_place[partition_of(Core_Hash_Of(data[row]))]++] = static_cast<RowIndex>(row);
        }
    });

    std::atomic<std::size_t> next_partition{0};
    std::vector<std::uint64_t> thread_groups(threads), thread_in_dupe_groups(threads);
    In_Parallel(threads, [&](std::size_t t) {
        PartitionGroups table;
        constexpr std::size_t Ahead = 16;  // rows whose entries are fetched ahead
        for (std::size_t p; (p = next_partition.fetch_add(1, std::memory_order_relaxed)) < partitions;) {
            const RowIndex* list = by_partition.get() + partition_starts[p];
            const std::size_t count = partition_starts[p + 1] - partition_starts[p];
            table.Clear();
            for (std::size_t i = 0; i < count; ++i) {
                if (i + Ahead < count) __builtin_prefetch(&data[list[i + Ahead]], 1);
                Entry& e = data[list[i]];
                Set_Place_Group(e, table.Place_Group_Of(e, Core_Hash_Of(e), list[i], counted_below));
            }
            table.Join();
            for (std::size_t i = 0; i < count; ++i) {
                Entry& e = data[list[i]];
                const auto g = static_cast<RowIndex>(Place_Group(e));
                Set_Group(e, table.First_Row(g), table.Counted(g));
            }
            for (std::size_t g = 0; g < table.Place_Groups(); ++g) {
                const auto place_group = static_cast<RowIndex>(g);
                if (!table.Stands_For_Group(place_group)) continue;
                ++thread_groups[t];
                const std::uint64_t size = table.Size(place_group);
                thread_in_dupe_groups[t] += size >= 2 ? size : 0;
            }
        }
    });
    by_partition.reset();
    for (std::size_t t = 0; t < threads; ++t) {
        groups += thread_groups[t];
        in_dupe_groups += thread_in_dupe_groups[t];
    }
    if (!settings.NumberGroups) return;
    // A row begins its group where the group's first row is its own.
    first_rows = std::make_unique<FirstRows>(rows);
    In_Parallel(threads, [&](std::size_t t) {
        const auto [begin, end] = rows_of(t);
        for (std::size_t row = begin; row < end; ++row) {
            if (Group_Number(data[row]) == row) first_rows->Mark(row);
        }
    });
    first_rows->Count();
    // Every entry takes its group's number, so that reading it back is a load.
    In_Parallel(threads, [&](std::size_t t) {
        const auto [begin, end] = rows_of(t);
        for (std::size_t row = begin; row < end; ++row) {
            Set_Group(data[row], first_rows->Before(Group_Number(data[row])) + 1, Group_Size(data[row]));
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
        const std::size_t buffer_entries = budget / (fan_in + 1) / sizeof(Entry);
        RecordWriter<Entry> writer(*merged_file, 0, buffer_entries);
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
    const std::size_t budget =
        std::max(settings.MemoryBytes > bitmap ? settings.MemoryBytes - bitmap : 0, LeastMergeBytes);
    Merge_Runs_Down(budget / 2);
    first_rows = std::make_unique<FirstRows>(rows);

    range_rows = std::max<std::uint64_t>(1, budget / 2 / sizeof(State::RangeRow));
    read_entries = std::max<std::size_t>(1, budget / 2 / sizeof(Entry));
    range_file = std::make_unique<TempFile>(settings.TempDir);
    RangeWriters ranges(*range_file, rows, range_rows, budget / 4);
    GroupRows rows_of_core(settings.TempDir, budget / 4 / sizeof(std::uint64_t));

    Merger merger(*run_file, runs.data(), runs.size(), budget / 2 / runs.size() / sizeof(Entry));
    std::vector<PlaceGroup> places;        // the core's, in stream order
    std::vector<std::uint64_t> city_rows;  // the row each one's city comes from
    std::vector<std::uint64_t> counted;    // each one's rows that count
    JoinedGroups joined;
    Entry e{};
    bool more = merger.Next(e);
    while (more) {
        const Entry core = e;
        places.clear();
        city_rows.clear();
        counted.clear();
        do {
            const std::uint64_t row = Row(e);
            if (places.empty() || Place_Group_Key(places.back().Place) != Place_Group_Key(e.place)) {
                places.push_back({e.place, row, 0, places.size()});
                city_rows.push_back(row);
                counted.push_back(0);
            }
            PlaceGroup& g = places.back();
            ++g.Size;
            counted.back() += row < counted_below ? 1 : 0;
            g.FirstRow = std::min(g.FirstRow, row);  // a zip's rows come by city, then row
            Take_City(g, e.place, row, city_rows.back());
            rows_of_core.Add(row);
            more = merger.Next(e);
        } while (more && Same_Core(e, core));
        if (places.size() > 1) Join_Places(places);
        joined.Of(places, counted, places.size());
        for (std::size_t g = 0; g < places.size(); ++g) {
            if (places[g].Into != g) continue;
            ++groups;
            if (joined.size[g] >= 2) in_dupe_groups += joined.size[g];
            first_rows->Mark(joined.first_row[g]);
        }
        // The rows come back in stream order: each place group's in turn.
        std::size_t g = 0;
        std::uint64_t left = places[0].Size;
        rows_of_core.Take([&](std::uint64_t row) {
            while (left == 0) left = places[++g].Size;
            --left;
            const std::size_t into = places[g].Into;
            ranges.Put(row, joined.first_row[into], joined.counted[into]);
        });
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
    while (count > 0) {
        if (s.failed || s.buffered == s.buffer.Capacity()) Guarded(s.failed, [&s] { s.Spill_Run(); });
        const std::size_t n = std::min(count, s.buffer.Capacity() - s.buffered);
        Entry* to = s.buffer.Data() + s.buffered;
        for (std::size_t i = 0; i < n; ++i, ++values)
            to[i] = {{values->Core[0], values->Core[1]}, values->Place, s.rows++};
        s.buffered += n;
        count -= n;
    }
}

void DupeGroups::Count_Rows_Below(std::uint64_t rows) {
    if (state_->finished) throw std::logic_error("dupe grouping: Count_Rows_Below after Finish");
    state_->counted_below = rows;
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
    if (s.range_file) {
        if (row == s.range_end) Guarded(s.failed, [&s] { s.Load_Range(); });
        const State::RangeRow& p = s.range[static_cast<std::size_t>(row - s.range_begin)];
        group = s.settings.NumberGroups ? s.first_rows->Before(p.first_row) + 1 : p.first_row;
        size = p.size;
    } else {
        const Entry& e = s.buffer.Data()[row];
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
    const Entry* e = s.buffer.Data() + first_row;
    for (std::size_t i = 0; i < count; ++i) groups[i] = {Group_Number(e[i]), Group_Size(e[i])};
}

void DupeGroups::Done_Before(std::uint64_t row) {
    if (In_Memory()) state_->buffer.Give_Back_Before(static_cast<std::size_t>(std::min(row, state_->rows)));
}

std::uint64_t DupeGroups::Rows() const { return state_->rows; }
std::uint64_t DupeGroups::Groups() const { return state_->groups; }
std::uint64_t DupeGroups::RowsInDupeGroups() const { return state_->in_dupe_groups; }
