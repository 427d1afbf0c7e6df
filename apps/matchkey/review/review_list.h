// The groups of two or more of a dupes output, as a review shows them: the
// file is read once, and the records of those groups are kept in memory with
// their group; the others are passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/matchkey/csv.h"
#include "apps/matchkey/options.h"
#include "apps/matchkey/row_fields.h"
#include "apps/matchkey/row_keyer.h"

class ReviewList {
  public:
    struct Group {
        std::uint64_t Number;
        std::size_t Size;
        std::size_t First;  // its first record's index (see Record)
    };

    // Reads o.File, an output of matchkey dupes o.Rule (with or without
    // --explain and --only-dupes). Throws InputError when it cannot be read
    // or is no such output.
    explicit ReviewList(const Options& o);
    ReviewList(const ReviewList&) = delete;
    ReviewList& operator=(const ReviewList&) = delete;

    const std::vector<Group>& Groups() const { return groups_; }
    // The names of the input columns, before those dupes added.
    const std::vector<std::string>& Columns() const { return columns_; }
    // The columns keyed from, among the input columns.
    const KeyColumns& Key_Columns() const { return key_columns_; }
    // The input fields of record i (a group's are First to First + Size - 1,
    // in the file's order). The views hold until the next call.
    const std::vector<std::string_view>& Fields(std::size_t i) const;

  private:
    std::vector<std::string> columns_;
    KeyColumns key_columns_;
    std::string text_;                 // the records of the groups, one after another
    std::vector<std::size_t> starts_;  // where each begins in text_, by group and file order; one more at the end
    std::vector<Group> groups_;
    mutable RowFields fields_;
};
