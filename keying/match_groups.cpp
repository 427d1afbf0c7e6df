/*
 * Groups rows in stages: rows with the same core and place key gather into place groups,
 * Join_Places decides within a core which of these merge, and each row then gets the first id and
 * total size of its merged group. Group_Rows runs Find_Groups with row numbers as ids, then
 * Number_Groups, which relies on exactly those ids.
 */
#include "keying/match_groups.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace matchkey {

namespace {

// Zip groups as (city, index), ordered by city, looked up by city.
using ZipGroups = std::vector<std::pair<std::uint64_t, std::size_t>>;
// Both argument orders are needed: equal_range compares an element with the city and the city with
// an element.
struct ByCity {
    bool operator()(const ZipGroups::value_type& x, std::uint64_t city) const { return x.first < city; }
    bool operator()(std::uint64_t city, const ZipGroups::value_type& x) const { return city < x.first; }
};

}  // namespace

void Join_Places(std::span<PlaceGroup> core) {
    bool all_zips = true;  // then each is a group of its own, and nothing need be listed
    for (std::size_t g = 0; g < core.size(); ++g) {
        core[g].Into = g;
        all_zips &= place::Has_Zip(core[g].Place);
    }
    if (all_zips) return;
    ZipGroups zips;
    for (std::size_t g = 0; g < core.size(); ++g) {
        if (place::Has_Zip(core[g].Place)) zips.emplace_back(place::City_Of(core[g].Place), g);
    }
    // Pairs sort by city first, so the groups of one city form a single run for equal_range.
    std::sort(zips.begin(), zips.end());
    // Rule 2: the zip groups of the city, else those without a city; one, or none to join.
    const auto zip_group_of = [&](std::uint64_t city) -> std::optional<std::size_t> {
        auto [first, last] = std::equal_range(zips.begin(), zips.end(), city, ByCity{});
        // Tried only when no zip group has the city. Two zip groups of the city make last - first
        // 2, so the result is none even if a zip group without a city exists.
        if (first == last) std::tie(first, last) = std::equal_range(zips.begin(), zips.end(), place::NoCity, ByCity{});
        if (last - first != 1) return std::nullopt;
        return first->second;
    };
    // Counts the groups that stand on their own so far. only_group has meaning only while this is
    // 1; with no zip groups it starts out of range and is set by the first city group that stands
    // alone.
    std::size_t groups = zips.size();
    std::size_t only_group = zips.empty() ? core.size() : zips.front().second;
    std::optional<std::size_t> neither;
    for (std::size_t g = 0; g < core.size(); ++g) {
        const std::uint64_t p = core[g].Place;
        if (place::Has_Zip(p)) continue;
        if (!place::Has_City(p)) {
            // Held back until the loop ends, because a later city group can still raise the count.
            neither = g;
        } else if (const auto into = zip_group_of(place::City_Of(p))) {
            core[g].Into = *into;
        } else {
            ++groups;
            only_group = g;
        }
    }
    // Rule 3.
    if (neither && groups == 1) core[*neither].Into = only_group;
}

namespace {

struct CoreKey {
    std::uint64_t a, b;
    friend bool operator==(const CoreKey&, const CoreKey&) = default;
};
struct PlaceKey {
    std::uint64_t a, b, place;
    friend bool operator==(const PlaceKey&, const PlaceKey&) = default;
};
// The shifts bring high bits down to where the multiplications can spread them again. The hashes
// below nest the calls, so that swapping a and b changes the result.
std::uint64_t Mix(std::uint64_t h) {
    h = (h ^ (h >> 31)) * 0xbf58476d1ce4e5b9u;
    h = (h ^ (h >> 29)) * 0x94d049bb133111ebu;
    return h ^ (h >> 32);
}
struct CoreHash {
    std::size_t operator()(const CoreKey& k) const { return Mix(k.a ^ Mix(k.b)); }
};
struct PlaceHash {
    std::size_t operator()(const PlaceKey& k) const { return Mix(k.a ^ Mix(k.b ^ Mix(k.place))); }
};

}  // namespace

void Find_Groups(std::span<const MatchValue> values, std::span<const std::uint64_t> ids, std::span<RowGroup> groups) {
    std::unordered_map<PlaceKey, std::size_t, PlaceHash> place_of;
    std::unordered_map<CoreKey, std::vector<std::size_t>, CoreHash> cores;
    std::vector<PlaceGroup> places;
    std::vector<std::uint64_t> city_id;  // the id a zip place group's city comes from
    std::vector<std::size_t> row_place(values.size());
    for (std::size_t row = 0; row < values.size(); ++row) {
        const MatchValue& v = values[row];
        const std::uint64_t id = ids[row];
        const PlaceKey key{v.Core[0], v.Core[1], Place_Group_Key(v.Place)};
        // places.size() is the index a new group is about to get; for a key already seen, the
        // stored index stays.
        auto [at, added] = place_of.try_emplace(key, places.size());
        if (added) {
            places.push_back({v.Place, id, 0, 0});
            city_id.push_back(id);
            cores[{v.Core[0], v.Core[1]}].push_back(at->second);
        }
        PlaceGroup& g = places[at->second];
        ++g.Size;
        g.FirstRow = std::min(g.FirstRow, id);
        // The city comes from the smallest id that has one, not from the row met first. With ids 7
        // (no city), 5 (Chicago) and 3 (Oak Park) in that order, the group ends with Oak Park. The
        // map's key holds no city for a zip group, so changing Place leaves it valid.
        if (place::Has_Zip(v.Place) && place::Has_City(v.Place) &&
            (!place::Has_City(g.Place) || id < city_id[at->second])) {
            g.Place = v.Place;
            city_id[at->second] = id;
        }
        row_place[row] = at->second;
    }
    // Each place group into the group it joins.
    std::vector<std::size_t> into(places.size());
    for (std::size_t g = 0; g < places.size(); ++g) into[g] = g;
    std::vector<PlaceGroup> core;
    for (const auto& [key, members] : cores) {
        if (members.size() < 2) continue;
        core.clear();
        for (std::size_t g : members) core.push_back(places[g]);
        Join_Places(core);
        // Into counts within core, so members turns it back into an index of places: with members
        // {4, 9} and Into 0 for the second, into[9] becomes 4.
        for (std::size_t i = 0; i < members.size(); ++i) into[members[i]] = members[core[i].Into];
    }
    std::vector<std::uint64_t> first(places.size(), ~std::uint64_t{0}), size(places.size(), 0);
    for (std::size_t g = 0; g < places.size(); ++g) {
        first[into[g]] = std::min(first[into[g]], places[g].FirstRow);
        size[into[g]] += places[g].Size;
    }
    for (std::size_t row = 0; row < values.size(); ++row) {
        const std::size_t g = into[row_place[row]];
        groups[row] = {first[g], size[g]};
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

// The place is left out, so rows of one core hash alike whatever their zip or city.
std::uint64_t Core_Hash(const MatchValue& value) { return CoreHash{}({value.Core[0], value.Core[1]}); }

}  // namespace matchkey
