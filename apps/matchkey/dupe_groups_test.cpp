#include "apps/matchkey/dupe_groups.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "apps/matchkey/file_size_limit.h"
#include "keying/match_fields.h"
#include "keying/match_groups.h"

using namespace matchkey;

namespace {

struct Grouped {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> rows;  // group, size
    std::uint64_t groups = 0;
    std::uint64_t in_dupe_groups = 0;
    bool operator==(const Grouped&) const = default;
};

// The keying layer's grouping, everything in memory.
Grouped Reference(const std::vector<MatchValue>& values) {
    std::vector<RowGroup> row_groups(values.size());
    Group_Rows(values, row_groups);
    Grouped g;
    std::uint64_t last_group = 0;
    for (const RowGroup& r : row_groups) {
        g.rows.emplace_back(r.Group, r.Size);
        if (r.Group > last_group) {
            last_group = r.Group;
            ++g.groups;
            g.in_dupe_groups += r.Size >= 2 ? r.Size : 0;
        }
    }
    return g;
}

Grouped Group(const std::vector<MatchValue>& values, const DupeGroupSettings& settings) {
    DupeGroups groups(settings);
    // Added in pieces of different sizes, as chunks come.
    for (std::size_t at = 0, piece = 1; at < values.size(); at += piece, piece = piece * 3 % 97 + 1) {
        groups.Add(values.data() + at, std::min(piece, values.size() - at));
    }
    groups.Finish();
    Grouped g;
    std::uint64_t group = 0, size = 0;
    while (groups.Next(group, size)) g.rows.emplace_back(group, size);
    EXPECT_FALSE(groups.Next(group, size)) << "Next after the last row";
    EXPECT_EQ(groups.Rows(), values.size());
    g.groups = groups.Groups();
    g.in_dupe_groups = groups.RowsInDupeGroups();
    return g;
}

// Values whose blocks are the keys' bytes and whose fields are all alike, as
// the key alone makes them: rows of one block are one group.
std::vector<MatchValue> Values_Of(const std::vector<std::string>& keys) {
    std::vector<MatchValue> values(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::memcpy(values[i].Block, keys[i].data(), std::min(keys[i].size(), sizeof values[i].Block));
    }
    return values;
}

DupeGroupSettings Settings(std::size_t memory_bytes, std::string temp_dir = "") {
    DupeGroupSettings s;
    s.MemoryBytes = memory_bytes;
    s.TempDir = std::move(temp_dir);
    return s;
}

// What rows take in memory: one whose fields are those of the row before
// (as the key alone makes them) its block, the number of its fields and its
// place in a list of the rows; one with fields of its own those too.
constexpr std::size_t SharedRowBytes = 24;
constexpr std::size_t RowBytes = SharedRowBytes + sizeof(MatchFields);
// The memory that holds `rows` rows of one set of fields exactly.
constexpr std::size_t Shared_Rows_Bytes(std::size_t rows) { return rows * SharedRowBytes + sizeof(MatchFields); }
// So little memory that a run holds about 20 rows of fields of their own (a
// hundred of shared ones) and the merge takes two runs at a time.
constexpr std::size_t Tiny = 20 * RowBytes;
constexpr std::size_t Plenty = std::size_t{256} << 20;

// Keys made of letters, one letter per row's group.
std::vector<std::string> Keys(const std::string& letters, std::size_t key_bytes) {
    std::vector<std::string> keys;
    for (char c : letters) keys.emplace_back(key_bytes, c);
    return keys;
}

TEST(DupeGroups, SmallLists) {
    const struct {
        const char* name;
        std::string letters;
        Grouped expected;
    } cases[] = {
        {"nothing", "", {{}, 0, 0}},
        {"one row", "a", {{{1, 1}}, 1, 0}},
        {"all the same", "aaaa", {{{1, 4}, {1, 4}, {1, 4}, {1, 4}}, 1, 4}},
        {"all different", "dcba", {{{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 4, 0}},
        {"numbered by first appearance", "cabacb", {{{1, 2}, {2, 2}, {3, 2}, {2, 2}, {1, 2}, {3, 2}}, 3, 6}},
        {"singles between groups", "xaybxa", {{{1, 2}, {2, 2}, {3, 1}, {4, 1}, {1, 2}, {2, 2}}, 4, 4}},
    };
    for (const auto& c : cases) {
        const std::vector<MatchValue> values = Values_Of(Keys(c.letters, 13));
        EXPECT_EQ(Group(values, Settings(Plenty)), c.expected) << c.name << ", in memory";
        EXPECT_EQ(Group(values, Settings(Shared_Rows_Bytes(2))), c.expected) << c.name << ", a run every two rows";
    }
}

// Rows drawn from a pool of distinct keys whose bytes vary only at the given
// positions (every position when empty), NUL bytes included.
std::vector<std::string> Random_Keys(std::size_t rows, std::size_t distinct, std::size_t key_bytes,
                                     const std::vector<std::size_t>& varying, unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<std::string> pool;
    std::unordered_map<std::string, bool> seen;
    while (pool.size() < distinct) {
        std::string key(key_bytes, 'k');
        if (varying.empty()) {
            for (char& c : key) c = static_cast<char>(random() % 4 == 0 ? 0 : random());
        } else {
            for (std::size_t at : varying) key[at] = static_cast<char>(random());
        }
        if (seen.emplace(key, true).second) pool.push_back(key);
    }
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < rows; ++i) keys.push_back(pool[random() % pool.size()]);
    return keys;
}

TEST(DupeGroups, SameAsInMemoryReference) {
    const struct {
        const char* name;
        std::size_t rows, distinct, key_bytes;
        std::vector<std::size_t> varying;
        std::size_t memory_bytes;
    } cases[] = {
        {"in memory", 20000, 3000, 13, {}, Plenty},
        {"a few runs, one merge", 20000, 3000, 13, {}, Shared_Rows_Bytes(6000)},
        {"many runs, merged in passes", 20000, 3000, 13, {}, Tiny},
        {"every key distinct, spilled", 5000, 5000, 13, {}, Tiny},
        {"groups larger than memory", 20000, 3, 13, {}, Tiny},
        {"one key for every row", 3000, 1, 13, {}, Tiny},
        {"buffer exactly full: no spill", 1000, 50, 13, {}, Shared_Rows_Bytes(1000)},
        {"one row over: a run of one", 1001, 50, 13, {}, Shared_Rows_Bytes(1000)},
        {"name keys", 20000, 3000, 11, {}, Tiny},
        {"keys differ only in the last byte", 20000, 200, 13, {12}, Shared_Rows_Bytes(6000)},
        {"keys differ only in the first byte", 20000, 200, 13, {0}, Plenty},
        {"keys differ only across the word boundary", 20000, 3000, 13, {7, 8}, Shared_Rows_Bytes(6000)},
        {"no memory at all: runs of two", 2000, 300, 13, {}, 0},
        {"more memory than there is address space", 2000, 300, 13, {}, SIZE_MAX},
        {"one-byte keys", 5000, 256, 1, {}, Tiny},
        {"sixteen-byte keys", 5000, 1000, 16, {15, 0}, Tiny},
        {"runs long enough to be sorted by every bucket bit", 1100000, 300000, 13, {}, Shared_Rows_Bytes(600000)},
    };
    unsigned seed = 1;
    for (const auto& c : cases) {
        const std::vector<MatchValue> values =
            Values_Of(Random_Keys(c.rows, c.distinct, c.key_bytes, c.varying, seed++));
        EXPECT_EQ(Group(values, Settings(c.memory_bytes)), Reference(values)) << c.name;
    }
}

// In memory the rows are grouped in partitions of about 2048 rows by a hash
// of their block, on several threads, each with its share of the rows: lists
// shorter than a partition, partitions of every size, rows that end inside a
// word of the first-row bitmap (the shares are whole words but the last), a
// single key (one partition holds every row), every key distinct, and a
// buffer just too small, which spills.
TEST(DupeGroups, GroupedInPartitionsOnSeveralThreads) {
    const struct {
        const char* name;
        std::size_t rows, distinct;
        unsigned threads;
        std::size_t memory_bytes;
    } cases[] = {
        {"fewer rows than a partition", 1000, 40, 4, Plenty},
        {"no threads besides the caller", 300000, 1000, 0, Plenty},
        {"one thread more", 300001, 20000, 1, Plenty},
        {"many threads, the last share not whole words", 500000 + 37, 300000, 7, Plenty},
        {"every key distinct", 400000 + 5, 400000 + 5, 3, Plenty},
        {"a single key", 200000, 1, 5, Plenty},
        {"two keys", 200000, 2, 5, Plenty},
        {"just fits", 100000, 5000, 3, Shared_Rows_Bytes(100000)},
        {"one row too many: spilled", 100001, 5000, 3, Shared_Rows_Bytes(100000)},
    };
    unsigned seed = 100;
    for (const auto& c : cases) {
        const std::vector<MatchValue> values = Values_Of(Random_Keys(c.rows, c.distinct, 13, {}, seed++));
        DupeGroupSettings settings = Settings(c.memory_bytes);
        settings.Threads = c.threads;
        EXPECT_EQ(Group(values, settings), Reference(values)) << c.name;
    }
}

std::size_t Entries_In(const std::string& dir) {
    std::size_t n = 0;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return 0;
    while (const dirent* e = ::readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    ::closedir(d);
    return n;
}

struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/dupe-groups-test-XXXXXX";
        path = ::mkdtemp(name) != nullptr ? name : "";
    }
    ~TempFolder() { ::rmdir(path.c_str()); }
};

TEST(DupeGroups, LeavesNoFilesBehind) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::vector<MatchValue> values = Values_Of(Random_Keys(5000, 500, 13, {}, 7));
    {
        DupeGroups groups(Settings(Tiny, folder.path));
        groups.Add(values.data(), values.size());
        EXPECT_EQ(Entries_In(folder.path), 0u) << "while adding";
        groups.Finish();
        std::uint64_t group = 0, size = 0;
        for (int i = 0; i < 100; ++i) groups.Next(group, size);
        EXPECT_EQ(Entries_In(folder.path), 0u) << "while reading back";
    }
    EXPECT_EQ(Entries_In(folder.path), 0u) << "at the end";
}

