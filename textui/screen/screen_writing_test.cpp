/*
 * Draws on the scripted console and reads characters and attributes back to check the writing,
 * clearing and box routines, above all at the edges of a row, of the screen and of a rectangle.
 * Tests that draw need a console started first, by the fixture or by their own call, and count on
 * untouched cells being blank with attribute 0x07. Columns and rows count from 1, so column X of a
 * row is position X - 1 of the string read back.
 */
#include "textui/screen/screen_writing.h"

#include <gtest/gtest.h>

#include <string>

#include "textui/testing/scripted_console.h"

using namespace textui;

namespace {

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { Start_Scripted_Console(); }
};

// Drops trailing blanks, so an untouched row gives the empty text; a blank written at the end of a
// row cannot be told from one never written.
std::string Trimmed(int y) {
    std::string row = Screen_Text(y);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

TEST(MakeAttribute, ForegroundPlusSixteenTimesBackground) {
    EXPECT_EQ(Make_Attribute(14, 1), 0x1E);
    EXPECT_EQ(Make_Attribute(15, 0), 0x0F);
    EXPECT_EQ(Make_Attribute(0, 7), 0x70);
    // 0x1F + 16 * 0x10 is 0x11F, which a byte cuts to 0x1F.
    EXPECT_EQ(Make_Attribute(0x1F, 0x10), 0x1F);  // only the low byte
}

TEST(RepeatChar, Counts) {
    EXPECT_EQ(Repeat_Char(0, '*').Str(), "");
    EXPECT_EQ(Repeat_Char(80, '*').Str(), std::string(80, '*'));
    EXPECT_EQ(Repeat_Char(81, '*').Str(), "*");
    EXPECT_EQ(Repeat_Char(255, '*').Str(), "*");
}

TEST_F(ScreenTest, WriteAtCutsAtEightyAndWrapsIntoTheNextRow) {
    Write_At(1, 2, 15, 1, Text(std::string(100, 'x')));
    EXPECT_EQ(Trimmed(2), std::string(80, 'x'));
    EXPECT_EQ(Trimmed(3), "");
    EXPECT_EQ(Screen_Attr(80, 2), 0x1F);

    // Columns 75 to 80 hold six characters, so the other four run on into columns 1 to 4 of row 6
    // and column 5 keeps its attribute.
    Write_Attr_At(75, 5, 0x4E, Text("0123456789"));
    EXPECT_EQ(Screen_Text(5).substr(74), "012345");
    EXPECT_EQ(Trimmed(6), "6789");
    EXPECT_EQ(Screen_Attr(4, 6), 0x4E);
    EXPECT_EQ(Screen_Attr(5, 6), 0x07);
}

TEST_F(ScreenTest, WritesStopAtTheLastCell) {
    Write_Attr_At(78, 25, 0x70, Text("ABCDEFG"));
    EXPECT_EQ(Screen_Text(25).substr(77), "ABC");
    Write_Attr_At(1, 26, 0x70, Text("beyond"));  // below the screen: nothing
    Write_Attr_At(200, 200, 0x70, Text("beyond"));
    // One cell is left from here, so 499 of the 500 attributes have nowhere to go.
    Set_Attrs_At(80, 25, 0x11, 500);
    EXPECT_EQ(Screen_Attr(80, 25), 0x11);
    EXPECT_EQ(Screen_Attr(79, 25), 0x70);
}

TEST_F(ScreenTest, CharsAndAttributesSeparately) {
    Write_Attr_At(1, 1, 0x1E, Text("abc"));
    // Columns 2 and 3 get new characters under the old attribute.
    Write_Chars_At(2, 1, Text("XY"));
    EXPECT_EQ(Trimmed(1), "aXY");
    EXPECT_EQ(Screen_Attr(3, 1), 0x1E);
    Set_Attrs_At(1, 1, 0x70, 2);
    EXPECT_EQ(Screen_Attr(1, 1), 0x70);
    EXPECT_EQ(Screen_Attr(2, 1), 0x70);
    EXPECT_EQ(Screen_Attr(3, 1), 0x1E);
    Set_Attrs_At(1, 1, 0x00, 0);
    EXPECT_EQ(Screen_Attr(1, 1), 0x70);
}

TEST_F(ScreenTest, ClearRectClipsAtColumnEighty) {
    for (int y = 1; y <= 6; ++y) Write_At(1, static_cast<std::uint8_t>(y), 7, 0, Text(std::string(80, '#')));
    // Columns 70 to 80 are cleared, 11 cells, and 69 remain to their left.
    Clear_Rect(70, 3, 95, 4, 0, 7);
    EXPECT_EQ(Screen_Text(3), std::string(69, '#') + std::string(11, ' '));
    EXPECT_EQ(Screen_Text(4), std::string(69, '#') + std::string(11, ' '));
    EXPECT_EQ(Screen_Attr(70, 3), 0x70);
    EXPECT_EQ(Screen_Text(5), std::string(80, '#'));
    Clear_Rect(1, 6, 10, 5, 0, 7);  // Y1 > Y2: nothing
    EXPECT_EQ(Screen_Text(6), std::string(80, '#'));
    // The width is X2 - X1 + 1: here 4 - 5 + 1 = 0, in the next case 3 - 5 + 1 = -1, and the two
    // behave differently.
    Clear_Rect(5, 6, 4, 6, 0, 7);  // width 0: nothing
    EXPECT_EQ(Screen_Text(6), std::string(80, '#'));
    Clear_Rect(5, 6, 3, 6, 0, 7);  // negative width: one blank at X1
    EXPECT_EQ(Screen_Text(6), "####" + std::string(" ") + std::string(75, '#'));
}

TEST_F(ScreenTest, BoxStyles) {
    const struct {
        int style;
        const char* top;
        const char* middle;
        const char* bottom;
    } cases[] = {
        {1, "┌──┐", "│xx│", "└──┘"},   {2, "╔══╗", "║xx║", "╚══╝"},   {3, "╓──╖", "║xx║", "╙──╜"},
        {4, "╒══╕", "│xx│", "╘══╛"},   {219, "████", "█xx█", "████"}, {0, "    ", " xx ", "    "},
        {256, "    ", " xx ", "    "},  // character 0, shown as a blank
    };
    for (const auto& c : cases) {
        Start_Scripted_Console();
        // The row of x runs one column past the box on both sides, so a stray write inside or
        // beside the frame would show.
        Write_At(1, 2, 7, 0, Text("xxxxxx"));
        Draw_Box(2, 1, 5, 3, 14, 1, static_cast<std::int16_t>(c.style));
        EXPECT_EQ(Screen_Cells(1, 1, 6), std::string(" ") + c.top + " ") << c.style;
        EXPECT_EQ(Screen_Cells(1, 2, 6), std::string("x") + c.middle + "x") << c.style;
        EXPECT_EQ(Screen_Cells(1, 3, 6), std::string(" ") + c.bottom + " ") << c.style;
        EXPECT_EQ(Screen_Attr(2, 1), 0x1E);
        EXPECT_EQ(Screen_Attr(3, 2), 0x07) << "the inside is not touched";
    }
    Start_Scripted_Console();
    // Screen_Cells shows character 0 as a blank, so the raw characters are read to prove that the
    // cells hold 0 and not a space.
    Draw_Box(1, 1, 3, 1, 7, 0, 256);
    EXPECT_EQ(Screen_Chars(1).substr(0, 3), std::string(3, '\0'));
}

TEST_F(ScreenTest, DegenerateBoxes) {
    Draw_Box(10, 5, 11, 6, 7, 0, 1);  // only the four corners
    EXPECT_EQ(Screen_Cells(9, 5, 4), " ┌┐ ");
    EXPECT_EQ(Screen_Cells(9, 6, 4), " └┘ ");
    Draw_Box(20, 8, 23, 8, 7, 0, 2);  // one row: the bottom line is written last
    EXPECT_EQ(Screen_Cells(20, 8, 4), "╚══╝");
    EXPECT_EQ(Screen_Cells(20, 9, 4), "    ");
}

TEST_F(ScreenTest, ClearedBoxClearsItsInside) {
    for (int y = 1; y <= 5; ++y) Write_At(1, static_cast<std::uint8_t>(y), 7, 0, Text("##########"));
    Draw_Cleared_Box(2, 1, 6, 4, 0, 7, 1);
    EXPECT_EQ(Screen_Cells(1, 1, 8), "#┌───┐##");
    EXPECT_EQ(Screen_Cells(1, 2, 8), "#│   │##");
    EXPECT_EQ(Screen_Attr(3, 2), 0x70);
    EXPECT_EQ(Screen_Cells(1, 4, 8), "#└───┘##");
}

TEST(ScreenWriting, ColourModeAndNoRetraceWait) {
    Start_Scripted_Console();
    EXPECT_EQ(DisplaySegment, 0xB800);
    EXPECT_EQ(ActiveScreen.Segment, 0xB800);
    EXPECT_EQ(ActiveScreen.Offset, 0);
    EXPECT_FALSE(SnowCheck);
}

}  // namespace
