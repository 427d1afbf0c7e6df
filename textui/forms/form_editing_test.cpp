/*
 * Exercises pictures, cursor placement, hooks, messages and key handling by scripting whole
 * sessions and then looking at the variables, the screen, the tones and the settings. A typical
 * test builds a ring of fields, queues text and keys and calls Edit_Form, which returns when a
 * queued key or a hook ends the form, so the script has to contain such an ending. Variables
 * change when a field is stored, not while it is typed in, which lets the tests tell a kept entry
 * from a dropped one. Several tests that loop over cases call SetUp again by hand to start each
 * from an empty form.
 */
#include "textui/forms/form_editing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textui/forms/field_display.h"
#include "textui/forms/field_editing.h"
#include "textui/forms/form_test_support.h"
#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"

using namespace textui;

namespace {

// The default fill character in the form in which Screen_Cells returns it.
const std::string Fill = "·";

// A form of string fields on rows 2, 4, 6, ... from column 10, linked in a
// ring (Next and Down to the following field, Prev and Up to the one before).
class FormEditingTest : public FormTest {
  protected:
    // The fields keep pointers to these variables, so they live in the fixture, longer than a
    // session. Their number limits Make_Ring to five fields.
    BoundedString<40> vars[5];

    void SetUp() override {
        FormTest::SetUp();
        // Tests that call SetUp in a loop depend on this: a variable filled by one case would
        // otherwise be shown in the next.
        for (auto& v : vars) v = "";
    }

    // AutoAdvanceOnlyInInsertMode relies on the default flags to turn auto-advance on. A test that
    // fills a field and wants to stay in it has to pass other flags.
    void Make_Ring(int count, const std::vector<std::string>& pictures, std::uint16_t flags = 17) {
        Create_Fields(static_cast<std::uint8_t>(count));
        Set_Field_Flags(flags);
        for (int id = 1; id <= count; ++id) {
            // Both links wrap: in a ring of five, field 5 gets 5 % 5 + 1 = 1 as next and field 1
            // gets (1 + 5 - 2) % 5 + 1 = 5 as previous. A ring of one links the field to itself.
            const auto next = static_cast<std::uint8_t>(id % count + 1);
            const auto prev = static_cast<std::uint8_t>((id + count - 2) % count + 1);
            Add_Field(static_cast<std::uint8_t>(id), prev, next, prev, next, 10, static_cast<std::uint8_t>(2 * id));
            Bind_String_Field(static_cast<std::uint8_t>(id), vars[id - 1],
                              Text(pictures[static_cast<std::size_t>(id - 1)]));
        }
    }
    void Make_Ring(int count) { Make_Ring(count, std::vector<std::string>(static_cast<std::size_t>(count), "*****")); }