TEST(DupeGroups, TemporaryFileFailuresAreErrors) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    // Runs of 100 rows (a value and its row each); the file may grow to one
    // and a half runs.
    const std::size_t memory = Shared_Rows_Bytes(100);
    const rlim_t run_and_a_half = 150 * (sizeof(MatchValue) + 8);
    const struct {
        const char* name;
        std::string dir;
        std::size_t rows;
        rlim_t file_limit;
        std::string message;
    } cases[] = {
        {"no such folder", folder.path + "/missing", 1000, RLIM_INFINITY,
         "cannot make a temporary file in " + folder.path + "/missing: No such file or directory"},
        {"a run written while adding", folder.path, 1000, run_and_a_half,
         "cannot write a temporary file in " + folder.path + ": File too large"},
        {"the last run, written at the end", folder.path, 200, run_and_a_half,
         "cannot write a temporary file in " + folder.path + ": File too large"},
    };
    for (const auto& c : cases) {
        const std::vector<MatchValue> values = Values_Of(Random_Keys(c.rows, 50, 13, {}, 3));
        std::string message = "no error";
        DupeGroups groups(Settings(memory, c.dir));
        {
            FileSizeLimit limit(c.file_limit);
            try {
                for (const MatchValue& v : values) groups.Add(&v, 1);
                groups.Finish();
                std::uint64_t group = 0, size = 0;
                while (groups.Next(group, size)) {
                }
            } catch (const TempFileError& e) {
                message = e.what();
            }
        }
        std::uint64_t group = 0, size = 0;
        EXPECT_THROW(groups.Next(group, size), TempFileError) << c.name << ": no results after a failure";
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(Entries_In(folder.path), 0u) << c.name;
    }
}

