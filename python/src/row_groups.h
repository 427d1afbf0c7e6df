// The groups of rows from their match values, as keying/match_groups.h
// decides them, on jobs threads without the GIL. The rows are split by the
// hash of their block into parts that each hold every row of their blocks,
// so that each part's groups are those of the whole list (Find_Groups); the
// parts are grouped on jobs threads, Ctrl-C taking effect between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "keying/match_groups.h"

// Called with the GIL held, which it releases. ids: each row's own number, all
// different; empty for the row numbers themselves. Sets each row's group to
// the id of its group's first row, and its size. Throws pybind11's
// error_already_set with a Python exception set on Ctrl-C and on failure.
void Find_Row_Groups(std::span<const matchkey::MatchValue> values, std::span<const std::uint64_t> ids,
                     std::span<matchkey::RowGroup> groups, unsigned jobs);

// An id that appears more than once (the smallest such); false when they
// are all different.
bool Repeated_Id(std::span<const std::uint64_t> ids, std::uint64_t& repeated);
