// Groups of records that are the same under a match rule. Records with the
// same core are one group when their places agree:
//
//   1. Records with a zip are grouped by its first four digits.
//   2. Records without a zip but with a city join the zip group of that
//      city (the city of a zip group is that of its first record that has
//      one) when there is exactly one such group; where none has that city,
//      the one zip group without a city, if there is exactly one. Otherwise
//      they are a group of their own.
//   3. Records with neither join the core's group when it has exactly one;
//      otherwise they are a group of their own.
//
// So a record without a zip joins at most one group, and never makes one of
// two groups with different zips: nothing chains. Every decision depends on
// the records of a core alone, not on their order, so it is the same however
// the records are split up. Groups are numbered from 1 in order of their
// first record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "keying/match_values.h"

namespace matchkey {

// The records of one core with one place as rule 1, 2 or 3 takes them.
struct PlaceGroup {
    std::uint64_t Place = 0;  // as the first step reads it (see Place_Group_Key), with the
                              // city of a zip group's first record that has one
    std::uint64_t FirstRow = 0;
    std::uint64_t Size = 0;
    std::size_t Into = 0;  // after Join_Places: the place group whose group it is in
};

// What gathers a record's place into a place group: the zip alone where
// there is one, else the city, else nothing.
constexpr std::uint64_t Place_Group_Key(std::uint64_t p) { return place::Has_Zip(p) ? p & place::ZipMask : p; }

// Decides which place groups of one core make one group: sets each one's
// Into (its own index where it is a group of its own, or that of the group
// it joins, which is always its own). Any order of the groups gives the same.
void Join_Places(std::span<PlaceGroup> core);

// The groups of rows whose values are given in row order, each row's group
// number (from 1, by first row) and its group's size. Holds everything in
// memory; the batch tool does the same within a memory limit.
struct RowGroup {
    std::uint64_t Group = 0;
    std::uint64_t Size = 0;
};
void Group_Rows(std::span<const MatchValue> values, std::span<RowGroup> groups);

// The same for rows in any order that carry their own numbers (ids, all
// different; "first" is the smallest): each row's group as the id of its
// first row (Group), and the group's size. For a part of a list that holds
// every row of each of its cores, the groups are those of the whole list.
void Find_Groups(std::span<const MatchValue> values, std::span<const std::uint64_t> ids, std::span<RowGroup> groups);

// Find_Groups' result for ids that are the row numbers, each group numbered
// from 1 in order of first rows instead, as Group_Rows numbers them.
void Number_Groups(std::span<RowGroup> groups);

// A hash of a value's core: rows split by it into parts keep every row of a
// core together, as Find_Groups needs.
std::uint64_t Core_Hash(const MatchValue& value);

}  // namespace matchkey