    static std::uint8_t Current() { return Active_Settings().CurrentField; }
    static int Beeps() {
        int beeps = 0;
        // The tone list also holds an event for the end of a tone, so counting the entries would
        // give two for each beep; the frequency picks out the starts.
        for (const ToneEvent& t : Tones()) beeps += t.Hz == 750 ? 1 : 0;
        return beeps;
    }
};

// ---- Pictures and display --------------------------------------------------------

TEST_F(FormEditingTest, MergePicture) {
    // With a table in place the fill character comes from the active settings instead of the
    // fallback in Merge_Picture.
    Create_Fields(1);
    const struct {
        const char* text;
        const char* picture;
        bool right;
        std::string shown;
    } cases[] = {
        {"AB", "*****", false, "AB" + Fill + Fill + Fill},
        {"AB", "*****", true, Fill + Fill + Fill + "AB"},
        {"ABCDE", "(***) ***-****", false, "(ABC) DE" + Fill + "-" + Fill + Fill + Fill + Fill},
        {"ABCDEFG", "*****", false, "ABCDE"},
        {"ABCDEFG", "*****", true, "CDEFG"},
        {"12", "##/##", false, "12/" + Fill + Fill},
        {"123", "##/##", true, Fill + "1/23"},
        {"x", "--", false, "--"},
        {"", "", false, ""},
    };
    for (const auto& c : cases) {
        Write_At(1, 1, 7, 0, Merge_Picture(Text(c.text), Text(c.picture), c.right));
        // Reads as many cells as the picture has characters, so a text longer than its picture
        // must show up cut, not spilled.
        EXPECT_EQ(Screen_Cells(1, 1, static_cast<int>(std::string(c.picture).size())), c.shown)
            << c.text << " in " << c.picture;
    }
}

TEST_F(FormEditingTest, InputPositionHelpers) {
    // Three stars and one each of #, @ and ! make six; the brackets, the space, the hyphen and the
    // x are literals.
    EXPECT_EQ(Count_Input_Positions(Text("(***) #@!-x")), 6);
    EXPECT_EQ(Next_Input_Position(Text("12"), Text("##/##")), 4);
    // No position is free, so the result is one past the five cells of the picture.
    EXPECT_EQ(Next_Input_Position(Text("1234"), Text("##/##")), 6);
    EXPECT_EQ(Next_Input_Position(Text(""), Text("(###)")), 2);
    EXPECT_EQ(Last_Input_Position(Text("##/##-")), 5);
    EXPECT_EQ(Last_Input_Position(Text("--")), 0);
}

TEST_F(FormEditingTest, CursorToEndAtBinding) {
    const struct {
        const char* text;
        const char* picture;
        std::uint16_t flags;
        int index;
        int column;
    } cases[] = {
        {"", "(###)", 0, 1, 11},         // the second cell of the picture
        {"12", "##/##", 0, 3, 13},       // over the slash: the fourth cell
        {"ABCDEFG", "*****", 0, 5, 14},  // full: the last cell
        {"123", "(###)", 0, 3, 13},      // full, ending in a literal: on the 3, not on the )
        {"ABCDEFG", "*****", 4, 7, 14},  // right-justified: the last input position
        {"", "--", 0, 0, 11},            // no input position: the last cell
        {"", "--", 4, 0, 9},             // right-justified without one: X - 1
    };
    // The order matters: the flags are copied into the field at its first binding, and the
    // variable is formatted there as well, so both must be set before Bind_String_Field. The
    // picture starts at column 10, which makes column 11 its second cell. In the right-justified
    // case index 7 is the length of the text, although the picture has five positions.
    for (const auto& c : cases) {
        Init_Form_Engine();
        Create_Fields(1);
        Set_Field_Flags(c.flags);
        Add_Field(1, 1, 1, 1, 1, 10, 3);
        vars[0] = c.text;
        Bind_String_Field(1, vars[0], Text(c.picture));
        EXPECT_EQ(Field(1).CursorIndex, c.index) << c.text << " in " << c.picture;
        EXPECT_EQ(Field(1).CursorCol, c.column) << c.text << " in " << c.picture;
    }
}

TEST_F(FormEditingTest, DisplayAllFieldsDrawsInactiveFromTheVariables) {
    Make_Ring(2);
    // Changed after the binding, so the fields still hold empty texts until Display_All_Fields
    // reads the variables again.
    vars[0] = "ABC";
    vars[1] = "toolongtext";
    Display_All_Fields();
    EXPECT_TRUE(Active_Settings().Displayed);
    EXPECT_EQ(Screen_Cells(10, 2, 5), "ABC" + Fill + Fill);
    // The sixth cell lies outside the picture and must stay blank, although the text has more
    // characters.
    EXPECT_EQ(Screen_Cells(10, 4, 6), "toolo ");
    EXPECT_EQ(Screen_Attr(10, 2), 0x71);  // blue on light grey
}

TEST_F(FormEditingTest, SecondBindingKeepsTheFirstOptions) {
    Create_Fields(1);
    Set_Field_Flags(FlagRightJustify);
    Add_Field(1, 1, 1, 1, 1, 10, 3);
    Bind_String_Field(1, vars[0], Text("*****"));
    // With the flags cleared, a second copying of the options would turn RightJustify off. The
    // shorter picture must still be taken over, which the capacity of 3 shows.
    Set_Field_Flags(0);
    Bind_String_Field(1, vars[0], Text("***"));
    EXPECT_TRUE(Field(1).RightJustify);
    EXPECT_EQ(Field(1).Capacity, 3);
}

// ---- Editing sessions -------------------------------------------------------------

TEST_F(FormEditingTest, TypingStoresIntoTheVariablesAtF10) {
    Make_Ring(3);
    Script_Text("abc");
    // Tab stores field 1 and moves to field 2; F10 stores field 2 and ends the form, so both
    // variables are filled.
    Script_Keys({keys::Tab});
    Script_Text("de");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "abc");
    EXPECT_EQ(vars[1].Str(), "de");
    EXPECT_EQ(LastKey, keys::F10);
    EXPECT_EQ(Screen_Cells(10, 4, 5), "de" + Fill + Fill + Fill);
    EXPECT_EQ(Screen_Attr(10, 4), 0x1F);  // the current field stays active
}

// Goes forward from the last field and back from the first, so each of those cases also checks the
// wrap; the final case is a plain step from 2 to 3. No click hook is set here, so the left button
// simply acts as a move to the next field.
TEST_F(FormEditingTest, RingNavigation) {
    const struct {
        std::uint8_t key;
        int from;
        int to;
    } cases[] = {
        {keys::Tab, 5, 1},       {keys::Enter, 5, 1},           {keys::Down, 5, 1},
        {keys::CtrlRight, 5, 1}, {keys::MouseLeftButton, 5, 1}, {keys::MouseRight, 5, 1},
        {keys::MouseDown, 5, 1}, {keys::ShiftTab, 1, 5},        {keys::Up, 1, 5},
        {keys::CtrlLeft, 1, 5},  {keys::MouseLeft, 1, 5},       {keys::MouseUp, 1, 5},
        {keys::Tab, 2, 3},
    };
    for (const auto& c : cases) {
        SetUp();
        Make_Ring(5);
        Script_Keys({c.key, keys::F10});
        Edit_Form(static_cast<std::uint8_t>(c.from));
        EXPECT_EQ(Current(), c.to) << int(c.key) << " from " << c.from;
    }
}

