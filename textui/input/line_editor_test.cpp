#include "textui/input/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "textui/screen/screen_rects.h"
#include "textui/testing/scripted_console.h"

using namespace textui;

namespace {

const std::string Pad = "·";

class LineEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Start_Scripted_Console(/*mouse=*/true);
        Init_Line_Editor();
    }
    // Edits text at 10,5 in the given width and kind; returns what was stored.
    std::string Edit(const std::string& start, int width, EditKind kind) {
        Text text(start);
        Edit_Line(10, 5, static_cast<std::uint8_t>(width), 0, 7, kind, text);
        return text.Str();
    }
    int Beeps() const {
        int beeps = 0;
        for (const ToneEvent& t : Tones()) beeps += t.Hz == 500 ? 1 : 0;
        return beeps;
    }
    std::uint8_t Cursor_X() const {
        std::uint8_t x, y, s, e;
        Get_Cursor(x, y, s, e);
        return x;
    }
};

// The field, its cursor and its shape while the edit waits for its first key.
struct Seen {
    std::string field;
    int cursor_x = 0;
    int start = 0;
};
Seen seen;
void Look() {
    std::uint8_t x, y, s, e;
    Get_Cursor(x, y, s, e);
    seen = {Screen_Cells(10, 5, 5), x, s};
}

TEST_F(LineEditorTest, FieldShowsTextPadAndCursor) {
    Idle_Hook = Look;
    Script_Keys({keys::Enter});
    EXPECT_EQ(Edit("ABC", 5, 1), "ABC");
    EXPECT_EQ(seen.field, "ABC" + Pad + Pad);
    EXPECT_EQ(seen.cursor_x, 13);  // the fourth cell
    EXPECT_EQ(seen.start, 6);      // an underline in overwrite mode
    EXPECT_EQ(Screen_Attr(10, 5), 0x70);
    Reset_Key_Hooks();
}

TEST_F(LineEditorTest, FullTextInOverwriteAndInsertMode) {
    Script_Text("X");
    Script_Keys({keys::Enter});
    EXPECT_EQ(Edit("ABC", 3, 1), "ABX");  // the cursor starts on the C

    Edit_Insert_Mode = true;
    Script_Text("X");
    Script_Keys({keys::Enter});
    EXPECT_EQ(Edit("ABC", 3, 1), "ABC");  // no room: dropped
    EXPECT_EQ(Beeps(), 0);
}

TEST_F(LineEditorTest, CursorKeysAndTheirLimits) {
    const struct {
        const char* text;
        int width;
        std::initializer_list<std::uint8_t> keys;
        const char* typed;
        const char* result;
    } cases[] = {
        {"AB", 5, {keys::Home}, "X", "XB"},
        {"AB", 5, {keys::Home, keys::End}, "X", "ABX"},
        {"ABC", 3, {keys::Home, keys::End}, "X", "ABX"},  // full: End is the last character
        {"AB", 5, {keys::Home, keys::Right, keys::Right, keys::Right, keys::Right}, "X", "ABX"},  // stops after the end
        {"ABC", 3, {keys::Right, keys::Right}, "X", "ABX"},                                       // and at the width
        {"AB", 5, {keys::Left, keys::Left, keys::Left}, "X", "XB"},
        {"ABC", 5, {keys::Home, keys::Del}, "", "BC"},
        {"ABC", 5, {keys::Del}, "", "ABC"},  // after the end: nothing
        {"ABC", 5, {keys::Backspace}, "", "AB"},
        {"ABC", 5, {keys::Home, keys::Backspace}, "", "ABC"},
        {"ABC", 5, {keys::AltD}, "Z", "Z"},
        {"ABC", 5, {keys::Home, keys::Ins}, "X", "XABC"},  // Ins switches to insert
    };
    for (const auto& c : cases) {
        Start_Scripted_Console(/*mouse=*/true);
        Script_Keys(c.keys);
        Script_Text(c.typed);
        Script_Keys({keys::Enter});
        EXPECT_EQ(Edit(c.text, c.width, 1), c.result) << c.text << " then " << c.typed;
        EXPECT_EQ(Beeps(), 0) << c.text;
    }
}

