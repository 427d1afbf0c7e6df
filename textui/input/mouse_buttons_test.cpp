// Mouse buttons as a terminal reports them: a press, then a release some time
// later, or both in one read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "textui/input/key_reading.h"
#include "textui/testing/scripted_console.h"

using namespace textui;

namespace {

const std::string LeftPress = "\x1b[<0;40;13M", LeftRelease = "\x1b[<0;40;13m";
const std::string RightPress = "\x1b[<2;40;13M", RightRelease = "\x1b[<2;40;13m";

struct Case {
    const char* name;
    std::function<void()> script;  // followed by the key k
    std::vector<int> codes;        // what Get_Key returns, up to the k
};

// What Get_Key returns for the case's script, up to the k (and a few more).
std::vector<int> Codes_Read(const Case& c) {
    Start_Scripted_Console(/*mouse=*/true);
    c.script();
    Script_Text("k");
    std::vector<int> codes;
    try {
        while (codes.size() < c.codes.size() + 3 && (codes.empty() || codes.back() != 'k')) codes.push_back(Get_Key());
    } catch (const ScriptExhausted&) {
        codes.push_back(-1);  // waited for more than the script has
    }
    return codes;
}

TEST(MouseButtons, ClicksAndHolds) {
    const Case cases[] = {
        {"left click",
         [] {
             Script_Bytes(LeftPress);
             Script_Pause(100);
             Script_Bytes(LeftRelease);
         },
         {133, 'k'}},
        {"right click",
         [] {
             Script_Bytes(RightPress);
             Script_Pause(100);
             Script_Bytes(RightRelease);
         },
         {132, 'k'}},
        {"a click let go just inside the pause",
         [] {
             Script_Bytes(LeftPress);
             Script_Pause(199);
             Script_Bytes(LeftRelease);
         },
         {133, 'k'}},
        {"press and release in one read", [] { Script_Bytes(LeftPress + LeftRelease); }, {133, 'k'}},
        {"right press and release in one read", [] { Script_Bytes(RightPress + RightRelease); }, {132, 'k'}},
        {"a double click within the pause",
         [] {
             Script_Bytes(LeftPress);
             Script_Pause(50);
             Script_Bytes(LeftRelease);
             Script_Pause(50);
             Script_Bytes(LeftPress);
             Script_Pause(50);
             Script_Bytes(LeftRelease);
         },
         {133, 'k'}},
        // Held for 450 ms: a code after each 200 ms pause while it is down.
        {"held",
         [] {
             Script_Bytes(LeftPress);
             Script_Pause(450);
             Script_Bytes(LeftRelease);
         },
         {133, 133, 133, 'k'}},
        {"both buttons",
         [] {
             Script_Bytes(LeftPress + RightPress);
             Script_Pause(100);
             Script_Bytes(LeftRelease + RightRelease);
         },
         {'k'}},
        {"both in one read, then a click",
         [] {
             Script_Bytes(LeftPress + RightPress + LeftRelease + RightRelease);
             Script_Pause(300);
             Script_Bytes(RightPress + RightRelease);
         },
         {132, 'k'}},
        {"two clicks",
         [] {
             Script_Bytes(LeftPress);
             Script_Pause(100);
             Script_Bytes(LeftRelease);
             Script_Pause(300);
             Script_Bytes(RightPress);
             Script_Pause(100);
             Script_Bytes(RightRelease);
         },
         {133, 132, 'k'}},
        {"keys typed during the pause wait their turn",
         [] {
             Script_Bytes(LeftPress);
             Script_Text("ab");
             Script_Pause(100);
             Script_Bytes(LeftRelease);
         },
         {133, 'a', 'b', 'k'}},
        {"click keys of the script",
         [] {
             Script_Keys({133, 132});
         },
         {133, 132, 'k'}},
    };
    for (const Case& c : cases) EXPECT_EQ(Codes_Read(c), c.codes) << c.name;
}

std::string Report(int b, int column, int row, char final = 'M') {
    return "\x1b[<" + std::to_string(b) + ";" + std::to_string(column) + ";" + std::to_string(row) + final;
}

// A pointer crossing the window gives no key, nor does its travel to where it
// is pressed; a pointer moved with a button held still moves.
TEST(MouseButtons, OnlyAPointerMovedWithAButtonHeldMoves) {
    const Case cases[] = {
        {"crossing without a button",
         [] {
             for (int x = 40; x >= 30; --x) Script_Bytes(Report(35, x, 13 - (40 - x) / 2));
         },
         {'k'}},
        {"going to a press far away",
         [] {
             Script_Bytes(Report(35, 70, 2));
             Script_Bytes(Report(0, 22, 7));
             Script_Pause(100);
             Script_Bytes(Report(0, 22, 7, 'm'));
         },
         {133, 'k'}},
        {"released a few cells away",
         [] {
             Script_Bytes(Report(0, 22, 7));
             Script_Pause(100);
             Script_Bytes(Report(0, 26, 9, 'm'));
         },
         {133, 'k'}},
        {"pressed and dragged three rows up",
         [] {
             Script_Bytes(Report(0, 40, 13) + Report(32, 40, 10));
             Script_Pause(100);
             Script_Bytes(Report(0, 40, 10, 'm'));
         },
         {128, 'k'}},
        {"the wheel", [] { Script_Bytes(Report(64, 40, 13) + Report(65, 40, 20)); }, {'k'}},
    };
    for (const Case& c : cases) EXPECT_EQ(Codes_Read(c), c.codes) << c.name;
}

// A button's code says where the button was pressed; every other code says
// no cell.
TEST(MouseButtons, AClickSaysWhereItWas) {
    Start_Scripted_Console(/*mouse=*/true);
    Script_Bytes(Report(0, 22, 7) + Report(0, 22, 7, 'm'));
    Script_Pause(300);
    Script_Bytes(Report(2, 5, 20));
    Script_Pause(100);
    Script_Bytes(Report(2, 5, 20, 'm'));
    Script_Pause(300);
    Script_Text("a");
    Script_Keys({133});  // a click without a cell
    Script_Pause(300);
    Script_Bytes(Report(0, 60, 3));
    Script_Pause(450);
    Script_Bytes(Report(0, 60, 3, 'm'));
    const struct {
        int code;
        ClickCell cell;
    } expected[] = {
        {133, {22, 7}}, {132, {5, 20}}, {'a', {}}, {133, {}}, {133, {60, 3}}, {133, {60, 3}}, {133, {60, 3}},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(Get_Key(), e.code);
        EXPECT_EQ(Last_Click, e.cell) << e.code << " at " << e.cell.Column << "," << e.cell.Row;
    }
    // A code the key hook made from a key is no click.
    Key_Read_Hook = [](KeyCode& key) { key = key == 'b' ? keys::MouseLeftButton : key; };
    Script_Text("b");
    EXPECT_EQ(Get_Key(), keys::MouseLeftButton);
    EXPECT_EQ(Last_Click, ClickCell{});
    Reset_Key_Hooks();
}

// Each button code comes after its 200 ms pause, wherever the release falls.
TEST(MouseButtons, TheCodeComesAfterThePause) {
    Start_Scripted_Console(/*mouse=*/true);
    Script_Bytes(LeftPress);
    Script_Pause(100);
    Script_Bytes(LeftRelease);
    const long long start = Virtual_Now();
    EXPECT_EQ(Get_Key(), 133);
    EXPECT_EQ(Virtual_Now() - start, 200);
}

}  // namespace
