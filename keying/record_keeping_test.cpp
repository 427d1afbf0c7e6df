/*
 * Checks how a group's records are ranked, how the kept record's empty fields are filled and how
 * rule names and dates are read, each against results written out by hand. The ranking tests go
 * through Ranked, which makes one key per record with Append_Rank and sorts by those keys, so what
 * they check is the byte order of the keys and not their layout. Fields holds views, so the texts
 * behind a group must outlive its use.
 */
#include "keying/record_keeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

using namespace matchkey;

namespace {

using Fields = std::vector<std::string_view>;

// The rows of a group in the order they rank, the kept one first.
std::vector<std::size_t> Ranked(const KeepOrder& order, const std::vector<Fields>& group) {
    std::vector<std::string> keys(group.size());
    // The row number ends every key, so no two keys of a group are equal, and std::sort, which is
    // not stable, still gives one definite order.
    for (std::size_t row = 0; row < group.size(); ++row) Append_Rank(keys[row], order, row, group[row]);
    std::vector<std::size_t> rows(group.size());
    std::iota(rows.begin(), rows.end(), 0);
    // std::string compares its chars as unsigned bytes and goes on past zero bytes, which is the
    // byte by byte order the keys are made for.
    std::sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return rows;
}

// Column 0 does the ranking here; KeepRule::First only fills the place before it.
KeepOrder Prefer(bool descending = false) { return {KeepRule::First, 0, descending}; }

TEST(RecordKeeping, EachRuleRanksTheGroup) {
    // Rows 0 to 3 have 1, 0, 2 and 0 empty fields, so complete ties rows 1 and 3 and leaves them
    // in input order. In column 0 rows 0 and 2 are both empty, and they stay 0 before 2 even when
    // descending.
    const std::vector<Fields> group = {{"", "b"}, {"x", "y"}, {"", ""}, {"z", "w"}};
    struct Case {
        const char* name;
        KeepOrder order;
        std::vector<std::size_t> ranked;
    } cases[] = {
        {"first", {KeepRule::First}, {0, 1, 2, 3}},
        {"last", {KeepRule::Last}, {3, 2, 1, 0}},
        {"complete: fewest empty fields, then input order", {KeepRule::Complete}, {1, 3, 0, 2}},
        {"prefer: text byte by byte, empty last", Prefer(), {1, 3, 0, 2}},
        {"prefer descending: empty still last", Prefer(true), {3, 1, 0, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(Ranked(c.order, group), c.ranked) << c.name;
}

// "0009.50" and "9.5" are equal numbers, as are "0" and "-0": each pair keeps its input order in
// both directions, so the descending list is not simply the ascending one reversed. Blanks around
// a number are allowed, while "1e3", "-" and "." rank as text.
TEST(RecordKeeping, PreferredValuesAreNumbersByValueThenText) {
    // Ascending: every number by its value, then text; equal numbers in input order, empty last.
    const std::vector<std::string_view> values = {"10", "x",  "-2.5", "9",   "0009.50", "-10", "",  "0",
                                                  "-0", ".5", "+3",   " 7 ", "1e3",     "9.5", "-", "."};
    std::vector<Fields> group;
    for (std::string_view v : values) group.push_back({v});
    std::vector<std::string_view> ascending, descending;
    for (std::size_t row : Ranked(Prefer(), group)) ascending.push_back(values[row]);
    for (std::size_t row : Ranked(Prefer(true), group)) descending.push_back(values[row]);
    EXPECT_EQ(ascending, (std::vector<std::string_view>{"-10", "-2.5", "0", "-0", ".5", "+3", " 7 ", "9", "0009.50",
                                                        "9.5", "10", "-", ".", "1e3", "x", ""}));
    // Descending: every number by its value, the largest first, then text the other way round; empty still last.
    EXPECT_EQ(descending, (std::vector<std::string_view>{"10", "0009.50", "9.5", "9", " 7 ", "+3", ".5", "0", "-0",
                                                         "-2.5", "-10", "x", "1e3", ".", "-", ""}));
}

TEST(RecordKeeping, AMissingPreferredFieldIsEmpty) {
    // Column 3 is the fourth field, counted from 0; the first record has only one field, so it
    // ranks after "1".
    EXPECT_EQ(Ranked({KeepRule::First, 3}, {{"a"}, {"a", "b", "c", "1"}}), (std::vector<std::size_t>{1, 0}));
}

TEST(RecordKeeping, TextWithZeroBytesAndPrefixesSortsByItsBytes) {
    // The length is given because a plain literal would end at the zero byte.
    const std::string zero("a\0b", 3);
    const std::vector<Fields> group = {{"ab"}, {zero}, {"a"}};
    // The row number follows the value in the key, so the end of "a" has to rank before the zero
    // byte that continues "a\0b"; descending turns this round too.
    EXPECT_EQ(Ranked(Prefer(), group), (std::vector<std::size_t>{2, 1, 0}));
    EXPECT_EQ(Ranked(Prefer(true), group), (std::vector<std::size_t>{0, 1, 2}));
}

TEST(RecordKeeping, FillTakesEachEmptyFieldFromTheFirstThatHasIt) {
    const Fields kept = {"Ann", "", "", "x", ""};
    const std::vector<Fields> others = {{"", "", "b1", "y"}, {"Bob", "a2", "b2", "z", ""}, {"", "", "", "", "c3"}};
    FieldFill fill(kept);
    std::vector<std::string> filled(kept.begin(), kept.end());
    // 99 is no index into others, so it still marks the fields that were never filled.
    std::vector<std::size_t> from(kept.size(), 99);
    // Fields 1, 2 and 4 are open. Record 0 gives "b1" to field 2, record 1 gives "a2" to field 1
    // while its "b2" comes too late, and record 2 gives "c3" to field 4.
    for (std::size_t i = 0; i < others.size() && !fill.Full(); ++i) {
        fill.Take(others[i], [&](std::size_t f, std::string_view value) {
            filled[f] = value;
            from[f] = i;
        });
    }
    EXPECT_TRUE(fill.Full());
    EXPECT_EQ(filled, (std::vector<std::string>{"Ann", "a2", "b1", "x", "c3"}));
    EXPECT_EQ(from, (std::vector<std::size_t>{99, 1, 0, 99, 2}));  // a shorter record fills what it has
}

TEST(RecordKeeping, FillOfAFullRecordTakesNothing) {
    // The temporary may go after this line, since FieldFill keeps only flags and a count.
    FieldFill fill(Fields{"a", "b"});
    EXPECT_TRUE(fill.Full());
    fill.Take(Fields{"c", "d"}, [](std::size_t, std::string_view) { ADD_FAILURE() << "filled a full record"; });
}

TEST(RecordKeeping, RulesByName) {
    EXPECT_EQ(Keep_Rule_Named("complete"), KeepRule::Complete);
    EXPECT_EQ(Keep_Rule_Named("last"), KeepRule::Last);
    EXPECT_EQ(Keep_Rule_Named("first"), KeepRule::First);
    // Names match by exact case.
    EXPECT_FALSE(Keep_Rule_Named("First").has_value());
    EXPECT_FALSE(Keep_Rule_Named("").has_value());
}

TEST(RecordKeeping, Dates) {
    const auto day = [](unsigned y, unsigned m, unsigned d, unsigned seconds = 0) {
        // Each factor is greater than the largest value of the part after it (month 12, day 31,
        // second 86399), so the numbers order as the dates do: up to the day, 2024-09-30 gives
        // 842302 and 2024-10-01 gives 842305. The year is widened first because the result, some
        // 72.8 billion here, does not fit 32 bits.
        return ((std::uint64_t{y} * 13 + m) * 32 + d) * 86401 + seconds;
    };
    const struct {
        const char* text;
        DateOrder order;
        std::optional<std::uint64_t> value;
    } cases[] = {
        {"2024-09-30", DateOrder::MonthFirst, day(2024, 9, 30)},
        {" 2024/9/30 ", DateOrder::MonthFirst, day(2024, 9, 30)},
        {"9/30/2024", DateOrder::MonthFirst, day(2024, 9, 30)},
        {"30/9/2024", DateOrder::DayFirst, day(2024, 9, 30)},
        {"30.09.2024", DateOrder::DayFirst, day(2024, 9, 30)},
        {"30/9/2024", DateOrder::MonthFirst, std::nullopt},
        {"2024-09-30T14:05:09", DateOrder::MonthFirst, day(2024, 9, 30, (14 * 60 + 5) * 60 + 9)},
        {"10/1/2024 2:05 PM", DateOrder::MonthFirst, day(2024, 10, 1, (14 * 60 + 5) * 60)},
        {"10/1/2024 12:05 am", DateOrder::MonthFirst, day(2024, 10, 1, 5 * 60)},
        {"10/1/2024 13:05 PM", DateOrder::MonthFirst, std::nullopt},
        {"2/29/2024", DateOrder::MonthFirst, day(2024, 2, 29)},
        {"2/29/2023", DateOrder::MonthFirst, std::nullopt},
        {"4/31/2024", DateOrder::MonthFirst, std::nullopt},
        {"2024-13-01", DateOrder::MonthFirst, std::nullopt},
        {"10/1/24", DateOrder::MonthFirst, std::nullopt},
        {"2024-09-30 ", DateOrder::MonthFirst, day(2024, 9, 30)},
        {"2024-09-30 x", DateOrder::MonthFirst, std::nullopt},
        {"1234", DateOrder::MonthFirst, std::nullopt},
        {"n/a", DateOrder::MonthFirst, std::nullopt},
        {"", DateOrder::MonthFirst, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Date_Value(c.text, c.order), c.value) << c.text;
    // Ranked as dates: 9/30 before 10/1, the time of day counted; empty last either way.
    const std::vector<Fields> group = {{"10/1/2024"}, {"9/30/2024 11:00 PM"}, {""}, {"2024-09-30"}};
    KeepOrder dates = Prefer();
    dates.PreferDates = true;
    // A date without a time counts as midnight, so row 3 comes before row 1, which is 23:00 of the
    // same day.
    EXPECT_EQ(Ranked(dates, group), (std::vector<std::size_t>{3, 1, 0, 2}));
    dates.Descending = true;
    EXPECT_EQ(Ranked(dates, group), (std::vector<std::size_t>{0, 1, 3, 2}));
    EXPECT_EQ(Ranked(Prefer(), group), (std::vector<std::size_t>{0, 3, 1, 2}));  // as text: "1" before "2" and "9"
}

}  // namespace
