/*
 * Checks where the prompt, box and answer cell land and what a scripted run of keys answers. Keys
 * are scripted before Ask_Yes_No, which waits for them, and the screen is read back afterwards.
 * The direct tests of Place_Prompt need no keys, as it just draws and moves X,Y.
 */
#include "textui/input/yes_no.h"

#include <gtest/gtest.h>

#include <string>

#include "textui/input/line_editor.h"
#include "textui/testing/scripted_console.h"

using namespace textui;

namespace {

class YesNoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Start_Scripted_Console(/*mouse=*/true);
        Init_Line_Editor();
    }
};

TEST_F(YesNoTest, BoxedPromptLayout) {
    bool answer = true;
    Script_Keys({keys::Enter});
    Ask_Yes_No(25, 22, Text("Again? "), 1, answer);
    EXPECT_TRUE(answer);
    // The slice is one column wider than the box on both sides: columns 24 to 35 around borders at
    // 25 and 34.
    EXPECT_EQ(Screen_Cells(24, 21, 12), " ┌────────┐ ");
    EXPECT_EQ(Screen_Cells(24, 22, 12), " │Again? Y│ ");
    EXPECT_EQ(Screen_Cells(24, 23, 12), " └────────┘ ");
    EXPECT_EQ(Screen_Attr(33, 22), 0x70);  // the answer cell, black on light grey
    EXPECT_EQ(Screen_Attr(26, 22), 0x0F);  // the prompt, white on black
}

TEST_F(YesNoTest, PromptWithoutABox) {
    bool answer = false;
    Script_Keys({keys::Enter});
    Ask_Yes_No(25, 22, Text("Again? "), 0, answer);
    EXPECT_FALSE(answer);
    // Without a border the prompt starts at X itself, so the answer cell is 25 + 7 = 32.
    EXPECT_EQ(Screen_Cells(25, 22, 8), "Again? N");
    EXPECT_EQ(Screen_Attr(32, 22), 0x70);
    EXPECT_EQ(Screen_Cells(24, 21, 10), std::string(10, ' '));
}

TEST_F(YesNoTest, AboveAndBelowModes) {
    std::uint8_t x = 10, y = 5;
    Place_Prompt(x, y, 1, Text("^Save changes"), 1);  // 12 characters after the marker
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(Screen_Cells(10, 4, 15), "┌Save changes┐ ");  // X to X + 13
    EXPECT_EQ(Screen_Cells(10, 6, 15), "└────────────┘ ");

    x = 10;
    y = 15;
    Place_Prompt(x, y, 2, Text("_Save changes"), 1);
    EXPECT_EQ(x, 11);
    // The prompt is as wide as the inside, so no border line shows beside it.
    EXPECT_EQ(Screen_Cells(10, 16, 15), "╚Save changes╝ ");

    x = 10;
    y = 10;
    Place_Prompt(x, y, 1, Text("^"), 1);  // a lone marker is shown as it is
    // A prompt of length 1 stays beside the answer: ^ at 11, the answer at 12, the right border at
    // 13.
    EXPECT_EQ(Screen_Cells(10, 10, 5), "│^ │ ");
    EXPECT_EQ(x, 12);
}

TEST_F(YesNoTest, CorrectionsOfPlace) {
    std::uint8_t x = 0, y = 0;
    Place_Prompt(x, y, 0, Text("Q"), 1);
    EXPECT_EQ(x, 3);  // X 0 became 2
    EXPECT_EQ(y, 2);
    x = 78;
    y = 10;
    Place_Prompt(x, y, 0, Text("Sure?"), 1);  // moved left to fit
    // w is 1 + 5 + 1 = 7, so X moves to 81 - 7 = 74 and the answer follows five cells on.
    EXPECT_EQ(x, 79);
    EXPECT_EQ(Screen_Cells(74, 10, 5), "Sure?");
    x = 78;
    y = 10;
    Place_Prompt(x, y, 1, Text("Sure?"), 1);  // the box's right border stays on the screen
    EXPECT_EQ(Screen_Cells(73, 10, 8), "│Sure? │");
    EXPECT_EQ(x, 79);
}

TEST_F(YesNoTest, Answers) {
    const struct {
        bool start;
        std::initializer_list<std::uint8_t> keys;
        bool answer;
        int beeps;
    } cases[] = {
        {true, {keys::Enter}, true, 0},
        {true, {'n'}, false, 0},
        {false, {'y'}, true, 0},
        {false, {'Y'}, true, 0},
        {true, {keys::Esc}, true, 0},
        {false, {keys::MouseLeftButton}, false, 0},
        {true, {keys::Del, keys::Enter}, false, 0},
        {true, {keys::AltD, keys::Enter}, false, 0},
        {true, {'x', keys::F1, keys::MouseUp, 'n'}, false, 2},
        {false, {keys::Ins, keys::Ins, 'y'}, true, 0},
    };
    for (const auto& c : cases) {
        // The last case expects no beeps after one that made two, so the count rests on this fresh
        // start.
        Start_Scripted_Console(/*mouse=*/true);
        bool answer = c.start;
        Script_Keys(c.keys);
        Ask_Yes_No(25, 22, Text("Again? "), 1, answer);
        EXPECT_EQ(answer, c.answer);
        int beeps = 0;
        for (const ToneEvent& t : Tones()) beeps += t.Hz == 500 ? 1 : 0;
        EXPECT_EQ(beeps, c.beeps);
        // Shows that the scripted keys were all consumed and no answer came early.
        EXPECT_EQ(Script_Steps_Left(), 0u);
    }
}

TEST_F(YesNoTest, DelShowsThePadAndInsertModeIsGivenBack) {
    static std::string cell;
    // Each call overwrites cell, so what remains is the last state seen, after Del.
    Idle_Hook = [] { cell = Screen_Cells(33, 22, 1); };
    Edit_Insert_Mode = true;
    bool answer = true;
    Script_Keys({keys::Del, keys::Enter});
    Ask_Yes_No(25, 22, Text("Again? "), 1, answer);
    EXPECT_FALSE(answer);
    EXPECT_EQ(cell, "·");
    EXPECT_TRUE(Edit_Insert_Mode);
    Reset_Key_Hooks();
}

}  // namespace
