#include "keying/match_groups.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "keying/match_compare.h"

namespace matchkey {

namespace {

std::uint64_t Mix(std::uint64_t h) {
    h = (h ^ (h >> 31)) * 0xbf58476d1ce4e5b9u;
    h = (h ^ (h >> 29)) * 0x94d049bb133111ebu;
    return h ^ (h >> 32);
}

// The fields' bytes as a key of their own: records with equal fields are
// one class before anything is compared.
struct FieldsHash {
    std::size_t operator()(const MatchFields& f) const {
        std::uint64_t words[sizeof(MatchFields) / 8];
        std::memcpy(words, &f, sizeof f);
        std::uint64_t h = 0;
        for (std::uint64_t w : words) h = Mix(h ^ w);
        return h;
    }
};

struct UnionFind {
    std::vector<std::uint32_t> parent;
    explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    std::uint32_t Find(std::uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    }
    // The smaller root stays: a class is named by its first member.
    void Join(std::uint32_t a, std::uint32_t b) {
        a = Find(a), b = Find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

constexpr std::uint32_t PlaceBesideZip = component::City | component::State;

bool Part_Of(std::uint32_t less, std::uint32_t more) { return less != more && (less & more) == less; }

// The most pairs one block compares: a block of many thousand different
// records (a list of one address written in as many ways) is compared in
// part beyond it, its first records first.
constexpr std::uint64_t MaxBlockPairs = std::uint64_t{1} << 26;

// The pairs worth comparing among distinct fields: those with the same zip,
// and those where one side has none and the cities do not differ (a zip
// differs from every other, and where one is missing two cities do).
template <class Each>
void For_Each_Candidate_Pair(const std::vector<const MatchFields*>& distinct, Each each) {
    const auto zip = [&](std::uint32_t x) { return distinct[x]->Zip; };
    const auto city = [&](std::uint32_t x) { return distinct[x]->City.View(); };
    std::vector<std::uint32_t> with_zip, without_zip;
    for (std::uint32_t i = 0; i < distinct.size(); ++i) (zip(i) != 0 ? with_zip : without_zip).push_back(i);
    std::stable_sort(with_zip.begin(), with_zip.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return zip(x) < zip(y); });
    std::uint64_t pairs = 0;
    const auto pair = [&](std::uint32_t x, std::uint32_t y) {
        if (pairs++ < MaxBlockPairs) each(x, y);
    };
    for (std::size_t i = 0; i < with_zip.size(); ++i) {
        for (std::size_t j = i + 1; j < with_zip.size() && zip(with_zip[j]) == zip(with_zip[i]); ++j)
            pair(with_zip[i], with_zip[j]);
    }
    if (without_zip.empty()) return;
    // Every record by its city, those without one apart: for the records without a zip.
    std::vector<std::uint32_t> by_city(distinct.size());
    std::iota(by_city.begin(), by_city.end(), 0u);
    std::stable_sort(by_city.begin(), by_city.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return city(x) < city(y); });
    const auto city_begin = [&](std::string_view c) {
        return std::lower_bound(by_city.begin(), by_city.end(), c,
                                [&](std::uint32_t x, std::string_view v) { return city(x) < v; });
    };
    const auto no_city_end =
        std::partition_point(by_city.begin(), by_city.end(), [&](std::uint32_t x) { return city(x).empty(); });
    for (const std::uint32_t r : without_zip) {
        // Without a city, every record; with one, those of its city and those without.
        const auto compare = [&](auto from, auto to) {
            for (auto at = from; at != to; ++at) {
                const std::uint32_t other = *at;
                if (other == r) continue;
                if (zip(other) == 0) {  // a pair of two without a zip: compared once
                    if (city(r).empty() && !city(other).empty()) continue;  // from the one with the city
                    if (city(r).empty() == city(other).empty() && other < r) continue;
                }
                pair(std::min(r, other), std::max(r, other));
            }
        };
        if (city(r).empty()) {
            compare(by_city.begin(), by_city.end());
        } else {
            compare(by_city.begin(), no_city_end);
            const auto from = city_begin(city(r));
            auto to = from;
            while (to != by_city.end() && city(*to) == city(r)) ++to;
            compare(from, to);
        }
    }
}

// Close values chain (JON is close to JOHN, JOHN to JOAN): a class whose
// members do not all agree is parted, each member into the first part whose
// members it all agrees with. The members go in the order of their values,
// not of their rows, so the parts are the same in any order of the rows. A
// part is named by its first member.
void Split_Disagreeing_Classes(const std::vector<const MatchFields*>& distinct, std::vector<std::uint32_t>& class_of) {
    std::vector<std::vector<std::uint32_t>> members(distinct.size());
    for (std::uint32_t i = 0; i < distinct.size(); ++i) members[class_of[i]].push_back(i);
    for (std::vector<std::uint32_t>& m : members) {
        if (m.size() < 3) continue;  // two members are a class only where they agree
        bool all_agree = true;
        for (std::size_t x = 0; x < m.size() && all_agree; ++x) {
            for (std::size_t y = x + 1; y < m.size() && all_agree; ++y)
                all_agree = Agree(*distinct[m[x]], *distinct[m[y]]);
        }
        if (all_agree) continue;
        std::sort(m.begin(), m.end(), [&](std::uint32_t x, std::uint32_t y) {
            return std::memcmp(distinct[x], distinct[y], sizeof(MatchFields)) < 0;
        });
        std::vector<std::vector<std::uint32_t>> parts;
        for (const std::uint32_t i : m) {
            auto part = std::find_if(parts.begin(), parts.end(), [&](const std::vector<std::uint32_t>& p) {
                return std::all_of(p.begin(), p.end(),
                                   [&](std::uint32_t j) { return Agree(*distinct[i], *distinct[j]); });
            });
            if (part == parts.end()) {
                parts.emplace_back();
                part = parts.end() - 1;
            }
            part->push_back(i);
        }
        for (const std::vector<std::uint32_t>& p : parts) {
            for (const std::uint32_t i : p) class_of[i] = p.front();
        }
    }
}

// A record with nothing to match on: no address found under an address rule,
// no surname under the name rule. It is a group of its own, as equal fields
// would otherwise make two empty records one (and purge one of them).
bool Nothing_To_Match(const MatchFields& f) {
    switch (static_cast<MatchRule>(f.Rule)) {
        case MatchRule::Street: return false;
        case MatchRule::Name: return f.Surname.Empty();
        default: return f.Kind == StreetKind::None;
    }
}

// Two values alone: one group where they agree and one holds what the
// other does, or less.
bool Pair_Is_One_Group(const MatchFields& a, const MatchFields& b) {
    if (Nothing_To_Match(a) || Nothing_To_Match(b)) return false;
    const std::uint32_t pa = Present_Components(a), pb = Present_Components(b);
    const std::uint32_t place = pa & pb & component::Zip ? PlaceBesideZip : 0;
    const std::uint32_t x = pa & ~place, y = pb & ~place;
    if (x != y && !Part_Of(x, y) && !Part_Of(y, x)) return false;
    return Agree(a, b);
}

}  // namespace

void Group_Block(std::span<const MatchValue> values, std::span<std::uint32_t> into) {
    const std::size_t n = values.size();
    if (n == 0) return;
    into[0] = 0;
    if (n == 1) return;
    // The usual blocks: values all alike (a rule that reads the key alone,
    // a record written again the same way), and two values.
    bool all_alike = !Nothing_To_Match(values[0].Fields);
    for (std::size_t i = 1; i < n && all_alike; ++i) all_alike = values[i].Fields == values[0].Fields;
    if (all_alike) {
        std::fill(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(n), 0u);
        return;
    }
    if (n == 2) {
        into[1] = Pair_Is_One_Group(values[0].Fields, values[1].Fields) ? 0 : 1;
        return;
    }
    // Distinct fields, each named by its first value; each value with
    // nothing to match on distinct from every other.
    std::unordered_map<MatchFields, std::uint32_t, FieldsHash> first_of;
    std::vector<std::uint32_t> distinct_of(n);
    std::vector<const MatchFields*> distinct;
    std::vector<bool> alone;
    for (std::uint32_t i = 0; i < n; ++i) {
        const bool nothing = Nothing_To_Match(values[i].Fields);
        const auto next = static_cast<std::uint32_t>(distinct.size());
        const auto [at, added] =
            nothing ? std::pair{first_of.end(), true} : first_of.try_emplace(values[i].Fields, next);
        if (added) {
            distinct.push_back(&values[i].Fields);
            alone.push_back(nothing);
        }
        distinct_of[i] = nothing ? next : at->second;
    }
    const std::size_t d = distinct.size();
    std::vector<std::uint32_t> present(d);
    for (std::size_t i = 0; i < d; ++i) present[i] = Present_Components(*distinct[i]);

    // Classes: fields that agree and hold the same components. The pairs
    // where one holds less are kept for the next step.
    UnionFind classes(d);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> less_more;
    For_Each_Candidate_Pair(distinct, [&](std::uint32_t x, std::uint32_t y) {
        if (alone[x] || alone[y]) return;
        // Where both have a zip it decides the place: a city or state that
        // one of them writes besides says no more.
        const std::uint32_t place = present[x] & present[y] & component::Zip ? PlaceBesideZip : 0;
        const std::uint32_t px = present[x] & ~place, py = present[y] & ~place;
        const bool same = px == py;
        if (!same && !Part_Of(px, py) && !Part_Of(py, px)) return;
        if (!Agree(*distinct[x], *distinct[y])) return;
        if (same) {
            classes.Join(x, y);
        } else if (Part_Of(px, py)) {
            less_more.emplace_back(x, y);
        } else {
            less_more.emplace_back(y, x);
        }
    });

    // Each class that says less joins the one group that the classes above
    // it go to, where there is one; the most complete first.
    std::vector<std::uint32_t> class_of(d);
    for (std::uint32_t i = 0; i < d; ++i) class_of[i] = classes.Find(i);
    Split_Disagreeing_Classes(distinct, class_of);
    std::vector<std::vector<std::uint32_t>> above(d);
    for (const auto& [less, more] : less_more) {
        const std::uint32_t a = class_of[less], b = class_of[more];
        if (a != b) above[a].push_back(b);
    }
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < d; ++i) {
        if (class_of[i] == i) order.push_back(i);
    }
    // Classes with a zip first, as a record without one says less than any
    // with one; then by the components they hold (beside the zip, for
    // those with one, whose members may differ in city and state).
    const auto rank = [&](std::uint32_t c) {
        const bool zip = (present[c] & component::Zip) != 0;
        return (zip ? 64 : 0) + std::popcount(present[c] & ~(zip ? PlaceBesideZip : 0u));
    };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) { return rank(x) > rank(y); });
    std::vector<std::uint32_t> target(d);
    for (const std::uint32_t c : order) {
        target[c] = c;
        if (above[c].empty()) continue;
        const std::uint32_t first = target[above[c].front()];
        bool one = true;
        for (std::uint32_t up : above[c]) one &= target[up] == first;
        if (one) target[c] = first;
    }

    // Each value's group, named by its first value.
    std::vector<std::uint32_t> group_first(d, ~std::uint32_t{0});
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t& first = group_first[target[class_of[distinct_of[i]]]];
        first = std::min(first, i);
    }
    for (std::uint32_t i = 0; i < n; ++i) into[i] = group_first[target[class_of[distinct_of[i]]]];
}