TEST_F(FormEditingTest, SelfLinkedFieldStaysAndCallsTheHooks) {
    // Static because the hooks below have no captures; they are reset by hand, as static values
    // outlast a run of the test.
    static int leaves, enters;
    leaves = enters = 0;
    Make_Ring(1);
    Active_Settings().LeaveHook = [](std::uint8_t&, std::uint8_t&) { ++leaves; };
    Active_Settings().EnterHook = [](std::uint8_t&, std::uint8_t&) { ++enters; };
    Script_Text("ab");
    // Four moves that lead back to the same field still go the whole way: validate, store, leave
    // hook, enter hook.
    Script_Keys({keys::Tab, keys::Enter, keys::Up, keys::Down});
    Script_Text("c");
    Script_Keys({keys::Esc});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "ab");  // stored by the moves; the c after them was not
    EXPECT_EQ(leaves, 4);
    EXPECT_EQ(enters, 5);  // the start, then each move
}

TEST_F(FormEditingTest, EscapeEndsWithoutStoringTheCurrentField) {
    Make_Ring(2);
    Script_Text("one");
    Script_Keys({keys::Tab});
    Script_Text("two");
    Script_Keys({keys::Esc});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "one");
    EXPECT_EQ(vars[1].Str(), "");

    // The form is still marked as displayed, so the next session does not read the empty variable
    // again and field 2 keeps the text two. Both refused keys beep, and F10 then stores that text.
    Active_Settings().EscapeEnds = false;
    Script_Keys({keys::Esc, keys::MouseRightButton, keys::F10});
    Edit_Form(2);
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(vars[1].Str(), "two");  // the text typed before was still in the field
}

TEST_F(FormEditingTest, KeyHooks) {
    Make_Ring(2);
    // A hook that swallows every key but F10 types nothing and never beeps.
    Active_Settings().KeyHook = [](KeyCode& key, std::uint8_t&, std::uint8_t&) {
        // A key set to 0 is dropped by Handle_Form_Key without a beep, while F1 left alone would
        // beep.
        if (key != keys::F10) key = 0;
    };
    Script_Text("abc");
    Script_Keys({keys::F1, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "");
    EXPECT_EQ(Beeps(), 0);

    // Action 99 ends the form at the next key, without storing.
    Active_Settings().KeyHook = [](KeyCode& key, std::uint8_t&, std::uint8_t& action) {
        if (key == 'x') action = EndForm;
    };
    // The a and b are typed, then x ends the form. The action redisplays the fields from their
    // variables, so the typed text is gone and the variable stays empty.
    Script_Text("abx");
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "");
    EXPECT_EQ(Script_Steps_Left(), 0u);

    // A changed field ID moves there.
    Active_Settings().KeyHook = [](KeyCode& key, std::uint8_t& id, std::uint8_t&) {
        if (key == '2') id = 2;
    };
    // The hook's new ID takes effect before the key is handled: the move stores a from field 1,
    // then 2 is typed into field 2.
    Script_Text("a2");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(vars[0].Str(), "a");
    EXPECT_EQ(vars[1].Str(), "2");  // the key itself is then typed in field 2
}

TEST_F(FormEditingTest, EnterHookIsCalledAgainUntilItLeavesTheIdAlone) {
    static std::vector<int> entered;
    // Static like the counters above, so values from an earlier run have to be removed.
    entered.clear();
    Make_Ring(5);
    Active_Settings().EnterHook = [](std::uint8_t& id, std::uint8_t&) {
        entered.push_back(id);
        // Each change makes Enter_Field call the hook again with the new ID, until it is called
        // with 4 and leaves it alone.
        if (id < 4) ++id;
    };
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(entered, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Current(), 4);
}

