/*
 * Checks the page layout and the joined match parts at small widths, where the expected lines can
 * be counted by hand.
 */
#include "apps/matchkey/review/record_panel.h"

#include <gtest/gtest.h>

#include "apps/matchkey/review/match_parts.h"

namespace {

const std::vector<std::string> Names = {"Full Name", "line1", "city", "state", "zip"};
const std::vector<std::string> Values = {"Zoe Rodriguez", "12 Oak Ln", "Springfield", "IL", "62701"};

TEST(RecordPanel, BreaksBetweenFieldsNeverInsideOne) {
    const PanelPage page = Record_Panel(Names, Values, 0, 30, 5);
    // At width 30 the first field takes 24 characters, so line1 starts a new line. City (17),
    // three blanks and state (9) make 29 and share one; zip would bring that to 42.
    EXPECT_EQ(page.Lines, (std::vector<std::string>{"Full Name: Zoe Rodriguez", "line1: 12 Oak Ln",
                                                    "city: Springfield   state: IL", "zip: 62701"}));
    EXPECT_EQ(page.Next, Names.size());
}

TEST(RecordPanel, AFullPageLeavesTheRestForTheNextFromAnyColumn) {
    const PanelPage first = Record_Panel(Names, Values, 0, 30, 2);
    EXPECT_EQ(first.Lines, (std::vector<std::string>{"Full Name: Zoe Rodriguez", "line1: 12 Oak Ln"}));
    EXPECT_EQ(first.Next, 2u);
    // Paging goes on from the Next of the page before, so the two pages together show each field
    // once.
    const PanelPage rest = Record_Panel(Names, Values, first.Next, 30, 2);
    EXPECT_EQ(rest.Lines, (std::vector<std::string>{"city: Springfield   state: IL", "zip: 62701"}));
    EXPECT_EQ(rest.Next, Names.size());
    EXPECT_TRUE(Record_Panel(Names, Values, Names.size(), 30, 2).Lines.empty());
}

TEST(RecordPanel, AFieldLongerThanALineBreaksBetweenItsWords) {
    const std::vector<std::string> names = {"id", "note"};
    const std::vector<std::string> values = {"7", "call after five on weekdays"};
    const PanelPage page = Record_Panel(names, values, 0, 16, 5);
    // Both halves of the note are exactly 16 characters, so a line may fill the whole width.
    EXPECT_EQ(page.Lines, (std::vector<std::string>{"id: 7", "note: call after", "five on weekdays"}));
    // One that is more than the whole panel shows what fits, and the next
    // page goes on after it.
    const PanelPage cut = Record_Panel(names, values, 1, 16, 1);
    EXPECT_EQ(cut.Lines, (std::vector<std::string>{"note: call after"}));
    // Next is past the note although its second line was not shown.
    EXPECT_EQ(cut.Next, 2u);
}

TEST(MatchParts, LabelledAndCutWithAMark) {
    const std::vector<LabelledPart> parts = {
        {"zip", "6270"}, {"street", "OAK"}, {"no.", "12"}, {"apt", ""}, {"name", "LEE A"}};
    // The empty apt leaves out its label and its two blanks as well.
    EXPECT_EQ(Labelled_Parts(parts, 80), "zip 6270  street OAK  no. 12  name LEE A");
    const std::string cut = Labelled_Parts(parts, 20);
    // The first two parts fill exactly 20 characters, but more follows, so the K gives way to the
    // mark.
    EXPECT_EQ(cut, std::string("zip 6270  street OA") + CutMark);
    // Text that just fits gets no mark.
    EXPECT_EQ(Cut_With_Mark("abc", 3), "abc");
    EXPECT_EQ(Cut_With_Mark("abcd", 0), "");
}

}  // namespace