void Find_Groups(std::span<const MatchValue> values, std::span<const std::uint64_t> ids, std::span<RowGroup> groups) {
    const std::size_t n = values.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const MatchValue &a = values[x], &b = values[y];
        if (a.Block[0] != b.Block[0]) return a.Block[0] < b.Block[0];
        if (a.Block[1] != b.Block[1]) return a.Block[1] < b.Block[1];
        return ids[x] < ids[y];
    });
    std::vector<MatchValue> block;
    std::vector<std::uint32_t> into;
    for (std::size_t start = 0; start < n;) {
        std::size_t end = start + 1;
        while (end < n && values[order[end]].Block[0] == values[order[start]].Block[0] &&
               values[order[end]].Block[1] == values[order[start]].Block[1]) {
            ++end;
        }
        block.clear();
        for (std::size_t i = start; i < end; ++i) block.push_back(values[order[i]]);
        into.resize(block.size());
        Group_Block(block, into);
        std::vector<std::uint64_t> size(block.size(), 0);
        for (std::uint32_t g : into) ++size[g];
        for (std::size_t i = 0; i < block.size(); ++i) {
            groups[order[start + i]] = {ids[order[start + into[i]]], size[into[i]]};
        }
        start = end;
    }
}

void Group_Rows(std::span<const MatchValue> values, std::span<RowGroup> groups) {
    std::vector<std::uint64_t> ids(values.size());
    for (std::size_t row = 0; row < ids.size(); ++row) ids[row] = row;
    Find_Groups(values, ids, groups);
    Number_Groups(groups);
}

void Number_Groups(std::span<RowGroup> groups) {
    // A group's first row comes before its others: by the time they are
    // reached, its own Group already holds the number.
    std::uint64_t numbered = 0;
    // First rows {0, 1, 0, 1} become {1, 2, 1, 2}: row 2 reads groups[0], which already holds 1.
    for (std::size_t row = 0; row < groups.size(); ++row) {
        const std::uint64_t first = groups[row].Group;
        groups[row].Group = first == row ? ++numbered : groups[first].Group;
    }
}

std::uint64_t Block_Hash(const MatchValue& value) { return Block_Hash(value.Block[0], value.Block[1]); }
std::uint64_t Block_Hash(std::uint64_t block0, std::uint64_t block1) { return Mix(block0 ^ Mix(block1)); }

bool Exactly_One_Group(const MatchValue& a, const MatchValue& b) {
    if (a.Block[0] != b.Block[0] || a.Block[1] != b.Block[1]) return false;
    const MatchValue pair[] = {a, b};
    std::uint32_t into[2] = {};
    Group_Block(pair, into);
    return into[1] == 0;
}

}  // namespace matchkey