TEST_F(FormEditingTest, LeaveHookRedirectsOrEnds) {
    Make_Ring(5);
    Active_Settings().LeaveHook = [](std::uint8_t& id, std::uint8_t&) {
        // The link from field 1 leads to 2, so ending up in field 4 proves that the ID set by the
        // hook overrides the link.
        if (id == 1) id = 4;
    };
    Script_Keys({keys::Tab, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(Current(), 4);

    // An ID of 0 from the leave hook becomes the target, which ends the form. The field has
    // already been stored by then.
    Active_Settings().LeaveHook = [](std::uint8_t& id, std::uint8_t&) { id = 0; };
    Script_Text("z");
    Script_Keys({keys::Tab});
    Edit_Form(2);
    EXPECT_EQ(vars[1].Str(), "z");  // stored before the form ended
    EXPECT_EQ(Script_Steps_Left(), 0u);
}

TEST_F(FormEditingTest, HooksCarryTheirOwnContext) {
    Make_Ring(4);
    // The program's context lives in the hooks, not in globals.
    std::string seen;
    // Captured by reference in the leave hook, so it has to outlive the session.
    std::vector<int> left;
    Active_Settings().KeyHook = [&seen](KeyCode& key, std::uint8_t& id, std::uint8_t&) {
        if (key >= 32 && key <= 126) seen += std::to_string(id) + static_cast<char>(key);
        // The hook records the key before swallowing it, so ! appears in seen but not in the
        // variable.
        if (key == '!') key = 0;  // swallowed
    };
    Active_Settings().LeaveHook = [&left, detour = std::uint8_t{4}](std::uint8_t& id, std::uint8_t&) {
        left.push_back(id);
        if (id == 1) id = detour;
    };
    Script_Text("a!");
    Script_Keys({keys::Tab});
    Script_Text("b");
    Script_Keys({keys::Tab, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(seen, "1a1!4b");  // the key hook sees each key, in the field it was typed in
    EXPECT_EQ(left, (std::vector<int>{1, 4}));
    EXPECT_EQ(vars[0].Str(), "a");
    EXPECT_EQ(vars[3].Str(), "b");  // the leave hook sent the cursor to field 4
    EXPECT_EQ(Current(), 1);        // and 4's link goes round to 1
}

TEST_F(FormEditingTest, NextOfZeroEndsTheForm) {
    Make_Ring(2);
    // Adding field 2 again gives it a Next of 0 and leaves its binding in place, or q would not
    // reach its variable.
    Add_Field(2, 1, 1, 1, 0, 10, 4);
    Script_Text("q");
    Script_Keys({keys::Tab});
    Edit_Form(2);
    EXPECT_EQ(vars[1].Str(), "q");
}

TEST_F(FormEditingTest, EraseAllEntries) {
    Make_Ring(3);
    // Set after the binding but before the first session, which displays the form and so picks
    // them up.
    vars[0] = "a";
    vars[1] = "b";
    vars[2] = "c";
    static std::string prompt;
    // Runs while the session waits for a key. The prompt is gone again once it is answered, so its
    // row has to be caught during the wait.
    Idle_Hook = [] {
        const std::string row = Screen_Text(24);
        if (row.find("Erase") != std::string::npos) prompt = row;
    };
    Script_Keys({keys::AltE, 'N', keys::F10});
    Edit_Form(2);
    EXPECT_EQ(vars[0].Str(), "a");
    // The message has 39 characters, so 41 cells are left over: 20 before it and, as the odd one
    // goes to the right, 21 after it.
    EXPECT_EQ(prompt, std::string(20, ' ') + "Erase all entries!  Are you sure? (Y/N)" + std::string(21, ' '));
    EXPECT_EQ(Screen_Text(24), std::string(80, ' '));  // the prompt's row is put back
    // Either case of the letter confirms. The session starts in field 2, so finding field 1
    // current shows that the erasing moved the cursor there.
    for (std::uint8_t yes : {std::uint8_t('y'), std::uint8_t('Y')}) {
        vars[0] = "a";
        vars[2] = "c";
        Display_All_Fields();
        Script_Keys({keys::AltE, yes, keys::F10});
        Edit_Form(2);
        EXPECT_EQ(vars[0].Str(), "");
        EXPECT_EQ(vars[2].Str(), "");
        EXPECT_EQ(Current(), 1);
    }
}

TEST_F(FormEditingTest, AllowedSetRestrictsInput) {
    Create_Fields(2);
    Set_Field_Flags(FlagEmptyAccepted);
    // Set before the fields are bound, because each field copies the allowed characters at its
    // first binding.
    AllowedChars = CharSet::Of("0123456789");
    for (std::uint8_t id = 1; id <= 2; ++id) {
        // With two fields, 3 - id is the other one, so each link leads there.
        Add_Field(id, 3 - id, 3 - id, 3 - id, 3 - id, 10, id);
        Bind_String_Field(id, vars[id - 1], Text("*****"));
    }
    // The a is refused, leaving 12 with the cursor after it. Home, End and the mouse code are
    // refused as well, but Left is one of the PassKeys and moves onto the 2, so the 3 is inserted
    // before it: 132.
    Script_Text("1a2");
    Script_Keys({keys::Home, keys::End, keys::MouseUp, keys::Left});
    Script_Text("3");
    Script_Keys({keys::Tab, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "132");
    EXPECT_EQ(Beeps(), 4);  // a, Home, End and the mouse code
    EXPECT_EQ(Current(), 2);
}

TEST_F(FormEditingTest, AutoAdvanceOnlyInInsertMode) {
    Make_Ring(2);
    // The fifth character fills the field, and the move stores it and goes to field 2 without a
    // key for it; F10 then ends the form there.
    Script_Text("12345");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(Current(), 2);  // moved after the fifth character
    EXPECT_EQ(vars[0].Str(), "12345");

    // In overwrite mode the same five characters fill the field and the cursor must stay in it.
    Active_Settings().InsertMode = false;
    Script_Text("abcde");
    Script_Keys({keys::F10});
    Edit_Form(2);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(vars[1].Str(), "abcde");
}

TEST_F(FormEditingTest, InsertHookAtStartAndOnIns) {
    static std::vector<bool> calls;
    calls.clear();
    Make_Ring(1);
    Active_Settings().InsertHook = [](bool insert) { calls.push_back(insert); };
    Script_Keys({keys::Ins, keys::Ins, keys::F10});
    Edit_Form(1);
    // The first call comes from the start of the session with insert mode on; the two Ins keys
    // switch it off and on again.
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true}));

    Active_Settings().InsertHook = Cursor_Shape_Hook;
    // A single Ins turns overwrite mode on, and the shape is read after the session has ended.
    Script_Keys({keys::Ins});
    Script_Keys({keys::F10});
    std::uint8_t x, y, start, end;
    Edit_Form(1);
    Get_Cursor(x, y, start, end);
    EXPECT_EQ(start, 0);  // overwrite: the block cursor
}

TEST_F(FormEditingTest, FieldMessagesShownAndRestored) {
    Make_Ring(2);
    // A visible background shows whether the cells under the message are put back exactly.
    Write_At(1, 23, 7, 0, Text(std::string(80, '=')));
    // Column 0 asks for the message to be centred when it is first shown.
    Add_Message(1, 0, 23, Text("Type the first line"));
    static std::string while_editing;
    // Overwritten at each wait for a key, so at the end it holds the row as it was during the last
    // wait, in field 2.
    Idle_Hook = [] { while_editing = Screen_Text(23); };
    Script_Keys({keys::Tab, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(Field(1).MessageX, 30);                // (80 - 19) div 2
    EXPECT_EQ(while_editing, std::string(80, '='));  // gone once field 2 is entered
    EXPECT_EQ(Screen_Text(23), std::string(80, '='));
    Idle_Hook = No_Idle;
    // Finishing from field 1 does not take its message down, so it can still be read from the
    // screen afterwards.
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(Screen_Cells(30, 23, 19), "Type the first line");
    EXPECT_EQ(Screen_Attr(30, 23), 0x4E);
}

TEST_F(FormEditingTest, ClearOnFirstKey) {
    Make_Ring(2, {"*****", "*****"}, 8 | 1);
    // Clearing has to remove this text when n is typed as the first key; without it the result
    // would be oldn.
    vars[0] = "old";
    Script_Text("n");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "n");
    // A cursor key first cancels it.
    Display_All_Fields();
    // Left uses up the first key and puts the cursor on the n, so x is an ordinary insertion.
    Script_Keys({keys::Left});
    Script_Text("x");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "xn");  // inserted before the n, nothing cleared
}

// ---- Editing within a field ---------------------------------------------------------

TEST_F(FormEditingTest, PictureAcceptance) {
    const struct {
        const char* picture;
        const char* typed;
        const char* text;
        int beeps;
    } cases[] = {
        {"##/##", "12", "12", 0},   {"##/##", "1a2", "12", 1},    {"!!!", "abc", "ABC", 0},
        {"@@@@", "a1,b", "a,b", 1}, {"#####", "-1.E", "-1.E", 0}, {"(***)", "xyz", "xyz", 0},
    };
    // A refused character beeps and leaves the cursor where it was, so the next one fits in behind
    // the last accepted one: in @@@@ the 1 is refused and a1,b becomes a,b.
    for (const auto& c : cases) {
        SetUp();
        Make_Ring(1, {c.picture}, 1);
        Script_Text(c.typed);
        Script_Keys({keys::F10});
        Edit_Form(1);
        EXPECT_EQ(vars[0].Str(), c.text) << c.picture << " " << c.typed;
        EXPECT_EQ(Beeps(), c.beeps) << c.picture << " " << c.typed;
    }
    // Looks at the last case of the table: in (***) the third star is the fourth cell, at column
    // 10 + 3.
    EXPECT_EQ(Field(1).CursorCol, 13);  // after xyz: the last input position
}

TEST_F(FormEditingTest, SlashIsSkippedAndFullFieldsBeepInInsertMode) {
    Make_Ring(1, {"##/##"}, 1);
    Script_Text("12");
    Script_Keys({keys::F10});
    Edit_Form(1);
    // The index counts characters and the column counts cells, so after 12 the index is 3 while
    // the column is that of the fourth cell, past the slash.
    EXPECT_EQ(Field(1).CursorIndex, 3);
    EXPECT_EQ(Field(1).CursorCol, 13);

    Init_Form_Engine();
    Make_Ring(1, {"*****"}, 1);
    // The binding took over the 12 stored above, so the new value must be displayed again before
    // the session.
    vars[0] = "ABCDE";
    Display_All_Fields();
    Script_Text("X");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "ABCDE");
    EXPECT_EQ(Beeps(), 1);
    // In insert mode the full field refused the X; in overwrite mode the same key replaces the
    // character under the cursor.
    Active_Settings().InsertMode = false;
    Script_Text("X");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "ABCDX");  // the cursor stood on the last character
}

