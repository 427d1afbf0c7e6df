#include "keying/match_candidates.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace matchkey {

namespace {

using namespace key_part;

// The keys of each rule, as the parts each joins. Exact is the rule's own
// block, so every pair the exact rule compares is a candidate too.
constexpr std::array<std::uint8_t, 3> AddressKeys = {House | Zip, House | Street, Exact};
constexpr std::array<std::uint8_t, 7> PersonKeys = {House | Zip,     House | Street, Exact,           Given | Surname,
                                                    Surname | House, Given | House,  Surname | Street};
constexpr std::array<std::uint8_t, 5> HouseholdKeys = {House | Zip, House | Street, Exact, Surname | House,
                                                       Surname | Street};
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

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
}

template <std::size_t N>
std::uint64_t Mix_Text(std::uint64_t h, const FieldText<N>& text) {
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
    std::uint64_t h = Mix(0, key_number + 1);
    if (parts & Exact) {
        h = Mix(Mix(h, v.Block[0]), v.Block[1]);
    }
    if (parts & House) {
        if (f.House == 0) return false;
        h = Mix(h, f.House | std::uint64_t{f.HouseLetter} << 32 | std::uint64_t{f.HouseFraction} << 40);
    }
    if (parts & Street) {
        if (f.Street.Empty()) return false;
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

// Adds the pairs of one key to pairs (A << 32 | B).
void Add_Key_Pairs(std::uint8_t parts, std::size_t k, std::span<const MatchValue> values, std::size_t max_block_rows,
                   CandidateCounts& counts, std::vector<std::uint64_t>& pairs) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
    keyed.reserve(values.size());
    {
        for (std::size_t row = 0; row < values.size(); ++row) {
            std::uint64_t key = 0;
            if (Key_Of(parts, k, values[row], key)) keyed.emplace_back(key, static_cast<std::uint32_t>(row));
        }
        std::sort(keyed.begin(), keyed.end());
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
                    pairs.push_back(std::uint64_t{keyed[i].second} << 32 | keyed[j].second);
                }
            }
        }
    }
}

std::vector<CandidatePair> Unique_Pairs(std::vector<std::uint64_t>& pairs) {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::vector<CandidatePair> out(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        out[i] = {static_cast<std::uint32_t>(pairs[i] >> 32), static_cast<std::uint32_t>(pairs[i])};
    }
    return out;
}

}  // namespace

std::vector<CandidatePair> Candidate_Pairs(MatchRule rule, std::span<const MatchValue> values,
                                           std::size_t max_block_rows, CandidateCounts& counts) {
    counts = {};
    std::vector<std::uint64_t> pairs;
    const std::span<const std::uint8_t> keys = Keys_Of(rule);
    for (std::size_t k = 0; k < keys.size(); ++k) Add_Key_Pairs(keys[k], k, values, max_block_rows, counts, pairs);
    std::vector<CandidatePair> out = Unique_Pairs(pairs);
    counts.Pairs = out.size();
    return out;
}

std::vector<CandidatePair> Key_Pairs(std::uint8_t parts, std::span<const MatchValue> values, std::size_t max_block_rows,
                                     CandidateCounts& counts) {
    std::vector<std::uint64_t> pairs;
    Add_Key_Pairs(parts, 0, values, max_block_rows, counts, pairs);
    std::vector<CandidatePair> out = Unique_Pairs(pairs);
    counts.Pairs += out.size();
    return out;
}

}  // namespace matchkey
