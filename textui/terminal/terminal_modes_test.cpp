/*
 * Checks how the terminal's answers become a TerminalReport and which bytes then take the terminal
 * over and give it back. Everything works on strings: replies are fed to Take_Reply one at a time,
 * and reports filled in by hand go to Restore_Bytes. Besides the presence of sequences, the tests
 * hold their order, since a setting must be saved before it is changed and the alternate screen is
 * left last.
 */
#include "textui/terminal/terminal_modes.h"

#include <gtest/gtest.h>

#include <string>

using namespace textui;

namespace {

const std::string E = "\x1b";
const std::string ST = E + "\\";

TEST(TerminalModes, Replies) {
    const struct {
        const char* name;
        std::string reply;
        // Here -1, and below an empty colour, are the values of a fresh report: a case expecting
        // them shows that the reply left the field alone.
        int shape;
        std::string colour;
        bool answered;
    } cases[] = {
        {"device attributes", E + "[?64;1;2;6;22c", -1, "", true},
        {"a steady underline", E + "P1$r4 q" + ST, 4, "", false},
        {"the blinking block of 0", E + "P1$r0 q" + ST, 0, "", false},
        {"old xterm's flag", E + "P0$r2 q" + ST, 2, "", false},
        {"not a shape", E + "P1$r9 q" + ST, -1, "", false},
        {"no shape given", E + "P1$r q" + ST, -1, "", false},
        {"request refused", E + "P0$r" + ST, -1, "", false},
        {"another setting", E + "P1$r0m" + ST, -1, "", false},
        {"colour ended by BEL", E + "]12;rgb:ffff/0000/0000\a", -1, "rgb:ffff/0000/0000", false},
        {"colour ended by ST", E + "]12;rgb:0000/ffff/0000" + ST, -1, "rgb:0000/ffff/0000", false},
        {"colour as #rgb", E + "]12;#00ff00\a", -1, "#00ff00", false},
        {"the question echoed", E + "]12;?\a", -1, "", false},
        {"colour with a separator", E + "]12;rgb:ff;ff\a", -1, "", false},
        {"colour too long", E + "]12;" + std::string(41, 'f') + "\a", -1, "", false},
        {"another colour", E + "]11;rgb:0000/0000/0000\a", -1, "", false},
        {"another report", E + "[?1;2$y", -1, "", false},
    };
    for (const auto& c : cases) {
        // A new report for each case, so that nothing taken from an earlier reply can make a later
        // one pass.
        TerminalReport report;
        Take_Reply(report, c.reply);
        EXPECT_EQ(report.CursorShape, c.shape) << c.name;
        EXPECT_EQ(report.CursorColour, c.colour) << c.name;
        EXPECT_EQ(report.Answered, c.answered) << c.name;
    }
}

// A part that is absent gives npos, larger than every position, so an order check with EXPECT_LT
// fails when its left part is missing.
std::size_t At(const std::string& bytes, const std::string& part) { return bytes.find(part); }
bool Has(const std::string& bytes, const std::string& part) { return At(bytes, part) != std::string::npos; }

TEST(TerminalModes, TakingOverSavesXtermsAltSetting) {
    const std::string enter = Enter_Bytes(false);
    ASSERT_TRUE(Has(enter, "\x1b[?1036s"));
    // Saved after the change, the setting would be the program's own, and the restore would bring
    // that back.
    EXPECT_LT(At(enter, "\x1b[?1036s"), At(enter, "\x1b[?1036h"));
    EXPECT_TRUE(Has(enter, "\x1b[?1049h"));
    EXPECT_TRUE(Has(enter, "\x1b[?1006h"));
    EXPECT_TRUE(Has(enter, "\x1b[?2004h"));  // pastes told from typing
}

TEST(TerminalModes, GivingBackWhatTheTerminalReported) {
    TerminalReport report;
    report.CursorShape = 4;
    report.CursorColour = "rgb:ffff/0000/0000";
    const std::string restore = Restore_Bytes(report, false);
    EXPECT_TRUE(Has(restore, "\x1b[4 q"));
    EXPECT_TRUE(Has(restore, "\x1b]12;rgb:ffff/0000/0000\a"));
    // A reported colour is sent back itself; the reset is only for a terminal that reported none.
    EXPECT_FALSE(Has(restore, "\x1b]112"));
    EXPECT_TRUE(Has(restore, "\x1b[?1036r"));
    EXPECT_FALSE(Has(restore, "\x1b[?1036l"));  // that would undo a user's own setting
    // Cleared in the terminal's own colours while still on the program's screen.
    ASSERT_TRUE(Has(restore, "\x1b[0m\x1b[2J"));
    EXPECT_LT(At(restore, "\x1b[0m\x1b[2J"), At(restore, "\x1b[?1049l"));
    // The sequence is 8 characters long, so starting at size minus 8 means that nothing follows
    // it.
    EXPECT_EQ(restore.rfind("\x1b[?1049l"), restore.size() - 8);
    EXPECT_TRUE(Has(restore, "\x1b[?2004l"));
    // Of the restore sequences only the window size request contains this letter, so searching for
    // it alone is enough.
    EXPECT_FALSE(Has(restore, "t"));  // no size was changed
}

TEST(TerminalModes, AWindowGrownForTheProgramIsGivenItsSizeBack) {
    TerminalReport report;
    report.GrownFromColumns = 70;
    report.GrownFromRows = 20;
    const std::string restore = Restore_Bytes(report, false);
    // Rows go before columns in this request: 70 columns by 20 rows is written 20;70.
    EXPECT_TRUE(Has(restore, "\x1b[8;20;70t"));
    EXPECT_LT(At(restore, "\x1b[8;20;70t"), At(restore, "\x1b[?1049l"));
}

TEST(TerminalModes, GivingBackWhatTheTerminalDidNotReport) {
    TerminalReport report;
    EXPECT_TRUE(May_Set_Cursor_Colour(report));
    std::string restore = Restore_Bytes(report, false);
    EXPECT_FALSE(Has(restore, " q"));  // the shape was never changed
    EXPECT_TRUE(Has(restore, "\x1b]112\a"));
    EXPECT_TRUE(Has(restore, "\x1b[?1036r"));
    // rxvt takes no OSC 112: its colour is left alone unless it said it.
    report.ResetsCursorColour = false;
    EXPECT_FALSE(May_Set_Cursor_Colour(report));
    // Both setting and resetting the colour begin with these two characters, so this rules out
    // either.
    EXPECT_FALSE(Has(Restore_Bytes(report, false), "\x1b]"));
    report.CursorColour = "rgb:0000/0000/ffff";
    EXPECT_TRUE(May_Set_Cursor_Colour(report));
    EXPECT_TRUE(Has(Restore_Bytes(report, false), "\x1b]12;rgb:0000/0000/ffff\a"));
}

// The Linux console gets only what it knows: attributes, erase, cursor
// position and visibility.
TEST(TerminalModes, TheLinuxConsoleGetsNothingItDoesNotKnow) {
    // Filled in although the console is never asked, to show that the console flag outweighs
    // whatever the report holds.
    TerminalReport report;
    report.CursorShape = 2;
    report.CursorColour = "rgb:ffff/ffff/ffff";
    EXPECT_EQ(Enter_Bytes(true), "");
    EXPECT_EQ(Restore_Bytes(report, true), "\x1b[0m\x1b[2J\x1b[H\x1b[?25h");
}

}  // namespace
