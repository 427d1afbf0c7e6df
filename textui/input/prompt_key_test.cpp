/*
 * Runs the prompt against a scripted console: the keys are queued before the call, since
 * Prompt_Key returns after reading one, and the screen and the key are checked afterwards.
 */
#include "textui/input/prompt_key.h"

#include <gtest/gtest.h>

#include <string>

#include "textui/screen/screen_writing.h"
#include "textui/testing/scripted_console.h"

using namespace textui;

namespace {

class PromptTest : public ::testing::Test {
  protected:
    void SetUp() override { Start_Scripted_Console(); }
};

TEST_F(PromptTest, PromptKeyShowsWaitsAndRestores) {
    Write_Attr_At(1, 12, 0x1E, Text(std::string(80, '.')));
    Script_Text("k");
    KeyCode key = 0;
    // The text is 100 characters long but the prompt holds 80, so row 12 alone is covered.
    Prompt_Key(1, 12, 15, 4, Text(std::string(100, '!')), key);
    EXPECT_EQ(key, 'k');
    EXPECT_EQ(Screen_Text(12), std::string(80, '.'));
    EXPECT_EQ(Screen_Attr(1, 12), 0x1E);
}

TEST_F(PromptTest, PromptKeyShowsTheTextWhileWaiting) {
    // The idle hook sees the screen while the prompt waits.
    static std::string seen;
    // The hook captures nothing, so the static string carries the screen's text out.
    Idle_Hook = [] { seen = Screen_Text(12).substr(0, 5); };
    Script_Pause(10);
    Script_Keys({keys::F1});
    KeyCode key = 0;
    Prompt_Key(1, 12, 15, 4, Text("Hello"), key);
    EXPECT_EQ(seen, "Hello");
    EXPECT_EQ(key, keys::F1);
    // The row was blank before.
    EXPECT_EQ(Screen_Text(12).substr(0, 5), "     ");
    Reset_Key_Hooks();
}

TEST_F(PromptTest, PromptKeyWithAnEmptyTextStillWaits) {
    Script_Text("z");
    KeyCode key = 0;
    Prompt_Key(1, 12, 15, 4, Text(""), key);
    EXPECT_EQ(key, 'z');
    EXPECT_EQ(Script_Steps_Left(), 0u);
}

}  // namespace