TEST_F(LineEditorTest, KindsAcceptAndRefuse) {
    const struct {
        int kind;
        const char* start;
        const char* typed;
        const char* result;
        int beeps;
    } cases[] = {
        {1, "", "a+.1 #", "a+.1 #", 0}, {2, "", "ab!", "AB!", 0},  {4, "", "ab Z1.", "ab Z", 2},
        {5, "", "-12-", "-12", 1},                                  // a sign only at position 1
        {6, "", "+7", "+7", 0},         {7, "", "1.5.", "1.5", 1},  // one full stop
        {7, "1.5", ".", "1.5", 1},      {8, "", "12a-.", "12", 3}, {9, "", "1a", "", 2},
        {10, "", "-", "", 1},           {11, "", "abc", "abc", 0}, {1, "", "\t", "", 1},  // other keys beep
    };
    for (const auto& c : cases) {
        Start_Scripted_Console(/*mouse=*/true);
        Script_Text(c.typed);
        Script_Keys({keys::Enter});
        EXPECT_EQ(Edit(c.start, 10, static_cast<EditKind>(c.kind)), c.result) << "kind " << c.kind << " " << c.typed;
        EXPECT_EQ(Beeps(), c.beeps) << "kind " << c.kind << " " << c.typed;
    }
    // A second minus at position 1 in insert mode: the rule looks only at the position.
    Start_Scripted_Console(/*mouse=*/true);
    Edit_Insert_Mode = true;
    Script_Keys({'-', keys::Home, '-', keys::Enter});
    EXPECT_EQ(Edit("", 10, 5), "--");
    Edit_Insert_Mode = false;
}

TEST_F(LineEditorTest, FunctionAndControlKeysBeep) {
    Script_Keys({keys::F1, keys::Up, 127, 1, keys::MouseUp, keys::Enter});
    EXPECT_EQ(Edit("A", 5, 1), "A");
    EXPECT_EQ(Beeps(), 4);  // pointer up does nothing
    EXPECT_EQ(Tones()[0], (ToneEvent{Tones()[0].AtMs, 500}));
    EXPECT_EQ(Tones()[1].AtMs - Tones()[0].AtMs, 50);
}

TEST_F(LineEditorTest, TypedCharactersOutsideAsciiAreRefusedText) {
    // Typed as text, these share their codes with the pointer, the buttons
    // (both end the edit), Home, Del and Alt-D.
    const struct {
        const char* name;
        const char* utf8;
    } cases[] = {
        {"e acute, pointer left", "\xc3\xa9"},
        {"a grave, left button", "\xc3\xa0"},
        {"a umlaut, right button", "\xc3\xa4"},
        {"box corner, Home", "\xe2\x95\x9f"},
        {"box corner, Del", "\xe2\x95\x99"},
        {"a acute, Alt-D", "\xc3\xa1"},
        {"euro, not in the code page", "\xe2\x82\xac"},
    };
    for (const auto& c : cases) {
        for (EditKind kind : {EditKind{1}, EditKind{2}}) {
            SetUp();
            Script_Bytes("ab");
            Script_Bytes(c.utf8);
            Script_Bytes("c");
            Script_Keys({keys::Enter});
            EXPECT_EQ(Edit("", 10, kind), kind == 1 ? "abc" : "ABC") << c.name;
            EXPECT_EQ(Beeps(), 1) << c.name;
            EXPECT_EQ(Edit_Last_Key, keys::Enter) << c.name;
        }
    }
    // The yes/no answer is not ended by a typed a grave either.
    SetUp();
    Script_Bytes("\xc3\xa0");
    Script_Bytes("n");
    EXPECT_EQ(Edit("Y", 1, 3), "N");
    EXPECT_EQ(Beeps(), 1);
}

TEST_F(LineEditorTest, PastedRefusedKeysDoNotWaitForTheirTones) {
    Script_Bytes(std::string(300, 'x') + "42");  // letters refused by the digits-only kind
    Script_Keys({keys::Enter});
    EXPECT_EQ(Edit("", 10, 8), "42");
    EXPECT_EQ(Beeps(), 300);
    EXPECT_LT(Virtual_Now(), 1000);  // each held for its 50 ms, they would take 15 s
}

TEST_F(LineEditorTest, HiddenKindShowsCharacter15) {
    Idle_Hook = Look;
    Script_Keys({keys::Enter});
    EXPECT_EQ(Edit("abc", 5, 11), "abc");
    EXPECT_EQ(seen.field, "☼☼☼" + Pad + Pad);
    EXPECT_EQ(Screen_Cells(10, 5, 5), "☼☼☼" + Pad + Pad);
    Reset_Key_Hooks();
}

TEST_F(LineEditorTest, KindThreeEndsOnYOrN) {
    Script_Text("n");
    EXPECT_EQ(Edit("Y", 1, 3), "N");
    EXPECT_EQ(Edit_Last_Key, 'N');
    Script_Keys({keys::Enter});
    EXPECT_EQ(Edit("Y", 1, 3), "Y");
    Script_Text("q");
    Script_Keys({keys::Enter});
    EXPECT_EQ(Edit("Y", 1, 3), "Y");
    EXPECT_EQ(Beeps(), 1);
    // Insert mode and a full text: N is dropped, and the edit still ends.
    Edit_Insert_Mode = true;
    Script_Text("N");
    EXPECT_EQ(Edit("Y", 1, 3), "Y");
    EXPECT_EQ(Edit_Last_Key, 'N');
    Edit_Insert_Mode = false;
}

