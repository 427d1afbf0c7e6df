/*
 * Checks the buffer layout, the round trip through a buffer, the limits of the copy and the cursor
 * calls. Filler bytes of 0xEE in the buffers show which bytes a save left alone.
 */
#include "textui/screen/screen_rects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textui/input/key_reading.h"
#include "textui/screen/screen_writing.h"
#include "textui/testing/scripted_console.h"

using namespace textui;

namespace {

class RectTest : public ::testing::Test {
  protected:
    void SetUp() override { Start_Scripted_Console(); }
};

TEST_F(RectTest, BufferLayoutIsRowAfterRowCharacterThenAttribute) {
    Write_Attr_At(3, 2, 0x11, Text("abc"));
    Write_Attr_At(3, 3, 0x22, Text("def"));
    // Two rows of three cells need 12 bytes; the last two must stay 0xEE.
    std::vector<std::uint8_t> buffer(14, 0xEE);
    Save_Rect(3, 2, 5, 3, buffer.data());
    const std::vector<std::uint8_t> expected = {'a',  0x11, 'b',  0x11, 'c',  0x11, 'd',
                                                0x22, 'e',  0x22, 'f',  0x22, 0xEE, 0xEE};
    EXPECT_EQ(buffer, expected);
}

TEST_F(RectTest, SaveAndRestoreLeaveTheScreenAsItWas) {
    Write_Attr_At(1, 10, 0x1E, Text("The quick brown fox"));
    std::vector<std::uint8_t> buffer(10 * 3 * 2);
    Save_Rect(5, 9, 14, 11, buffer.data());
    const std::string before = Screen_Text(10);
    // Wipes more than was saved, so column 4 keeps the new attribute 0x40 and shows where the
    // restore begins.
    Clear_Rect(1, 9, 80, 11, 0, 4);
    Restore_Rect(5, 9, 14, 11, buffer.data());
    EXPECT_EQ(Screen_Text(10).substr(4, 10), before.substr(4, 10));
    EXPECT_EQ(Screen_Attr(5, 10), 0x1E);
    EXPECT_EQ(Screen_Attr(4, 10), 0x40);
    // The same picture elsewhere.
    Restore_Rect(31, 1, 40, 3, buffer.data());
    // Row 10 was the second of the three saved, so it lands on row 2, at columns 31 to 40.
    EXPECT_EQ(Screen_Text(2).substr(30, 10), "quick brow");
}

TEST_F(RectTest, EmptyRectanglesCopyNothing) {
    std::vector<std::uint8_t> buffer(8, 0xEE);
    Save_Rect(3, 3, 5, 2, buffer.data());  // Y1 > Y2
    Save_Rect(3, 2, 2, 3, buffer.data());  // X2 = X1 - 1: zero cells a row
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 0xEE));
    Copy_From_Screen(0, buffer.data(), 0);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 0xEE));
}

TEST_F(RectTest, RectanglesBeyondTheScreenTouchNothingOutside) {
    std::vector<std::uint8_t> buffer(80 * 2 * 3, 0xEE);
    Save_Rect(1, 24, 80, 26, buffer.data());
    // Two rows of 160 bytes come first, so byte 320 is the start of row 26.
    EXPECT_EQ(buffer[80 * 2 * 2], 0xEE);  // the row below the screen is not read
    Restore_Rect(1, 24, 80, 26, buffer.data());
    // Columns 70 to 80 of the last row exist; the other 10 cells fall past the end of the display.
    Restore_Rect(70, 25, 90, 25, buffer.data());
}

TEST_F(RectTest, CursorPositionAndShapes) {
    std::uint8_t x, y, start, end;
    Place_Cursor(10, 5);
    Get_Cursor(x, y, start, end);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 5);
    Place_Cursor(81, 5);  // outside: stays
    Place_Cursor(10, 26);
    Get_Cursor(x, y, start, end);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 5);
    // These are the colour shapes, which apply because the console's video mode is 3.
    const struct {
        void (*shape)();
        int start, end;
    } shapes[] = {{Cursor_Half, 4, 7}, {Cursor_Block, 0, 7}, {Cursor_Normal, 6, 7}};
    for (const auto& s : shapes) {
        s.shape();
        Get_Cursor(x, y, start, end);
        EXPECT_EQ(start, s.start);
        EXPECT_EQ(end, s.end);
    }
    // 0x26 & 0x0F is 6 and 0x17 & 0x0F is 7.
    Set_Cursor_Shape(0x26, 0x17);  // only the low four bits are reported
    Get_Cursor(x, y, start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
}

TEST(ScreenRects, RowsOfTheWindow) {
    Start_Scripted_Console();
    EXPECT_EQ(ScreenRows, 25);
}

}  // namespace
