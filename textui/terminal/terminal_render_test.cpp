/*
 * Checks the exact bytes Render_Frame sends for a change of screen. Most tests take a Frame,
 * change the screen through the toolkit's own writing and cursor calls, take a second Frame and
 * render the difference; both frames copy the global display state, so the order of those calls
 * decides what counts as changed. Where exact bytes would be unwieldy, as for the border, a small
 * terminal model replays them and its cells are compared.
 */
#include "textui/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"
#include "textui/testing/scripted_console.h"

using namespace textui;

namespace {

// The screen and cursor are globals, so each test first resets them; without that, a test would
// start from the cells and cursor the last one left.
class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override { Start_Scripted_Console(); }
};

// The low four bits are the foreground, the high four the background. 0x1E has foreground 14,
// bright colour 6, which is 90 + 3 = 93, and background 1, which is 40 + 4 = 44.
TEST(AttributeSgr, PcColoursAsAnsi) {
    const struct {
        int attr;
        const char* sgr;
    } cases[] = {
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
    // A and B share one move because writing A leaves the terminal's cursor where B goes. C needs
    // a move but no new colour, as its attribute is the same. The last move puts the cursor back
    // where the program has it.
    EXPECT_EQ(bytes, "\x1b[3;10H\x1b[0;93;44mAB\x1b[3;70HC\x1b[1;1H");
}

TEST_F(RenderTest, CodePageCharactersAsUnicode) {
    const Frame before = Current_Frame();
    Draw_Box(1, 1, 3, 2, 7, 0, 2);
    Write_Attr_At(5, 1, 0x07, Text("\xfa\x0f\x82"));
    Place_Cursor(1, 1);
    const std::string bytes = Render_Frame(before, Current_Frame(), false);
    // Positions count cells, not bytes: each box character is three bytes of UTF-8 but moves the
    // column by one, so no extra moves appear between them.
    EXPECT_EQ(bytes, "\x1b[1;1H\x1b[0;37;40m╔═╗\x1b[1;5H·☼é\x1b[2;1H╚═╝\x1b[1;1H");
}

TEST_F(RenderTest, TypingOneCharacterCostsFewBytes) {
    Write_At(12, 5, 0, 7, Text("         "));
    Place_Cursor(12, 5);
    // Taken after the field is drawn, so that only the J and the cursor's step differ. That makes
    // 25 bytes: 7 for the move, 10 for the colour, 1 for the letter and 7 for the last move.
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
    // The position is sent again although it did not change: while the cursor was hidden the
    // terminal's own may have strayed. It is placed and shaped before it is shown.
    EXPECT_EQ(Render_Frame(before, Current_Frame(), false), "\x1b[6;5H\x1b[6 q\x1b[?25h");
}

// A terminal that did not report its cursor shape keeps it: the shape could
// not be given back.
TEST_F(RenderTest, AShapeThatCannotBeGivenBackIsLeftAlone) {
    TerminalTraits unknown_shape;
    unknown_shape.CursorShape = false;
    Frame before = Current_Frame();
    // A full redraw would otherwise send the shape even when it is unchanged, so this case needs
    // the trait too.
    EXPECT_EQ(Render_Frame(before, before, true, unknown_shape).find(" q"), std::string::npos);
    Cursor_Block();
    EXPECT_EQ(Render_Frame(before, Current_Frame(), false, unknown_shape), "");
    before = Current_Frame();
    Set_Cursor_Shape(0x20, 0);
    // Hiding and showing do not depend on the trait: they leave the shape as it is.
    EXPECT_EQ(Render_Frame(before, Current_Frame(), false, unknown_shape), "\x1b[?25l");
    before = Current_Frame();
    Cursor_Half();
    EXPECT_EQ(Render_Frame(before, Current_Frame(), false, unknown_shape), "\x1b[1;1H\x1b[?25h");
}

TEST_F(RenderTest, FullRedrawSendsEveryCell) {
    const Frame f = Current_Frame();
    const std::string bytes = Render_Frame(f, f, true);
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J", 0), 0u);
    // Each cell takes at least one byte, so 2000 is a lower bound whatever the colours and moves
    // add.
    EXPECT_GE(bytes.size(), 80u * 25u);
    EXPECT_NE(bytes.find("\x1b[?25h"), std::string::npos);
}

// Backgrounds of the cells of a terminal of that size after it is sent bytes:
// just enough of a terminal for cursor moves, SGR colours, erasing the screen
// (in the terminal's own background, -1, as tmux does) and text.
std::vector<std::vector<int>> Backgrounds(const std::string& bytes, int columns, int rows) {
    // -2 marks a cell nothing has touched, -1 one that was only erased; a written cell holds the
    // SGR number of its background, such as 44.
    std::vector<std::vector<int>> bg(static_cast<std::size_t>(rows),
                                     std::vector<int>(static_cast<std::size_t>(columns), -2));
    int x = 0, y = 0, current = -1;
    for (std::size_t i = 0; i < bytes.size();) {
        // Skipped whole, or the letters of a colour such as #aaaaaa would be counted as cells.
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == ']') {  // OSC, to BEL
            i = bytes.find('\a', i) + 1;
            continue;
        }
        if (bytes[i] == '\x1b') {
            // Parameters (digits, semicolons, a question mark) all lie below 0x40, so the first
            // byte from 0x40 to 0x7E is the one that names the command.
            std::size_t end = i + 2;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
            const std::string params = bytes.substr(i + 2, end - i - 2);
            const char final = bytes[end];
            std::vector<int> p;
            if (!params.empty() && params[0] != '?') {
                // The search leaves at on the semicolon and the loop's step moves past it, while
                // atoi stops at the next one by itself: "0;93;44" gives 0, 93 and 44.
                for (std::size_t at = 0;; ++at) {
                    p.push_back(std::atoi(params.c_str() + at));
                    at = params.find(';', at);
                    if (at == std::string::npos) break;
                }
            }
            if (final == 'H') {
                // The terminal counts from 1, the table from 0.
                y = p.empty() ? 0 : p[0] - 1;
                x = p.size() < 2 ? 0 : p[1] - 1;
            } else if (final == 'm') {
                // Taken in order, because one sequence both resets and sets: 0;93;44 first goes
                // back to -1, then ends at 44.
                for (int v : p) {
                    if (v == 0) current = -1;
                    if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) current = v;
                }
            } else if (final == 'J') {
                for (auto& row : bg) std::fill(row.begin(), row.end(), -1);
            }
            i = end + 1;
            continue;
        }
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so only its first byte fills a
        // cell and moves x.
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {  // one cell per character
            // Text past the right edge is dropped, not wrapped, so it can't pass for paint on the
            // next row.
            if (y < rows && x < columns) bg[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = current;
            ++x;
        }
        ++i;
    }
    return bg;
}