TEST_F(FormEditingTest, TypedCharacterGoesWhereTheCursorShows) {
    // The cell under the cursor when 9 is typed, and the text after it.
    const struct {
        const char* picture;
        const char* text;
        bool insert;
        std::vector<std::uint8_t> keys;
        std::string under_cursor;
        const char* result;
    } cases[] = {
        {"(###)", "123", false, {keys::Home}, "1", "923"},
        {"(###)", "123", false, {keys::End}, "3", "129"},
        {"(###)", "123", false, {keys::Left}, "2", "193"},
        {"(###)", "123", false, {keys::Home, keys::Right}, "2", "193"},
        {"(###)", "123", false, {}, "3", "129"},
        {"(###)", "123", true, {keys::Home}, "1", "123"},  // full in insert mode: refused
        {"(###)", "12", false, {keys::End}, Fill, "129"},
        {"(##)-##", "1234", false, {keys::Home, keys::Right, keys::Right}, "3", "1294"},
        {"##/##", "1234", false, {keys::Home}, "1", "9234"},
        {"#####", "12345", false, {keys::Home}, "1", "92345"},
    };
    std::vector<std::string> under;
    for (const auto& c : cases) {
        SetUp();
        // Notes the cell under the cursor at each wait for a key. The stored cursor counts from 0
        // and Screen_Cells from 1, hence the additions.
        Idle_Hook = [&under] { under.push_back(Screen_Cells(Cursor.Column + 1, Cursor.Row + 1, 1)); };
        under.clear();
        Make_Ring(1, {c.picture}, 1);
        vars[0] = c.text;
        Display_All_Fields();
        Active_Settings().InsertMode = c.insert;
        // In (##)-## holding 1234, Home and two Rights bring the cursor from 1 over the literals
        // to 3, and 9 replaces it: 1294.
        for (std::uint8_t key : c.keys) Script_Key(key);
        Script_Keys({'9', keys::F10});
        Edit_Form(1);
        // Guards the index below: one wait for each cursor key and one more before the 9 is read.
        ASSERT_GE(under.size(), c.keys.size() + 1);
        // The entry taken after the cursor keys and before the 9 shows where the character is
        // about to go.
        EXPECT_EQ(under[c.keys.size()], c.under_cursor) << c.picture << " " << c.text << " after " << c.keys.size();
        EXPECT_EQ(vars[0].Str(), c.result) << c.picture << " " << c.text << " after " << c.keys.size();
    }
}

