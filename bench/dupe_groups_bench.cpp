// Times the dupe grouping on the match values of random 13-byte keys, many of
// them repeated, as `dupes street` makes them.
//   dupe_groups_bench ROWS [--memory BYTES] [--temp-dir DIR] [--distinct N] [--fields] [--yardstick]
// --memory defaults to a quarter of the machine's memory, --distinct to half
// the rows. --fields gives the rows of a block fields that differ (zips,
// units, cities, each sometimes missing), as the address rule's do, so that
// Group_Block has work. --yardstick times std::sort of the same keys in
// memory instead, so that figures from a shared machine can be read as
// ratios. Run it under /usr/bin/time -v for the peak memory.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/matchkey/dupe_groups.h"
#include "keying/match_fields.h"

using namespace matchkey;

namespace {

constexpr std::size_t KeyBytes = 13;

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
}

// The key of row i: one of `distinct` keys, picked at random.
void Key_Of(std::uint64_t row, std::uint64_t distinct, char* key) {
    const std::uint64_t pick = Mix(row) % distinct;
    const std::uint64_t words[2] = {Mix(pick ^ 0x51ed27), Mix(pick ^ 0xa24baed4963ee407)};
    std::memcpy(key, words, KeyBytes);
}

// Fields of an address for row i, one of a few zips, units and cities.
void Set_Fields(std::uint64_t row, MatchFields& f) {
    const std::uint64_t pick = Mix(row ^ 0x7f4a7c15);
    const std::uint32_t zips[] = {60602 + 1, 60603 + 1, 0};
    const char* const units[] = {"", "", "", "4B", "5"};
    const char* const cities[] = {"CHICAGO", "", "OAK PARK"};
    f.Kind = StreetKind::Street;
    f.Rule = static_cast<std::uint8_t>(MatchRule::Address);
    f.Street.Set("WASHINGTON");
    f.House = 100;
    f.Zip = zips[pick % std::size(zips)];
    f.Unit.Set(units[pick / 3 % std::size(units)]);
    f.City.Set(cities[pick / 15 % std::size(cities)]);
    f.State = f.City.Empty() ? 0 : static_cast<std::uint16_t>('I' << 8 | 'L');
}

double Seconds_Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: dupe_groups_bench ROWS [--memory BYTES] [--temp-dir DIR] [--distinct N] [--fields] "
                 "[--yardstick]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::uint64_t rows = std::strtoull(argv[1], nullptr, 10);
    std::uint64_t distinct = std::max<std::uint64_t>(1, rows / 2);
    DupeGroupSettings settings;
    settings.MemoryBytes =
        static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<std::size_t>(::sysconf(_SC_PAGE_SIZE)) / 4;
    bool yardstick = false;
    bool fields = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--yardstick") {
            yardstick = true;
        } else if (arg == "--fields") {
            fields = true;
        } else if (i + 1 < argc && arg == "--memory") {
            settings.MemoryBytes = std::strtoull(argv[++i], nullptr, 10);
        } else if (i + 1 < argc && arg == "--temp-dir") {
            settings.TempDir = argv[++i];
        } else if (i + 1 < argc && arg == "--distinct") {
            distinct = std::max<std::uint64_t>(1, std::strtoull(argv[++i], nullptr, 10));
        } else {
            return Usage();
        }
    }
    char key[KeyBytes];
    const auto start = std::chrono::steady_clock::now();
    if (yardstick) {
        std::vector<std::array<std::uint64_t, 2>> keys(rows);
        for (std::uint64_t i = 0; i < rows; ++i) {
            Key_Of(i, distinct, key);
            std::memcpy(keys[i].data(), key, KeyBytes);
        }
        std::sort(keys.begin(), keys.end());
        const double s = Seconds_Since(start);
        std::printf("yardstick: sorting %llu keys in memory: %.2f s, %.2f M rows/s\n",
                    static_cast<unsigned long long>(rows), s, static_cast<double>(rows) / s / 1e6);
        return 0;
    }
    try {
        DupeGroups groups(settings);
        for (std::uint64_t i = 0; i < rows; ++i) {
            Key_Of(i, distinct, key);
            MatchValue value = Key_Match_Value(MatchRule::Street, reinterpret_cast<const std::uint8_t*>(key), KeyBytes);
            if (fields) Set_Fields(i, value.Fields);
            groups.Add(&value, 1);
        }
        const double added = Seconds_Since(start);
        groups.Finish();
        const double finished = Seconds_Since(start);
        std::uint64_t group = 0, size = 0, sum = 0;
        while (groups.Next(group, size)) sum += group ^ size;
        const double s = Seconds_Since(start);
        std::printf(
            "grouping %llu rows (%llu groups, memory %zu MB): add %.2f s, finish %.2f s, read back %.2f s; "
            "%.2f s, %.2f M rows/s (check %llu)\n",
            static_cast<unsigned long long>(rows), static_cast<unsigned long long>(groups.Groups()),
            settings.MemoryBytes >> 20, added, finished - added, s - finished, s, static_cast<double>(rows) / s / 1e6,
            static_cast<unsigned long long>(sum));
    } catch (const TempFileError& e) {
        std::fprintf(stderr, "dupe_groups_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
