// Which record of a group of matching records is kept, and what it takes
// from the others: the rules of every front end that purges a list.
//
// A group's records are ranked and the first is kept. The rank is, by the
// rule: input order (first), the reverse (last), the most fields that are
// not empty first (complete), or a column's values (prefer): numbers by
// their value, then other text byte by byte, then empty values; descending
// turns round the order among numbers and among text, but text still comes
// after every number and empty values last. Records that rank equal keep
// input order.
//
// Filling gives the kept record's empty fields the values of the others of
// its group: each field from the first record in rank order that has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace matchkey {

enum class KeepRule : std::uint8_t { First, Last, Complete };

// "first", "last", "complete"; nullopt for others.
std::optional<KeepRule> Keep_Rule_Named(std::string_view name);

struct KeepOrder {
    KeepRule Keep = KeepRule::First;
    int PreferColumn = -1;  // the field ranked by; -1 for none (Keep then ranks)
    bool Descending = false;

    // Whether Append_Rank reads a record's fields (else they may be left out).
    bool Reads_Fields() const { return PreferColumn >= 0 || Keep == KeepRule::Complete; }
};

// Appends to key what ranks a record among its group's (its row, the
// record's number in input order, last), so that keys compared byte by byte
// put the record to keep first. fields: the record's, a missing one as
// empty; read only where Reads_Fields().
void Append_Rank(std::string& key, const KeepOrder& order, std::uint64_t row, std::span<const std::string_view> fields);

// A kept record's empty fields, filled from the other records of its group
// offered in rank order.
class FieldFill {
  public:
    explicit FieldFill(std::span<const std::string_view> kept);

    // Nothing is left to fill.
    bool Full() const { return left_ == 0; }

    // The next record in rank order: fill(field, value) for each field that
    // the kept record lacks and this one is the first to have.
    template <class Fill>
    void Take(std::span<const std::string_view> other, Fill&& fill) {
        for (std::size_t f = 0; f < empty_.size() && f < other.size() && left_ > 0; ++f) {
            if (!empty_[f] || other[f].empty()) continue;
            empty_[f] = false;
            --left_;
            fill(f, other[f]);
        }
    }

  private:
    std::vector<bool> empty_;
    std::size_t left_ = 0;
};

}  // namespace matchkey
