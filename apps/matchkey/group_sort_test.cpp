#include "apps/matchkey/group_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace matchkey;

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

Records Sorted(const Records& records, std::size_t budget, std::uint64_t* runs = nullptr) {
    GroupSort sort(budget, "");
    for (const auto& [key, payload] : records) sort.Put(key, payload);
    sort.Finish();
    if (runs != nullptr) *runs = sort.Runs_Spilled();
    Records out;
    std::string_view key, payload;
    while (sort.Next(key, payload)) out.emplace_back(key, payload);
    EXPECT_FALSE(sort.Next(key, payload));
    return out;
}

// Keys of random bytes (NULs and bytes above 127 too) that often share a
// start, payloads of any length up to larger than the read buffers.
TEST(GroupSort, SortedInMemoryAndAcrossRuns) {
    std::mt19937_64 random(11);
    Records records;
    for (int i = 0; i < 20000; ++i) {
        std::string key(random() % 12, 'k');
        for (char& c : key) c = static_cast<char>(random() % 4 == 0 ? 0 : random());
        Append_Key_Number(key, static_cast<std::uint64_t>(i));  // every key different: equal ones keep no order
        const std::size_t payload = i % 1000 == 0 ? 200000 : random() % 100;
        records.emplace_back(key, std::string(payload, static_cast<char>('a' + i % 26)));
    }
    Records expected = records;
    std::sort(expected.begin(), expected.end());
    std::size_t bytes = 0;
    for (const auto& [key, payload] : records) bytes += key.size() + payload.size();
    // Each run fills most of the budget: the records' bytes over the budget
    // make a few runs more than bytes / budget, and each long payload may cut one short.
    const std::uint64_t least_runs = bytes / (std::size_t{1} << 20);
    const struct {
        const char* name;
        std::size_t budget;
        std::uint64_t fewest_runs, most_runs;
    } cases[] = {
        {"in memory", std::size_t{1} << 30, 0, 0},
        {"a few runs", std::size_t{1} << 20, least_runs, 2 * least_runs + 20},
        // The least budget, 256 KiB: runs of about that size.
        {"more runs than one merge takes", 0, 4 * least_runs, 8 * least_runs + 40},
    };
    for (const auto& c : cases) {
        std::uint64_t runs = 0;
        const Records got = Sorted(records, c.budget, &runs);
        EXPECT_GE(runs, c.fewest_runs) << c.name;
        EXPECT_LE(runs, c.most_runs) << c.name;
        ASSERT_EQ(got.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(got[i] == expected[i]) << c.name << ", record " << i;
    }
    EXPECT_TRUE(Sorted({}, 0).empty());
}

// Key parts sort as what they stand for.
TEST(GroupSort, KeyParts) {
    const auto text = [](std::string_view t, bool inverted = false) {
        std::string key;
        Append_Key_Text(key, t);
        if (inverted) Invert_Key_From(key, 0);
        return key;
    };
    const auto number = [](std::uint64_t n) {
        std::string key;
        Append_Key_Number(key, n);
        return key;
    };
    EXPECT_LT(number(255), number(256));
    EXPECT_LT(number(1), number(std::uint64_t{1} << 63));
    EXPECT_EQ(Key_Number_At("x" + number(123456789), 1), 123456789u);
    EXPECT_LT(text("ab"), text("abc"));
    EXPECT_LT(text("ab"), text(std::string_view("ab\0", 3)));
    EXPECT_LT(text(std::string_view("a\0z", 3)), text("a\x01"));
    EXPECT_LT(text("b"), text("\xC3\xA9"));  // bytes above 127 after ASCII
    EXPECT_LT(text("abc", true), text("ab", true));
    EXPECT_LT(text("b", true), text("a", true));
    // A part followed by another: the first decides.
    EXPECT_LT(text("ab") + number(9), text("abc") + number(1));
}

}  // namespace
