#include "apps/matchkey/header.h"

#include <gtest/gtest.h>

namespace {

TEST(Header, InputQuotedInMessages) {
    const struct { std::string text; std::size_t max; std::string quoted; } cases[] = {
        {"zip", 60, "zip"},
        {"a\rb\nc\td\x01", 60, "a\\rb\\nc\\td\\x01"},
        {std::string(100, 'x'), 10, std::string(10, 'x') + "..."},
        {"abcdefghi\xC3\xA9z", 10, "abcdefghi..."},        // é would be cut in two: it goes
        {"abcdefgh\xC3\xA9z", 10, "abcdefgh\xC3\xA9..."},  // é ends right at the cut: it stays
        {"abcdefgh\xE2\x82\xAC", 10, "abcdefgh..."},        // and so for a three-byte €
    };
    for (const auto& c : cases) EXPECT_EQ(Quote_For_Message(c.text, c.max), c.quoted) << c.text;
}

TEST(Header, ColumnsRefusedOrLeftOut) {
    Options o;
    std::string error;
    const std::vector<std::string> keyed = {"line1", "zip", "Key", "apt_sum"};
    EXPECT_FALSE(Plan_Output(keyed, o, error));
    EXPECT_NE(error.find("already has a column 'Key' (column 3)"), std::string::npos) << error;
    o.Replace = true;
    const auto plan = Plan_Output(keyed, o, error);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->Header, "line1,zip,key,zip_part,street_part,house_number,apt_sum\n");
    EXPECT_EQ(plan->Dropped, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(plan->Columns.Line1, 0);
    EXPECT_EQ(plan->Columns.Zip, 1);
    EXPECT_EQ(plan->Columns.City, -1);
}

}  // namespace
