/*
 * Finds the pairs of rows worth comparing by hashing several keys of each row and pairing the rows
 * whose hashes agree. Candidate_Pairs runs Add_Key_Pairs for each key of the rule, and each key
 * fills lists of its own, split by the range of rows that A falls in. Unique_Pairs then gathers,
 * sorts and thins each range separately and joins the ranges in order. The only state the keys'
 * threads write in common is the budget, which is charged before a key makes its pairs.
 */
#include "keying/match_candidates.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "keying/parallel_parts.h"

namespace matchkey {

namespace {

using namespace key_part;

// The keys of each rule, as the parts each joins. The exact rule's groups
// are made apart (keying/score_groups.h); its block (Exact) is a key only
// for names, where no other key finds all it compares.
constexpr std::array<std::uint8_t, 2> AddressKeys = {House | Zip, House | Street};
// No field is in all of these, so an error in one leaves other keys to find the pair: with a wrong
// house number, Given with Surname and Surname with Street still agree.
constexpr std::array<std::uint8_t, 6> PersonKeys = {
    House | Zip, House | Street, Given | Surname, Surname | House | Initial, Given | House | Initial, Surname | Street};
constexpr std::array<std::uint8_t, 4> HouseholdKeys = {House | Zip, House | Street, Surname | House, Surname | Street};
constexpr std::array<std::uint8_t, 4> NameKeys = {Given | Surname, Surname | Initial, Given | Initial, Exact};

std::span<const std::uint8_t> Keys_Of(MatchRule rule) {
    switch (rule) {
        case MatchRule::Address: return AddressKeys;
        case MatchRule::Person: return PersonKeys;
        case MatchRule::Household: return HouseholdKeys;
        case MatchRule::Name: return NameKeys;
        case MatchRule::Street: break;
    }
    return {};
}

// The order of mixing counts, so a key's parts have to be mixed in the same order for every row.
// Equal keys give equal hashes, but equal hashes do not prove equal fields: a pair is only a
// candidate.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
}

template <std::size_t N>
std::uint64_t Mix_Text(std::uint64_t h, const FieldText<N>& text) {
    // Takes in all N bytes of storage, not just the text, so equal texts hash alike only where the
    // bytes after their end are equal too. With N = 20 the last step copies 4 bytes and the rest
    // of the word stays zero.
    for (std::size_t i = 0; i < N; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.Bytes + i, std::min<std::size_t>(8, N - i));
        h = Mix(h, word);
    }
    return h;
}

// A row's key of these parts; false where it lacks one. Initial with Given
// is the surname's first letter; with Surname the given name's.
bool Key_Of(std::uint8_t parts, std::size_t key_number, const MatchValue& v, std::uint64_t& key) {
    const MatchFields& f = v.Fields;
    // The key's number is part of the hash, so hashes can be compared only between rows keyed
    // under the same number.
    std::uint64_t h = Mix(0, key_number + 1);
    // The one part that is never found lacking: the block is mixed in unchecked.
    if (parts & Exact) {
        h = Mix(Mix(h, v.Block[0]), v.Block[1]);
    }
    if (parts & House) {
        if (f.House == 0) return false;
        // The letter goes in from bit 32 and the fraction from bit 40, so that 12 and 12A are
        // different keys, as they are different houses to Compare_Address.
        h = Mix(h, f.House | std::uint64_t{f.HouseLetter} << 32 | std::uint64_t{f.HouseFraction} << 40);
    }
    if (parts & Street) {
        if (f.Street.Empty()) return false;
        // Streets of different kinds never agree in Compare_Address, so the kind is in the key.
        // Type and directions are not, and rows differing only in those still meet.
        h = Mix_Text(Mix(h, static_cast<std::uint64_t>(f.Kind)), f.Street);
    }
    if (parts & Zip) {
        if (f.Zip == 0) return false;
        h = Mix(h, f.Zip);
    }
    if (parts & Surname) {
        if (f.Surname.Empty()) return false;
        h = Mix_Text(h, f.Surname);
    }
    if (parts & Given) {
        if (f.Given.Empty()) return false;
        h = Mix_Text(h, f.Given);
    }
    if (parts & Initial) {
        const char initial = (parts & Given) ? f.Surname.Bytes[0] : f.Given.Bytes[0];
        if (initial == 0) return false;
        h = Mix(h, static_cast<unsigned char>(initial));
    }
    key = h;
    return true;
}

