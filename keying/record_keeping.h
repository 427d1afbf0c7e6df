// Which record of a group of matching records is kept, and what it takes
// from the others: the rules of every front end that purges a list.
//
// A group's records are ranked and the first is kept. The rank is, by the
// rule: input order (first), the reverse (last), the most fields that are
// not empty first (complete), or a column's values (prefer): numbers by
// their value, then other text byte by byte, then empty values; descending
// turns round the order among numbers and among text, but text still comes
// after every number and empty values last. A column whose values are all
// dates (PreferDates) ranks them as dates, the earliest first. Records that
// rank equal keep input order.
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

// How a date of three numbers with slashes is read: 9/30/2024 (month
// first) or 30/9/2024 (day first).
enum class DateOrder : std::uint8_t { MonthFirst, DayFirst };

// A date, and its time where one follows, as a number that orders as they
// do: ISO 2024-09-30 (or 2024/09/30), M/D/YYYY (D/M/YYYY with DayFirst; "-"
// and "." may stand for "/"), each optionally with a time after a blank (or
// ISO's T): HH:MM, HH:MM:SS, a fraction of seconds, AM or PM; blanks around.
// nullopt for text that is none, or a day that no month has.
std::optional<std::uint64_t> Date_Value(std::string_view text, DateOrder order);

struct KeepOrder {
    KeepRule Keep = KeepRule::First;
    int PreferColumn = -1;  // the field ranked by; -1 for none (Keep then ranks)
    bool Descending = false;
    // The column's values that are not empty are all dates (Date_Value), read in Dates' order.
    bool PreferDates = false;
    DateOrder Dates = DateOrder::MonthFirst;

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
