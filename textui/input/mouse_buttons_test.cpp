// Mouse buttons as a terminal reports them: a press, then a release some time
// later, or both in one read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "textui/input/key_reading.h"
#include "textui/testing/scripted_console.h"

namespace {

const std::string LeftPress = "\x1b[<0;40;13M", LeftRelease = "\x1b[<0;40;13m";
const std::string RightPress = "\x1b[<2;40;13M", RightRelease = "\x1b[<2;40;13m";

struct Case {
    const char* name;
    std::function<void()> script;  // followed by the key k
    std::vector<int> codes;         // what Get_Key returns, up to the k
};

TEST(MouseButtons, ClicksAndHolds) {
    const Case cases[] = {
        {"left click", [] { Script_Bytes(LeftPress); Script_Pause(100); Script_Bytes(LeftRelease); }, {133, 'k'}},
        {"right click", [] { Script_Bytes(RightPress); Script_Pause(100); Script_Bytes(RightRelease); }, {132, 'k'}},
        {"a click let go just inside the pause", [] { Script_Bytes(LeftPress); Script_Pause(199); Script_Bytes(LeftRelease); },
         {133, 'k'}},
        {"press and release in one read", [] { Script_Bytes(LeftPress + LeftRelease); }, {133, 'k'}},
        {"right press and release in one read", [] { Script_Bytes(RightPress + RightRelease); }, {132, 'k'}},
        {"a double click within the pause", [] {
             Script_Bytes(LeftPress); Script_Pause(50); Script_Bytes(LeftRelease);
             Script_Pause(50); Script_Bytes(LeftPress); Script_Pause(50); Script_Bytes(LeftRelease);
         }, {133, 'k'}},
        // Held for 450 ms: a code after each 200 ms pause while it is down.
        {"held", [] { Script_Bytes(LeftPress); Script_Pause(450); Script_Bytes(LeftRelease); }, {133, 133, 133, 'k'}},
        {"both buttons", [] {
             Script_Bytes(LeftPress + RightPress); Script_Pause(100); Script_Bytes(LeftRelease + RightRelease);
         }, {'k'}},
        {"both in one read, then a click", [] {
             Script_Bytes(LeftPress + RightPress + LeftRelease + RightRelease);
             Script_Pause(300);
             Script_Bytes(RightPress + RightRelease);
         }, {132, 'k'}},
        {"two clicks", [] {
             Script_Bytes(LeftPress); Script_Pause(100); Script_Bytes(LeftRelease); Script_Pause(300);
             Script_Bytes(RightPress); Script_Pause(100); Script_Bytes(RightRelease);
         }, {133, 132, 'k'}},
        {"keys typed during the pause wait their turn", [] {
             Script_Bytes(LeftPress); Script_Text("ab"); Script_Pause(100); Script_Bytes(LeftRelease);
         }, {133, 'a', 'b', 'k'}},
        {"click keys of the script", [] { Script_Keys({133, 132}); }, {133, 132, 'k'}},
    };
    for (const Case& c : cases) {
        Start_Scripted_Console(/*mouse=*/true);
        c.script();
        Script_Text("k");
        std::vector<int> codes;
        try {
            while (codes.size() < c.codes.size() + 3 && (codes.empty() || codes.back() != 'k')) codes.push_back(Get_Key());
        } catch (const ScriptExhausted&) {
            codes.push_back(-1);  // waited for more than the script has
        }
        EXPECT_EQ(codes, c.codes) << c.name;
    }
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