// Adds the pairs of one key (A << 32 | B) to the ranges' lists, each pair
// to the list of the range of rows its A is in.
// The pairs all keys may make, shared by the threads making them.
struct PairBudget {
    std::uint64_t Most = 0;  // 0: no bound
    std::atomic<std::uint64_t> Used{0};
    std::atomic<bool> Over{false};
};

// Sorts the rows that have key k by its hash, then walks the blocks of equal hashes twice, first
// to count their pairs and then to make them. Adds to counts without clearing it.
void Add_Key_Pairs(std::uint8_t parts, std::size_t k, std::span<const MatchValue> values, std::size_t max_block_rows,
                   CandidateCounts& counts, std::vector<std::vector<std::uint64_t>>& ranges, PairBudget& budget) {
    const std::size_t range_count = ranges.size();
    const std::size_t all_rows = std::max<std::size_t>(values.size(), 1);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
    keyed.reserve(values.size());
    {
        for (std::size_t row = 0; row < values.size(); ++row) {
            std::uint64_t key = 0;
            if (Key_Of(parts, k, values[row], key)) keyed.emplace_back(key, static_cast<std::uint32_t>(row));
        }
        // Brings equal hashes together and, within a block, puts the rows in ascending order,
        // which is what makes A < B in the pairs below.
        std::sort(keyed.begin(), keyed.end());
        // What the key's blocks make, counted before any is made.
        std::uint64_t key_pairs = 0;
        for (std::size_t begin = 0, end; begin < keyed.size(); begin = end) {
            end = begin + 1;
            while (end < keyed.size() && keyed[end].first == keyed[begin].first) ++end;
            // A block of 4 rows adds 6 pairs, a single row none. The bound has to be the same as
            // in the second walk, or the budget would be charged for pairs that are not made.
            if (end - begin <= max_block_rows) key_pairs += std::uint64_t{end - begin} * (end - begin - 1) / 2;
        }
        counts.KeyPairs += key_pairs;
        // fetch_add returns the total before this key, hence the second key_pairs. With a bound of
        // 100, keys of 60 and 50 pairs set Over whichever comes first.
        if (budget.Most > 0 && budget.Used.fetch_add(key_pairs) + key_pairs > budget.Most) budget.Over = true;
        // By now KeyPairs includes this key, but its oversized blocks are not yet counted.
        if (budget.Over) return;
        for (std::size_t begin = 0, end; begin < keyed.size(); begin = end) {
            end = begin + 1;
            while (end < keyed.size() && keyed[end].first == keyed[begin].first) ++end;
            const std::size_t rows = end - begin;
            if (rows < 2) continue;
            if (rows > max_block_rows) {
                ++counts.BlocksOverBound;
                counts.PairsLeftOut += static_cast<std::uint64_t>(rows) * (rows - 1) / 2;
                continue;
            }
            for (std::size_t i = begin; i < end; ++i) {
                for (std::size_t j = i + 1; j < end; ++j) {
                    const std::uint32_t a = keyed[i].second;
                    // A is below all_rows, so the index stays below range_count: of 10 rows in 4
                    // ranges, row 7 goes to 28 / 10 = 2. With A in the high half, sorting the
                    // numbers sorts by A, then B.
                    ranges[std::size_t{a} * range_count / all_rows].push_back(std::uint64_t{a} << 32 | keyed[j].second);
                }
            }
        }
    }
}

