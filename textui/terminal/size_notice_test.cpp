/*
 * Checks the word wrapping, the advice for a window that is too small and the recognition of a
 * multiplexer, as plain calls that need no terminal. Wrapping is compared with exact lines, the
 * notice only by its width and a few phrases, so its other words are free to change.
 */
#include "textui/terminal/size_notice.h"

#include <gtest/gtest.h>

using namespace textui;

TEST(SizeNotice, WrapsBetweenWordsAndCutsOnlyAWordLongerThanALine) {
    // At width 10 no two of these words fit together; the two new lines in a row give the empty
    // entry.
    const std::vector<std::string> want = {"xterm", "-geometry", "80x25,", "", "urxvt"};
    EXPECT_EQ(Wrap_Words("xterm -geometry 80x25,\n\nurxvt", 10), want);
    EXPECT_EQ(Wrap_Words("a bb ccc", 4), (std::vector<std::string>{"a bb", "ccc"}));
    // Eight letters are cut into 3, 3 and 2; "gh x" would take 4, so x starts a line.
    EXPECT_EQ(Wrap_Words("abcdefgh x", 3), (std::vector<std::string>{"abc", "def", "gh", "x"}));
    EXPECT_EQ(Wrap_Words("a  b", 1), (std::vector<std::string>{"a", "b"}));
}

TEST(SizeNotice, NoLineIsWiderThanTheWindowAndNoWordIsBroken) {
    for (const Multiplexer under : {Multiplexer::None, Multiplexer::Tmux, Multiplexer::Screen}) {
        for (int columns : {30, 47, 79}) {
            for (const std::string& line : Size_Notice("addrkey", columns, 20, under)) {
                EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
                EXPECT_EQ(line.find("-geomet "), std::string::npos);
            }
        }
    }
}

TEST(SizeNotice, AdvisesWhatFitsWhereTheProgramRuns) {
    const auto joined = [](Multiplexer under) {
        std::string all;
        // Joined with spaces, so a phrase broken across two lines is still found.
        for (const std::string& line : Size_Notice("addrkey", 60, 20, under)) all += line + " ";
        return all;
    };
    EXPECT_NE(joined(Multiplexer::None).find("xterm -geometry 80x25"), std::string::npos);
    EXPECT_EQ(joined(Multiplexer::Tmux).find("-geometry"), std::string::npos);
    EXPECT_NE(joined(Multiplexer::Tmux).find("pane"), std::string::npos);
    EXPECT_NE(joined(Multiplexer::Screen).find("GNU screen"), std::string::npos);
    EXPECT_NE(joined(Multiplexer::None).find("This one is 60x20"), std::string::npos);

    EXPECT_EQ(Multiplexer_From("/tmp/tmux-0/default,1,0", nullptr, "xterm"), Multiplexer::Tmux);
    EXPECT_EQ(Multiplexer_From(nullptr, nullptr, "tmux-256color"), Multiplexer::Tmux);
    EXPECT_EQ(Multiplexer_From(nullptr, "123.pts-0", "xterm"), Multiplexer::Screen);
    // An empty TMUX counts as not set.
    EXPECT_EQ(Multiplexer_From("", nullptr, "xterm-256color"), Multiplexer::None);
}