TEST_F(LineEditorTest, EscapeAndExitKeys) {
    Script_Text("XY");
    Script_Keys({keys::Esc});
    EXPECT_EQ(Edit("old", 10, 1), "old");
    EXPECT_EQ(Edit_Last_Key, keys::Esc);
    EXPECT_EQ(Screen_Cells(10, 5, 4), "old" + Pad);  // the caller's text is shown again

    Edit_Escape_Allowed = false;
    Script_Keys({keys::Esc, keys::MouseRightButton, 'X', keys::Enter});
    EXPECT_EQ(Edit("old", 10, 1), "oldX");
    EXPECT_EQ(Beeps(), 2);

    Edit_Exit_Keys.Include(keys::Esc);
    Script_Text("Z");
    Script_Keys({keys::Esc});
    EXPECT_EQ(Edit("old", 10, 1), "old");
    Edit_Exit_Keys.Include(keys::F1);
    Script_Text("Z");
    Script_Keys({keys::F1});
    EXPECT_EQ(Edit("old", 10, 1), "oldZ");
    EXPECT_EQ(Edit_Last_Key, keys::F1);
    Set_Edit_Defaults();
    EXPECT_FALSE(Edit_Exit_Keys.Contains(keys::Esc));
}

TEST_F(LineEditorTest, ClearFirst) {
    Edit_Clear_First = true;
    Script_Text("Z");
    Script_Keys({keys::Enter});
    EXPECT_EQ(Edit("OLD", 10, 1), "Z");
    Script_Keys({keys::Left});
    Script_Text("Z");
    Script_Keys({keys::Enter});
    EXPECT_EQ(Edit("OLD", 10, 1), "OLZ");
}

TEST_F(LineEditorTest, RightJustifiedAtTheEnd) {
    Edit_Right_Justify = true;
    Script_Keys({keys::Enter});
    EXPECT_EQ(Edit("42", 6, 8), "42");
    EXPECT_EQ(Screen_Cells(10, 5, 6), Pad + Pad + Pad + Pad + "42");
    Script_Keys({keys::Enter});
    Edit("42", 6, 1);  // kinds outside 5..10 are not justified
    EXPECT_EQ(Screen_Cells(10, 5, 6), "42" + Pad + Pad + Pad + Pad);
}

TEST_F(LineEditorTest, CursorIsGivenBack) {
    Place_Cursor(3, 4);
    Cursor_Block();
    Script_Keys({keys::Enter});
    Edit("A", 5, 1);
    std::uint8_t x, y, s, e;
    Get_Cursor(x, y, s, e);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 7);
}

TEST_F(LineEditorTest, BadCoordinatesAreCorrected) {
    Text text("ab");
    Script_Keys({keys::Enter});
    Edit_Line(78, 30, 5, 0, 7, 1, text);  // moved left to fit, and to row 1
    EXPECT_EQ(Screen_Cells(76, 1, 5), "ab" + Pad + Pad + Pad);
}

// A paste is text for the prompt: Enter, Tab and Esc in it act as nothing,
// and what does not fit is dropped, not written over the last cell.
TEST_F(LineEditorTest, APasteIsTextThatEndsNothing) {
    const struct {
        const char* name;
        EditKind kind;
        bool insert;
        std::string paste;
        std::string stored;
    } cases[] = {
        {"Enter and Tab in it", 1, false, "Bob\r\tRay\r", "Bob Ray"},
        {"longer than the field, overwriting", 1, false, "abcdefghijkl", "abcdefgh"},
        {"longer than the field, inserting", 1, true, "abcdefghijkl", "abcdefgh"},
        {"capitals kind", 2, false, "ab", "AB"},
        {"digits kind refuses letters", 8, false, "1a2", "12"},
        {"code page kind takes u umlaut", 12, false, "M\xc3\xbcller", "M\x81ller"},
        {"printable kind refuses u umlaut", 1, false, "M\xc3\xbcller", "Mller"},
    };
    for (const auto& c : cases) {
        SetUp();
        Edit_Insert_Mode = c.insert;
        Script_Bytes("\x1b[200~" + c.paste + "\x1b[201~");
        Script_Keys({keys::Enter});
        EXPECT_EQ(Edit("", 8, c.kind), c.stored) << c.name;
        EXPECT_EQ(Script_Steps_Left(), 0u) << c.name;
    }
}

TEST_F(LineEditorTest, APasteIsIgnoredByAYesNoField) {
    Script_Bytes("\x1b[200~y\x1b[201~");
    Script_Text("N");
    EXPECT_EQ(Edit("", 1, 3), "N");
}

}  // namespace
