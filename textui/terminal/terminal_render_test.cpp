#include "textui/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <string>

#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"
#include "textui/testing/scripted_console.h"

namespace {

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override { Start_Scripted_Console(); }
};

TEST(AttributeSgr, PcColoursAsAnsi) {
    const struct { int attr; const char* sgr; } cases[] = {
        {0x07, "\x1b[0;37;40m"},   // light grey on black
        {0x0F, "\x1b[0;97;40m"},   // white
        {0x1E, "\x1b[0;93;44m"},   // yellow on blue
        {0x70, "\x1b[0;30;47m"},   // black on light grey
        {0x4C, "\x1b[0;91;41m"},   // light red on red
        {0xF1, "\x1b[0;34;107m"},  // blue on bright white: the blink bit is a bright background
        {0x36, "\x1b[0;33;46m"},   // brown on cyan
    };
    for (const auto& c : cases) EXPECT_EQ(Attribute_Sgr(static_cast<std::uint8_t>(c.attr)), c.sgr) << c.attr;
}

TEST(CursorLook, ShapesStayApart) {
    EXPECT_EQ(Cursor_Look(6, 7), CursorLook::Underline);
    EXPECT_EQ(Cursor_Look(4, 7), CursorLook::Half);
    EXPECT_EQ(Cursor_Look(0, 7), CursorLook::Block);
    EXPECT_EQ(Cursor_Look(12, 13), CursorLook::Underline);
    EXPECT_EQ(Cursor_Look(8, 13), CursorLook::Half);
    EXPECT_EQ(Cursor_Look(0x20, 7), CursorLook::Hidden);
    EXPECT_EQ(Cursor_Look(7, 6), CursorLook::Hidden);
}

TEST_F(RenderTest, NothingChangedSendsNothing) {
    const Frame f = Current_Frame();
    EXPECT_EQ(Render_Frame(f, f, false), "");
}

TEST_F(RenderTest, OnlyChangedCellsAreSent) {
    const Frame before = Current_Frame();
    Write_At(10, 3, 14, 1, Text("AB"));
    Write_At(70, 3, 14, 1, Text("C"));
    Place_Cursor(1, 1);
    const std::string bytes = Render_Frame(before, Current_Frame(), false);
    EXPECT_EQ(bytes, "\x1b[3;10H\x1b[0;93;44mAB\x1b[3;70HC\x1b[1;1H");
}

TEST_F(RenderTest, CodePageCharactersAsUnicode) {
    const Frame before = Current_Frame();
    Draw_Box(1, 1, 3, 2, 7, 0, 2);
    Write_Attr_At(5, 1, 0x07, Text("\xfa\x0f\x82"));
    Place_Cursor(1, 1);
    const std::string bytes = Render_Frame(before, Current_Frame(), false);
    EXPECT_EQ(bytes, "\x1b[1;1H\x1b[0;37;40m╔═╗\x1b[1;5H·☼é\x1b[2;1H╚═╝\x1b[1;1H");
}

TEST_F(RenderTest, TypingOneCharacterCostsFewBytes) {
    Write_At(12, 5, 0, 7, Text("         "));
    Place_Cursor(12, 5);
    const Frame before = Current_Frame();
    Write_At(12, 5, 0, 7, Text("J"));
    Place_Cursor(13, 5);
    const std::string bytes = Render_Frame(before, Current_Frame(), false);
    EXPECT_LE(bytes.size(), 64u) << bytes;
    EXPECT_EQ(bytes, "\x1b[5;12H\x1b[0;30;47mJ\x1b[5;13H");
}

TEST_F(RenderTest, CursorMovesAndShapes) {
    Frame before = Current_Frame();
    Place_Cursor(5, 6);
    EXPECT_EQ(Render_Frame(before, Current_Frame(), false), "\x1b[6;5H");
    before = Current_Frame();
    Cursor_Block();
    EXPECT_EQ(Render_Frame(before, Current_Frame(), false), "\x1b[2 q");
    before = Current_Frame();
    Set_Cursor_Shape(0x20, 0);
    EXPECT_EQ(Render_Frame(before, Current_Frame(), false), "\x1b[?25l");
    before = Current_Frame();
    Cursor_Half();
    EXPECT_EQ(Render_Frame(before, Current_Frame(), false), "\x1b[6;5H\x1b[6 q\x1b[?25h");
}

TEST_F(RenderTest, FullRedrawSendsEveryCell) {
    const Frame f = Current_Frame();
    const std::string bytes = Render_Frame(f, f, true);
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J", 0), 0u);
    EXPECT_GE(bytes.size(), 80u * 25u);
    EXPECT_NE(bytes.find("\x1b[?25h"), std::string::npos);
}

}  // namespace