// A row's fields are kept once for the rows after it that have the same:
// what stays in memory and what spills, for rows of one set of fields and
// rows of fields of their own.
TEST(DupeGroups, RowsThatShareFieldsTakeLessMemory) {
    const auto own_fields = [](std::size_t rows) {
        std::vector<MatchValue> values(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            values[i].Block[0] = i % 7;
            values[i].Fields.House = static_cast<std::uint32_t>(i + 1);
        }
        return values;
    };
    const auto shared_fields = [](std::size_t rows) { return Values_Of(Random_Keys(rows, 50, 13, {}, 5)); };
    const struct {
        const char* name;
        std::vector<MatchValue> values;
        std::size_t memory_bytes;
        bool in_memory;
    } cases[] = {
        {"one set of fields, just fits", shared_fields(1000), Shared_Rows_Bytes(1000), true},
        {"one set of fields, a row too many", shared_fields(1001), Shared_Rows_Bytes(1000), false},
        {"fields of their own, just fit", own_fields(1000), RowBytes * 1000, true},
        {"fields of their own, a row too many", own_fields(1001), RowBytes * 1000, false},
        {"fields of their own in the room of shared ones", own_fields(1000), Shared_Rows_Bytes(1000), false},
    };
    for (const auto& c : cases) {
        DupeGroups groups(Settings(c.memory_bytes));
        groups.Add(c.values.data(), c.values.size());
        groups.Finish();
        EXPECT_EQ(groups.In_Memory(), c.in_memory) << c.name;
        EXPECT_EQ(Group(c.values, Settings(c.memory_bytes)), Reference(c.values)) << c.name;
    }
}

