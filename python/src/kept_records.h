// Which record of each group is kept, and what it takes from the others, as
// keying/record_keeping.h decides it, for the package's purge. The rows'
// fields come as Python columns (lists or tuples of str, None, NaN or NA: a
// missing value is empty); the results are row numbers.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "keying/record_keeping.h"
#include "text_arguments.h"

// The texts of every row's fields, read with the GIL held.
class RowTexts {
  public:
    // columns: a list of columns of rows values each, named in errors by
    // names. Throws error_already_set on a refused value and on Ctrl-C.
    RowTexts(const pybind11::list& columns, const pybind11::list& names, std::size_t rows);
    std::span<const std::string_view> Row(std::size_t row) const {
        return std::span<const std::string_view>(texts_).subspan(row * columns_, columns_);
    }
    std::size_t Columns() const { return columns_; }

  private:
    TextStore store_;
    std::size_t columns_;
    std::vector<std::string_view> texts_;
};

// Sets ranked to the rows' numbers by group, each group's rows in rank
// order: the record to keep first. chosen: one a row, non-zero for a record
// ranked before the others of its group (a review's choice); empty for none.
// fields are read only where the order reads them. Called with the GIL
// held; ranks on jobs threads without it, Ctrl-C taking effect between
// parts. Throws error_already_set on Ctrl-C and on failure.
void Rank_Rows(std::span<const std::uint64_t> groups, std::span<const std::uint64_t> chosen, const RowTexts& fields,
               const matchkey::KeepOrder& order, std::span<std::uint64_t> ranked, unsigned jobs);

// For each group in ranked (its rows one after another, the kept one first),
// the kept record's empty fields filled from the others: (kept row, field,
// row it is taken from) for each.
std::vector<std::array<std::uint64_t, 3>> Fill_Sources(std::span<const std::uint64_t> groups,
                                                       std::span<const std::uint64_t> ranked, const RowTexts& fields);
