// Match values of whole columns under a match rule (keying/match_values.h),
// and what a caller shows beside them: the address key of each record's own
// fields (rules that read an address), its name key (rules that read a
// name), and on request what the match read (the standardized address, its
// key parts and the name key's characters compared).
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keying/match_values.h"
#include "name_columns.h"
#include "result_rows.h"

// What one record was matched on, as the batch tool's --explain shows it:
// the values of Explain_Columns(rule), in their order.
struct ExplainedRow {
    static constexpr std::size_t Fields = 15;  // the most a rule has (person)
    std::vector<std::string> Values;           // UTF-8

    void Set(matchkey::MatchRule rule, const matchkey::AddressMatch& match);
};

// Field field of a row as a new Python object; nullptr with a Python
// exception set.
PyObject* Field_Object(const ExplainedRow& row, std::size_t field);

class MatchColumns {
  public:
    static_assert(sizeof(matchkey::MatchValue) == matchkey::MatchValueWords * sizeof(std::uint64_t) &&
                      alignof(matchkey::MatchValue) == alignof(std::uint64_t),
                  "a match value is read as MatchValueWords uint64");

    // name_parts: the name is read from the columns of its parts, not from
    // its full-name column.
    MatchColumns(matchkey::MatchRule rule, std::size_t rows, bool explain, bool name_parts);

    matchkey::MatchRule Rule() const { return rule_; }
    bool Name_Parts() const { return name_parts_; }
    std::size_t Size() const { return size_; }
    matchkey::MatchValue* Values() { return values_.get(); }
    // Empty where the rule reads no address (no name, no explanation).
    std::optional<ResultColumns<AddressRow>>& Addresses() { return addresses_; }
    std::optional<ResultColumns<NameRow>>& Names() { return names_; }
    ExplainedRow* Explained() { return explained_.get(); }

    // A new list of one field of the explanation over every row.
    pybind11::list Explained_Column(std::size_t field) const;

  private:
    matchkey::MatchRule rule_;
    bool name_parts_;
    std::size_t size_;
    std::unique_ptr<matchkey::MatchValue[]> values_;
    std::optional<ResultColumns<AddressRow>> addresses_;
    std::optional<ResultColumns<NameRow>> names_;
    std::unique_ptr<ExplainedRow[]> explained_;
};

// The columns a record is matched from, in the order Match_Row takes them.
inline constexpr std::size_t MatchFieldCount = 10;  // line1, line2, city, state, zip, name, first, middle, last, suffix

// Keys one record's fields into row row of columns. Any number of threads
// may match rows at once.
void Match_Row(const std::array<std::string_view, MatchFieldCount>& fields, std::size_t row, MatchColumns& columns);