TEST(DupeGroups, MisuseIsRefused) {
    DupeGroups groups(Settings(Plenty));
    const MatchValue value;
    groups.Add(&value, 1);
    groups.Finish();
    EXPECT_THROW(groups.Add(&value, 1), std::logic_error);
}

// Values as the address rule makes them, their blocks from a pool, their
// fields differing where the comparison weighs them: zips, units, cities
// and street types, each sometimes missing, and street names with a typing
// error, so that within a block Group_Block joins records that say less to
// the one group they agree with, or leaves them apart.
std::vector<MatchValue> Field_Values(std::size_t rows, std::size_t blocks, unsigned seed) {
    const std::uint32_t zips[] = {60602 + 1, 60603 + 1, 1970 + 1, 0, 0};
    const char* const units[] = {"", "", "", "4B", "5", "UPPER"};
    const char* const cities[] = {"CHICAGO", "OAK PARK", "SALEM", "", ""};
    const char* const streets[] = {"WASHINGTON", "WASHINGTN", "WASHINGTON", "MAIN"};
    const std::uint8_t types[] = {0, 1, 1, 1, 2};
    std::mt19937_64 random(seed);
    std::vector<MatchValue> values(rows);
    for (MatchValue& v : values) {
        const std::uint64_t block = random() % blocks;
        v.Block[0] = block * 0x9e3779b97f4a7c15;
        v.Block[1] = block % 3;
        MatchFields& f = v.Fields;
        f.Kind = StreetKind::Street;
        f.Rule = static_cast<std::uint8_t>(MatchRule::Address);
        f.House = static_cast<std::uint32_t>(block % 500 + 1);
        f.Street.Set(streets[random() % std::size(streets)]);
        f.Type = types[random() % std::size(types)];
        f.Zip = zips[random() % std::size(zips)];
        const char* unit = units[random() % std::size(units)];
        f.Unit.Set(unit);
        f.UnitKind = *unit != 0 ? 1 : 0;
        const char* city = cities[random() % std::size(cities)];
        f.City.Set(city);
        f.State = *city != 0 ? static_cast<std::uint16_t>('I' << 8 | 'L') : 0;
    }
    return values;
}

