/*
 * Checks Get_Key against a scripted console that runs on virtual time. Tests queue characters,
 * scan codes, terminal bytes and mouse actions, then expect successive calls to return the
 * matching codes. They also compare side effects: idle passes, tones, elapsed time and
 * Last_Key_Typed. Hooks and mouse state are global, so the fixture starts a new console for each
 * test and puts the hooks back afterwards.
 */
#include "textui/input/key_reading.h"

#include <gtest/gtest.h>

#include <vector>

#include "textui/screen/console.h"
#include "textui/testing/hook_checks.h"
#include "textui/testing/scripted_console.h"

using namespace textui;

namespace {

class GetKeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Start_Scripted_Console(/*mouse=*/true);
        idle_calls = 0;
    }
    void TearDown() override { Reset_Key_Hooks(); }
    // Static so that captureless hooks can count in it; SetUp sets it to 0 because it is shared
    // between tests.
    static int idle_calls;
};
int GetKeyTest::idle_calls = 0;

TEST(ExtendedKeyCode, TheRule) {
    // The counter is an int because an 8-bit one would wrap to 0 and never reach 256.
    for (int s = 0; s < 256; ++s) {
        const bool kept = s == 15 || (s >= 16 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
                          (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 || s == 77 || (s >= 79 && s <= 127);
        const int expected = kept ? 128 + s : (s >= 128 && s <= 140) ? s + 6 : 0;
        EXPECT_EQ(Extended_Key_Code(static_cast<std::uint8_t>(s)), expected) << s;
    }
}

TEST_F(GetKeyTest, CharactersAndExtendedKeys) {
    Script_Text("a");
    Script_Text("\xe9");  // a character 128-255 is itself
    Script_Scan(59);      // F1
    Script_Scan(133);     // F11
    Script_Scan(137);     // Ctrl-F11, the same code as Shift-Tab
    Script_Scan(15);      // Shift-Tab
    // 59 + 128 = 187 and 133 + 6 = 139, while 137 + 6 and 15 + 128 meet at 143.
    const std::vector<int> expected = {'a', 0xE9, 187, 139, 143, 143};
    for (int e : expected) EXPECT_EQ(Get_Key(), e);
}

TEST_F(GetKeyTest, DroppedKeysWaitOnWithoutTheIdleHook) {
    Idle_Hook = [] { ++idle_calls; };
    Script_Scan(28);  // Alt-Enter: dropped
    Script_Text("x");
    EXPECT_EQ(Get_Key(), 'x');
    // After a dropped key Get_Key reads the next one directly and does not return to the loop that
    // calls the hook.
    EXPECT_EQ(idle_calls, 1);
}

TEST_F(GetKeyTest, IdleHookRunsOnEveryPass) {
    Idle_Hook = [] { ++idle_calls; };
    Script_Pause(0);
    Script_Pause(0);
    Script_Text("x");
    EXPECT_EQ(Get_Key(), 'x');
    // Each pause takes up one pass without input, and the third pass finds x.
    EXPECT_EQ(idle_calls, 3);
}

TEST_F(GetKeyTest, MouseMovementFromTheCentre) {
    const struct {
        int dx, dy;
        int code;
    } cases[] = {
        {0, -2, 128}, {0, 2, 129}, {-2, 0, 130}, {2, 0, 131}, {2, 2, 129}, {-3, -2, 128},
    };
    for (const auto& c : cases) {
        Script_Mouse_Move(c.dx, c.dy);
        EXPECT_EQ(Get_Key(), c.code) << c.dx << "," << c.dy;
    }
    // One row or one column off the centre is no movement.
    Script_Mouse_Move(1, 1);
    Script_Text("k");
    EXPECT_EQ(Get_Key(), 'k');
}

TEST_F(GetKeyTest, MouseComesBeforeAWaitingKey) {
    Idle_Hook = [] {
        // The counter limits the hook to its first pass, where movement and key arrive together.
        // The key stays queued for the second call.
        if (idle_calls++ == 0) {
            Mouse_Moved(0, 3);
            Push_Key({'k', 0});
        }
    };
    EXPECT_EQ(Get_Key(), 129);
    Idle_Hook = No_Idle;
    EXPECT_EQ(Get_Key(), 'k');
}

TEST_F(GetKeyTest, ButtonsPauseAndDrainTheirPresses) {
    Script_Mouse_Button(true, true);
    const long long start = Virtual_Now();
    EXPECT_EQ(Get_Key(), 133);
    EXPECT_GE(Virtual_Now() - start, 200);
    EXPECT_EQ(Mouse.LeftPresses, 0);
    // Held down: every call gives 133 again after its pause.
    const long long again = Virtual_Now();
    // No new press is needed: the button state alone gives the code.
    EXPECT_EQ(Get_Key(), 133);
    EXPECT_EQ(Virtual_Now() - again, 200);
    // The left button has to be up first, or the right one would make both buttons down, which
    // gives no code.
    Mouse_Button(true, false);
    Script_Mouse_Button(false, true);
    EXPECT_EQ(Get_Key(), 132);
    // Both buttons: no button code at all.
    Mouse_Button(true, true);
    Script_Text("k");
    EXPECT_EQ(Get_Key(), 'k');
}

TEST_F(GetKeyTest, MovementWinsOverAButtonInTheSamePass) {
    Idle_Hook = [] {
        if (idle_calls++ == 0) {
            Mouse_Moved(0, -2);
            Mouse_Button(true, true);
        }
    };
    const long long start = Virtual_Now();
    EXPECT_EQ(Get_Key(), 128);
    // The button branch runs first and spends its 200 ms, then the movement replaces its code.
    EXPECT_EQ(Virtual_Now() - start, 200);  // after the button's pause
}

TEST_F(GetKeyTest, KeyClick) {
    Key_Click = true;
    Script_Scan(59);
    Script_Scan(28);  // dropped, but it clicks
    Script_Text("x");
    EXPECT_EQ(Get_Key(), 187);
    // One click is three tone events: 1000 Hz, 50 Hz and the stop. An extended key is read in two
    // steps but clicks just once, after the first.
    EXPECT_EQ(Tones().size(), 3u);
    EXPECT_EQ(Tones()[0].Hz, 1000u);
    EXPECT_EQ(Tones()[1].Hz, 50u);
    EXPECT_EQ(Tones()[2].Hz, 0u);
    EXPECT_EQ(Tones()[2].AtMs - Tones()[1].AtMs, 5);
    EXPECT_EQ(Get_Key(), 'x');
    EXPECT_EQ(Tones().size(), 9u);  // one click for the dropped key, one for x
}

TEST_F(GetKeyTest, KeyReadHookReplacesCodes) {
    // The hook receives mouse codes as well as characters, so a movement up (128) can be turned
    // into Esc (27).
    Key_Read_Hook = [](KeyCode& key) { key = key == 'a' ? 'b' : key == 128 ? 27 : key; };
    Script_Text("a");
    Script_Mouse_Move(0, -2);
    EXPECT_EQ(Get_Key(), 'b');
    EXPECT_EQ(Get_Key(), 27);
    Reset_Key_Hooks();
    EXPECT_TRUE(Holds_Procedure(Key_Read_Hook, &No_Key_Read));
    EXPECT_TRUE(Holds_Procedure(Idle_Hook, &No_Idle));
    EXPECT_FALSE(Key_Click);
}

TEST_F(GetKeyTest, HooksMayCaptureTheirState) {
    int passes = 0;
    std::vector<int> read;
    Idle_Hook = [&passes] { ++passes; };
    Key_Read_Hook = [&read, shift = 1](KeyCode& key) {
        read.push_back(key);
        key = static_cast<KeyCode>(key + shift);
    };
    Script_Text("ab");
    EXPECT_EQ(Get_Key(), 'b');
    EXPECT_EQ(Get_Key(), 'c');
    // The hook sees each code before changing it, so a and b are recorded while b and c are
    // returned.
    EXPECT_EQ(read, (std::vector<int>{'a', 'b'}));
    EXPECT_GE(passes, 2);
    // An emptied hook does nothing rather than failing.
    Idle_Hook = nullptr;
    Key_Read_Hook = nullptr;
    Script_Text("z");
    EXPECT_EQ(Get_Key(), 'z');
}

TEST_F(GetKeyTest, TypedCharactersAreToldFromKeysOfTheSameCode) {
    Script_Text("\x82");           // e acute typed
    Script_Key(130);               // the pointer moved left
    Script_Bytes("\xc3\xa4");      // a umlaut from a UTF-8 terminal
    Script_Key(132);               // the right button
    Script_Scan(68);               // F10
    Script_Bytes("\xe2\x94\x80");  // the box line of F10's code
    Script_Text("\r");
    // The codes come in pairs that share a value: 130, 132 and 196 each arrive once as a character
    // and once as a mouse action or extended key. Only Last_Key_Typed tells them apart.
    const struct {
        int code;
        bool typed;
    } expected[] = {
        {130, true}, {130, false}, {132, true}, {132, false}, {196, false}, {196, true}, {13, true},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(Get_Key(), e.code);
        EXPECT_EQ(Last_Key_Typed, e.typed) << e.code;
    }
    // A code the key hook replaced is a key of that code.
    Key_Read_Hook = [](KeyCode& key) { key = key == 'a' ? 130 : key; };
    Script_Text("ab");
    EXPECT_EQ(Get_Key(), 130);
    EXPECT_FALSE(Last_Key_Typed);
    EXPECT_EQ(Get_Key(), 'b');
    EXPECT_TRUE(Last_Key_Typed);
}

TEST(KeyReading, WithoutMouseKeyboardOnly) {
    Start_Scripted_Console(/*mouse=*/false);
    EXPECT_FALSE(Mouse_Present);
    // The queued movement gives no code because Get_Key looks at the mouse only when Mouse_Present
    // is set.
    Script_Mouse_Move(0, 5);
    Script_Text("k");
    EXPECT_EQ(Get_Key(), 'k');
    Start_Scripted_Console(/*mouse=*/true);
    EXPECT_TRUE(Mouse_Present);
    EXPECT_EQ(Mouse_Sensitivity, 1);
}

TEST(KeyReading, TerminalBytesThroughTheScript) {
    Start_Scripted_Console();
    Script_Bytes("\x1b[1;5D\xc3\xa9");
    // A lone escape byte could be the start of a sequence like the one before it; the pause lets
    // it count as the Esc key.
    Script_Bytes("\x1b");
    Script_Pause(100);
    EXPECT_EQ(Get_Key(), 243);
    EXPECT_EQ(Get_Key(), 130);
    EXPECT_EQ(Get_Key(), 27);
}

TEST(KeyReading, WaitingWithoutInputEndsTheScript) {
    Start_Scripted_Console();
    // An exhausted script throws, so a test that waits for too many keys ends and does not hang.
    EXPECT_THROW(Get_Key(), ScriptExhausted);
}

}  // namespace