// The pairs of the lists, each once, in order: lists[k][t] holds key k's
// pairs whose A is in range t, and each range is sorted on a thread of its own.
std::vector<CandidatePair> Unique_Pairs(std::vector<std::vector<std::vector<std::uint64_t>>>& lists, unsigned threads) {
    // Must equal the number of ranges the lists were made with, which both callers also take as
    // max(1, threads).
    const std::size_t parts = std::max(1u, threads);
    std::vector<std::vector<std::uint64_t>> by_range(parts);
    In_Parallel(parts, [&](std::size_t t) {
        std::size_t size = 0;
        for (const auto& list : lists) size += list[t].size();
        by_range[t].reserve(size);
        for (auto& list : lists) {
            by_range[t].insert(by_range[t].end(), list[t].begin(), list[t].end());
            list[t] = {};
        }
    });
    std::vector<std::size_t> sizes(parts);
    In_Parallel(parts, [&](std::size_t t) {
        std::vector<std::uint64_t>& range = by_range[t];
        std::sort(range.begin(), range.end());
        // Copies of a pair from several keys have the same A and so lie in the same range;
        // removing repeats within each range is enough.
        range.erase(std::unique(range.begin(), range.end()), range.end());
        sizes[t] = range.size();
    });
    std::vector<std::size_t> at(parts + 1, 0);
    // Where each range starts in the result: sizes 3, 0, 2 give 0, 3, 3, 5. The threads write to
    // separate slices, and as the ranges ascend in A, the whole is in order without a merge.
    for (std::size_t t = 0; t < parts; ++t) at[t + 1] = at[t] + sizes[t];
    std::vector<CandidatePair> out(at[parts]);
    In_Parallel(parts, [&](std::size_t t) {
        for (std::size_t i = 0; i < sizes[t]; ++i) {
            const std::uint64_t pair = by_range[t][i];
            out[at[t] + i] = {static_cast<std::uint32_t>(pair >> 32), static_cast<std::uint32_t>(pair)};
        }
        by_range[t] = {};
    });
    return out;
}

}  // namespace

std::vector<CandidatePair> Candidate_Pairs(MatchRule rule, std::span<const MatchValue> values,
                                           std::size_t max_block_rows, CandidateCounts& counts, unsigned threads,
                                           std::uint64_t most_key_pairs) {
    counts = {};
    PairBudget budget;
    budget.Most = most_key_pairs;
    const std::span<const std::uint8_t> keys = Keys_Of(rule);
    // Each key on a thread of its own, as many at once as there are threads.
    const std::size_t ranges = std::max(1u, threads);
    std::vector<std::vector<std::vector<std::uint64_t>>> lists(keys.size(),
                                                               std::vector<std::vector<std::uint64_t>>(ranges));
    std::vector<CandidateCounts> key_counts(keys.size());
    const std::size_t at_once = std::clamp<std::size_t>(threads, 1, keys.size());
    In_Parallel(at_once, [&](std::size_t t) {
        // Deals the keys out in turn: with 6 keys and 4 at once, the first thread takes keys 0 and
        // 4, the second 1 and 5.
        for (std::size_t k = t; k < keys.size(); k += at_once) {
            Add_Key_Pairs(keys[k], k, values, max_block_rows, key_counts[k], lists[k], budget);
        }
    });
    for (const CandidateCounts& c : key_counts) {
        counts.BlocksOverBound += c.BlocksOverBound;
        counts.PairsLeftOut += c.PairsLeftOut;
        counts.KeyPairs += c.KeyPairs;
    }
    if (budget.Over) {
        counts.OverBudget = true;
        // Lists that some keys filled before the bound was passed are dropped. KeyPairs still
        // holds the total of all keys, while Pairs stays 0.
        return {};
    }
    std::vector<CandidatePair> out = Unique_Pairs(lists, threads);
    counts.Pairs = out.size();
    return out;
}

bool Same_Key(std::uint8_t parts, const MatchValue& a, const MatchValue& b) {
    std::uint64_t x = 0, y = 0;
    // Two rows that both lack the key do not share it.
    return Key_Of(parts, 0, a, x) && Key_Of(parts, 0, b, y) && x == y;
}

std::vector<CandidatePair> Key_Pairs(std::uint8_t parts, std::span<const MatchValue> values, std::size_t max_block_rows,
                                     CandidateCounts& counts, unsigned threads) {
    std::vector<std::vector<std::vector<std::uint64_t>>> lists(
        1, std::vector<std::vector<std::uint64_t>>(std::max(1u, threads)));
    // Most stays 0, so the key is never cut short. Its pairs are made on the calling thread;
    // threads sets only the number of ranges to sort.
    PairBudget no_bound;
    Add_Key_Pairs(parts, 0, values, max_block_rows, counts, lists[0], no_bound);
    std::vector<CandidatePair> out = Unique_Pairs(lists, threads);
    counts.Pairs += out.size();
    return out;
}

}  // namespace matchkey