TEST_F(RenderTest, LargerTerminalsGetTheBorderAroundTheScreen) {
    Write_At(1, 1, 15, 1, Text(std::string(80, ' ')));  // a blue top row
    const Frame f = Current_Frame();
    // The screen's own size, then larger both ways, by a single column, by a single row, and by
    // far.
    for (const auto& [columns, rows] : {std::pair{80, 25}, {100, 30}, {81, 25}, {80, 26}, {200, 60}}) {
        const std::string bytes = Render_Frame(f, f, true, TerminalTraits{columns, rows, true});
        const auto bg = Backgrounds(bytes, columns, rows);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                // 44 is the blue row written above, 40 the black of both the blank screen and the
                // border. A cell that was erased but not painted would be -1 and fail.
                const int expected = y == 0 && x < 80 ? 44 : 40;
                ASSERT_EQ(bg[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], expected)
                    << columns << "x" << rows << " at " << x + 1 << "," << y + 1;
            }
        }
    }
    // Only a full redraw paints it: changes alone leave it be.
    Write_At(1, 2, 7, 0, Text("x"));
    // Column 81 is the first one right of the screen, so a move that ends in 81H would mean the
    // border was painted.
    EXPECT_EQ(Render_Frame(f, Current_Frame(), false, TerminalTraits{100, 30, true}).find("81H"), std::string::npos);
}

TEST_F(RenderTest, TheCursorTakesTheColourOfItsCharacter) {
    Write_At(10, 5, 15, 1, Text("   "));  // white on blue
    Write_At(20, 5, 0, 7, Text("   "));   // black on light grey
    Place_Cursor(10, 5);
    Frame shown = Current_Frame();
    const struct {
        int x;
        const char* osc;
    } moves[] = {
        {11, ""},  // the same colour: nothing sent
        {20, "\x1b]12;#000000\a"},
        {21, ""},
        {12, "\x1b]12;#ffffff\a"},
        {40, "\x1b]12;#aaaaaa\a"},  // the light grey of a blank screen
    };
    for (const auto& m : moves) {
        Place_Cursor(static_cast<std::uint8_t>(m.x), 5);
        const Frame wanted = Current_Frame();
        const std::string bytes = Render_Frame(shown, wanted, false);
        // The whole sequence is 13 bytes: five for ESC ]12; then seven for the # and six digits,
        // and the BEL.
        EXPECT_EQ(
            bytes.find("\x1b]12;") == std::string::npos ? std::string() : bytes.substr(bytes.find("\x1b]12;"), 13),
            m.osc)
            << m.x;
        // Each move is judged from the one before: 21 sends nothing because 20 already made the
        // cursor black.
        shown = wanted;
    }
    // A full redraw sets it again; a terminal without a cursor colour gets none.
    EXPECT_NE(Render_Frame(shown, shown, true).find("\x1b]12;#aaaaaa\a"), std::string::npos);
    // The third trait is CursorColour; with it off, even a full redraw leaves the colour out.
    EXPECT_EQ(Render_Frame(shown, shown, true, TerminalTraits{80, 25, false}).find("\x1b]12;"), std::string::npos);
}

}  // namespace