TEST_F(FormEditingTest, OneCellFieldIsReplaced) {
    Make_Ring(1, {"*"}, 1);
    vars[0] = "A";
    Display_All_Fields();
    // Insert mode is on and the field is full, which makes a longer field refuse a character; a
    // field with one position replaces its character instead.
    Script_Text("B");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "B");
}

TEST_F(FormEditingTest, RightJustifiedTyping) {
    Make_Ring(1, {"#####"}, 4 | 1);
    static std::vector<std::string> shown;
    shown.clear();
    // The first entry is taken before any key is handled, so shown[n] is the field after n keys.
    Idle_Hook = [] { shown.push_back(Screen_Cells(10, 2, 5)); };
    Script_Text("123");
    // The cursor stands on the last character, the 3. Backspace removes the one before it, leaving
    // 13, and Del removes the 3 itself, leaving 1.
    Script_Keys({keys::Backspace, keys::Del, keys::F10});
    Edit_Form(1);
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(shown[1], Fill + Fill + Fill + Fill + "1");
    EXPECT_EQ(shown[2], Fill + Fill + Fill + "12");
    EXPECT_EQ(shown[3], Fill + Fill + "123");
    EXPECT_EQ(shown[4], Fill + Fill + Fill + "13");
    EXPECT_EQ(vars[0].Str(), "1");
    EXPECT_EQ(Field(1).CursorCol, 14);  // the last cell throughout
}

