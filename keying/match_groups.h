// Groups of records that are the same under a match rule, decided on the
// comparison of their fields (keying/match_compare.h) within a block.
//
// Records whose fields agree and who hold the same components (both with a
// zip or both without, both with a unit or both without, ...) are one
// class. A class that lacks a component another has (no zip, no unit, no
// street type) joins the group of the one more complete class it agrees
// with, where there is exactly one; where it agrees with several that
// differ it stays a group of its own. So nothing chains: a record without a
// unit never makes one group of two units, a record without a zip never one
// of two zips. Every decision depends on the records of a block alone, not
// on their order, so it is the same however the records are split up.
// Groups are numbered from 1 in order of their first record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "keying/match_values.h"

namespace matchkey {

// The groups of one block: values all of one Block, in row order. into[i]
// receives the index (in values) of the first value of i's group.
void Group_Block(std::span<const MatchValue> values, std::span<std::uint32_t> into);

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
// every row of each of its blocks, the groups are those of the whole list.
void Find_Groups(std::span<const MatchValue> values, std::span<const std::uint64_t> ids, std::span<RowGroup> groups);

// Find_Groups' result for ids that are the row numbers, each group numbered
// from 1 in order of first rows instead, as Group_Rows numbers them.
void Number_Groups(std::span<RowGroup> groups);

// Whether two records alone are one group under the exact rule, as they
// would be in a list of the two.
bool Exactly_One_Group(const MatchValue& a, const MatchValue& b);

// A hash of a value's block: rows split by it into parts keep every row of
// a block together, as Find_Groups needs.
std::uint64_t Block_Hash(const MatchValue& value);
std::uint64_t Block_Hash(std::uint64_t block0, std::uint64_t block1);  // the same, of a block's two words

}  // namespace matchkey