// In memory, on threads, and spilled with the rows of one block larger than
// the memory.
TEST(DupeGroups, BlocksGroupedAsTheKeyingLayerGroupsThem) {
    const struct {
        const char* name;
        std::size_t rows, blocks;
        unsigned threads;
        std::size_t memory_bytes;
    } cases[] = {
        {"in memory", 30000, 2000, 0, Plenty},
        {"in memory on threads", 300000, 20000, 3, Plenty},
        {"in memory, large blocks, on threads", 300000, 50, 5, Plenty},
        {"spilled", 30000, 2000, 0, RowBytes * 3000},
        {"spilled, a block larger than memory", 20000, 3, 0, Tiny},
    };
    unsigned seed = 500;
    for (const auto& c : cases) {
        const std::vector<MatchValue> values = Field_Values(c.rows, c.blocks, seed++);
        DupeGroupSettings settings = Settings(c.memory_bytes);
        settings.Threads = c.threads;
        const Grouped expected = Reference(values);
        EXPECT_EQ(Group(values, settings), expected) << c.name;
        EXPECT_GT(expected.groups, c.blocks) << c.name << ": the blocks are split into groups";
    }
}

// Link's use: each row's group told as its first row, and its size counting
// only the rows before a boundary (the reference's), against the keying
// layer's grouping with the counts made here.
TEST(DupeGroups, FirstRowsAndRowsCountedBelowABoundary) {
    const struct {
        const char* name;
        std::size_t rows, blocks, counted_below;
        unsigned threads;
        std::size_t memory_bytes;
    } cases[] = {
        {"in memory", 30000, 2000, 12000, 0, Plenty},
        {"in memory on threads", 300000, 20000, 100000, 3, Plenty},
        {"spilled", 30000, 2000, 12000, 0, RowBytes * 3000},
        {"spilled, a block larger than memory", 20000, 3, 5000, 0, Tiny},
        {"nothing counts", 5000, 300, 0, 0, Tiny},
        {"everything counts", 5000, 300, 5000, 0, Plenty},
    };
    unsigned seed = 900;
    for (const auto& c : cases) {
        const std::vector<MatchValue> values = Field_Values(c.rows, c.blocks, seed++);
        std::vector<std::uint64_t> ids(values.size());
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = i;
        std::vector<RowGroup> found(values.size());
        Find_Groups(values, ids, found);
        std::unordered_map<std::uint64_t, std::uint64_t> counted;
        for (std::size_t i = 0; i < c.counted_below && i < found.size(); ++i) ++counted[found[i].Group];
        Grouped expected;
        for (const RowGroup& r : found) expected.rows.emplace_back(r.Group, counted[r.Group]);

        DupeGroupSettings settings = Settings(c.memory_bytes);
        settings.Threads = c.threads;
        settings.NumberGroups = false;
        DupeGroups groups(settings);
        groups.Add(values.data(), values.size());
        groups.Count_Rows_Below(c.counted_below);
        groups.Finish();
        Grouped got;
        std::uint64_t group = 0, size = 0;
        while (groups.Next(group, size)) got.rows.emplace_back(group, size);
        EXPECT_EQ(got.rows, expected.rows) << c.name;
    }
}

// Rows read in order and given up as they go keep their groups right.
TEST(DupeGroups, RowsDoneWithGiveTheirMemoryBack) {
    const std::vector<MatchValue> values = Field_Values(200000, 30000, 77);
    DupeGroups groups(Settings(Plenty));
    groups.Add(values.data(), values.size());
    groups.Finish();
    ASSERT_TRUE(groups.In_Memory());
    Grouped got;
    std::vector<DupeGroups::RowGroup> piece(1000);
    for (std::uint64_t row = 0; row < values.size(); row += piece.size()) {
        groups.At(row, piece.size(), piece.data());
        groups.Done_Before(row + piece.size());
        for (const auto& g : piece) got.rows.emplace_back(g.group, g.size);
    }
    EXPECT_EQ(got.rows, Reference(values).rows);
}

}  // namespace