TEST_F(FormEditingTest, RightJustifiedHomeAndOverwriteAtIndexZero) {
    Make_Ring(1, {"*****"}, 4 | 1);
    vars[0] = "ABC";
    Display_All_Fields();
    Active_Settings().InsertMode = false;
    // Home goes in front of the text, to index 0, where there is no character to overwrite, so Z
    // is added before ABC. The four characters then fill columns 11 to 14, with the cursor on the
    // Z.
    Script_Keys({keys::Home, 'Z', keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "ZABC");
    EXPECT_EQ(Field(1).CursorIndex, 1);
    EXPECT_EQ(Field(1).CursorCol, 11);
}

TEST_F(FormEditingTest, LeftJustifiedDeletion) {
    Make_Ring(1, {"*****"}, 1);
    vars[0] = "XYZ";
    Display_All_Fields();
    // The cursor starts after the Z, so Backspace removes it. Del then finds nothing under the
    // cursor and changes nothing, without a beep.
    Script_Keys({keys::Backspace, keys::Del, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "XY");
    EXPECT_EQ(Field(1).CursorIndex, 3);
    // Backspace at the start of the text is just as quiet, and Alt-D then empties the field
    // together with its variable.
    Script_Keys({keys::Home, keys::Backspace, keys::AltD, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "");
    EXPECT_EQ(Beeps(), 0);
}

// Characters typed in a UTF-8 terminal whose code page 437 code is also a
// mouse action or an extended key; and one the code page lacks.
const struct TypedChar {
    const char* name;
    const char* utf8;
    // When set, the test limits the fields to digits, so the character meets the Allowed check
    // before it reaches the picture.
    bool restricted;
} TypedChars[] = {
    {"u umlaut, pointer down", "\xc3\xbc", false},
    {"e acute, pointer left", "\xc3\xa9", false},
    {"a umlaut, right button", "\xc3\xa4", false},
    {"a grave, left button", "\xc3\xa0", false},
    {"A ring, Shift-Tab", "\xc3\x85", false},
    {"AE, Alt-E", "\xc3\x86", false},
    {"a acute, Alt-D", "\xc3\xa1", false},
    {"box line, F10", "\xe2\x94\x80", false},
    {"box corner, Home", "\xe2\x95\x9f", false},
    {"one half", "\xc2\xbd", false},
    {"euro, not in the code page", "\xe2\x82\xac", false},
    {"A ring in a restricted field", "\xc3\x85", true},
    {"a acute in a restricted field", "\xc3\xa1", true},
};

TEST_F(FormEditingTest, TypedCharactersOutsideAsciiAreRefusedText) {
    for (const TypedChar& c : TypedChars) {
        SetUp();
        // Has to come before Make_Ring, which binds the fields and so copies the allowed
        // characters into them.
        if (c.restricted) AllowedChars = CharSet::Of("0123456789");
        Make_Ring(3);
        // Text that the field accepts in either mode, so the one expected beep can come from the
        // tested character alone.
        const std::string before = c.restricted ? "12" : "ab";
        const std::string after = c.restricted ? "3" : "d";
        Script_Bytes(before);
        Script_Bytes(c.utf8);
        Script_Bytes(after);
        Script_Keys({keys::F10});
        // Starts in the middle field, so that a wrong move in either direction would change the
        // current field.
        Edit_Form(2);
        EXPECT_EQ(vars[1].Str(), before + after) << c.name;  // typing went on in the same field
        EXPECT_EQ(Current(), 2) << c.name;
        EXPECT_EQ(Beeps(), 1) << c.name;
        EXPECT_EQ(Script_Steps_Left(), 0u) << c.name;  // nothing ended the form early
        EXPECT_EQ(vars[0].Str(), "") << c.name;        // nothing was cleared or erased
    }
}

TEST_F(FormEditingTest, TypedTextBesideRealKeys) {
    const std::string wide(30, '*');
    Make_Ring(3, {wide, wide, wide}, 1);
    // The two accented e, the u umlaut and the one half are refused, four beeps in all. The spaces
    // around them are kept, which leaves two in a row after Jos.
    Script_Bytes("Jos\xc3\xa9 \xc3\xbc 3\xc2\xbd caf\xc3\xa9");
    Script_Keys({keys::MouseDown});  // the real pointer movement still moves
    Script_Text("x");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(vars[0].Str(), "Jos  3 caf");
    EXPECT_EQ(vars[1].Str(), "x");
    EXPECT_EQ(Beeps(), 4);

    // A key hook that changes a typed character has it handled as the new code.
    Active_Settings().KeyHook = [](KeyCode& key, std::uint8_t&, std::uint8_t&) {
        // Changing the code makes it differ from the key that was read, so it no longer counts as
        // typed text of 128 or above and e is typed normally.
        if (key == 0x82) key = 'e';
    };
    Script_Bytes("caf\xc3\xa9");
    Script_Keys({keys::F10});
    Edit_Form(3);
    EXPECT_EQ(vars[2].Str(), "cafe");
}

TEST_F(FormEditingTest, PastedRefusedKeysDoNotWaitForTheirTones) {
    Make_Ring(1, {"#####"}, 1);
    Script_Bytes(std::string(300, 'x'));  // a paste: every key has arrived at once
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(Beeps(), 300);
    // The clock is the simulated one, so the limit measures how long the tones were held and not
    // how fast the test runs.
    EXPECT_LT(Virtual_Now(), 1000);  // each held for its 150 ms, they would take 45 s
    ASSERT_GE(Tones().size(), 2u);
    // The last two events are the start and the end of the final tone.
    const auto last = Tones().size() - 1;
    EXPECT_EQ(Tones()[last].AtMs - Tones()[last - 1].AtMs, 150);  // nothing after it: the full tone

    // Keys typed one by one each get the full tone.
    SetUp();
    Make_Ring(1, {"#####"}, 1);
    Script_Text("xy");
    Script_Keys({keys::F10});
    Edit_Form(1);
    // Two refused keys, each with a start and an end event.
    ASSERT_EQ(Tones().size(), 4u);
    EXPECT_EQ(Tones()[1].AtMs - Tones()[0].AtMs, 150);
    EXPECT_EQ(Tones()[3].AtMs - Tones()[2].AtMs, 150);
}

TEST_F(FormEditingTest, OtherKeysBeep) {
    Make_Ring(1);
    // None of the first three codes has a case of its own or lies between 32 and 126, so each
    // reaches the beep in the default branch.
    Script_Keys({keys::F1, keys::PgUp, 1, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(Beeps(), 3);
}

TEST_F(FormEditingTest, EditFormBeforeAnyTable) {
    // The check for a table comes first in Edit_Form, so the call stops with the message before
    // any key is needed.
    EXPECT_EQ(Stop_Of([] { Edit_Form(1); }).Message, "Error 14 : call Create_Tables or Create_Fields first");
}

// A paste stays in the field with the cursor: Tab and Enter in it move to no
// other field, the key hook never sees it, the field taking what fits.
TEST_F(FormEditingTest, APasteStaysInItsField) {
    static int hooked;
    // Both modes are needed, because the paste stops in different ways: a full text in insert
    // mode, the last position already written in overwrite mode.
    for (const bool insert : {true, false}) {
        SetUp();
        hooked = 0;
        Make_Ring(3);
        Active_Settings().InsertMode = insert;
        Active_Settings().KeyHook = [](KeyCode&, std::uint8_t&, std::uint8_t&) { ++hooked; };
        // The bytes are enclosed in the terminal's bracketed-paste markers. Tab and Enter arrive
        // as spaces, so a, b, space, c, space fill the five positions and the rest is dropped in
        // silence. The full field does not move on either.
        Script_Bytes("\x1b[200~ab\tc\rdefghijklmnopqrstuvwxyz" + std::string(2000, 'x') + "\x1b[201~");
        Script_Keys({keys::F10});
        Edit_Form(1);
        EXPECT_EQ(vars[0].Str(), "ab c ") << insert;
        EXPECT_EQ(vars[1].Str(), "") << insert;
        EXPECT_EQ(Current(), 1) << insert;
        EXPECT_EQ(hooked, 1) << insert;  // F10 only
        EXPECT_EQ(Beeps(), 0) << insert;
    }
}

// A click on a field puts the cursor on the character clicked, or after the
// text when clicked past it.
TEST_F(FormEditingTest, AClickPutsTheCursorOnTheCharacterClicked) {
    const struct {
        int column;
        int row;
        std::string first, second;
    } cases[] = {
        {11, 4, "", "aXbcd"},  // on the b
        {10, 4, "", "Xabcd"},  // on the a
        {14, 4, "", "abcdX"},  // past the text
        {12, 2, "X", "abcd"},  // an empty field: at its start
    };
    for (const auto& c : cases) {
        SetUp();
        // After SetUp, which empties the variables, and before Make_Ring, which reads them when it
        // binds the fields.
        vars[1] = "abcd";
        Make_Ring(2);
        Active_Settings().InsertMode = true;
        Active_Settings().KeyHook = Click_Goes_To_Field;
        const std::string at = std::to_string(c.column) + ";" + std::to_string(c.row);
        // A terminal mouse report gives the column before the row; M marks the press of the button
        // and m its release.
        Script_Bytes("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
        Script_Text("X");
        Script_Keys({keys::F10});
        // Starts in field 1, so a click on row 4 also has to move to field 2. On row 2 the field
        // is already current and only the cursor is set: column 12 lies past the empty text, so X
        // goes to the start.
        Edit_Form(1);
        EXPECT_EQ(vars[0].Str(), c.first) << at;
        EXPECT_EQ(vars[1].Str(), c.second) << at;
    }
}

}  // namespace
