/*
 * Tests the form tables through their public calls, mostly by provoking a stop and comparing its
 * message. Stop_Of runs a call that must end in Form_Error and hands back the exit code and text
 * as a ScriptStopped, so one test can go on after several stops. The cases rely on starting
 * without tables, and many then build tables and fields step by step, because the error reported
 * depends on how far that has gone.
 */
#include "textui/forms/form_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "textui/forms/field_display.h"
#include "textui/forms/form_test_support.h"
#include "textui/screen/console.h"
#include "textui/screen/screen_writing.h"
#include "textui/testing/hook_checks.h"

using namespace matchkey;
using namespace textui;

namespace {

using FormTablesTest = FormTest;

// The expected texts are exact, down to the doubled "before" in error 3 and the missing space
// before the colon in error 1. Codes 0 and 15 lie just outside the known range and reach the
// default text.
TEST_F(FormTablesTest, EveryErrorText) {
    const struct {
        int code;
        Real value;
        const char* text;
    } cases[] = {
        {1, 0, "Error 1: Invalid value of 0 in Create_Fields with a MaxInputFields of 40"},
        {1, 41, "Error 1: Invalid value of 41 in Create_Fields with a MaxInputFields of 40"},
        {3, 0, "Error 3 : Field operation not allowed before before Create_Fields"},
        {4, 7, "Error 4 : Field ID: 7 out of range"},
        {5, 9, "Error 5 : cannot change fields, invalid target field ID: 9"},
        {6, 3, "Error 6 : Invalid X or Y value defined in Add_Field ID: 3"},
        {7, 0, "Error 7 : Cannot Add_message before calling Add_Field"},
        {8, 2, "Error 8 : Cannot Add_Message, invalid Field ID: 2"},
        {9, 2, "Error 9 : Invalid X or Y coordinate defined in Add_Message ID: 2"},
        {10, 0, "Error 10 : Cannot Dispose_fields, no fields exist"},
        {11, 0, "Error 11 : Cannot Create_Fields - fields already created, reset with Dispose_fields"},
        {12, 0, "Error 12 : Use Create_Tables before Activate_Table"},
        {13, 0, "Error 13 : Cannot Activate_Table - Table outside range"},
        {14, 0, "Error 14 : call Create_Tables or Create_Fields first"},
        {15, 0, "Aborting"},
        {0, 0, "Aborting"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Form_Error_Text(c.value, static_cast<std::uint8_t>(c.code)).Str(), c.text) << c.code;
    }
    // Error 2 is checked apart from the table because its Available figure depends on the heap at
    // that moment. Only the fixed start and the last 14 characters, ". Required 450", are
    // compared.
    const std::string two = Form_Error_Text(450, 2).Str();
    EXPECT_EQ(two.rfind("Error 2 : Insufficient Memory on Heap. Available ", 0), 0u);
    EXPECT_EQ(two.substr(two.size() - 14), ". Required 450");
}

TEST_F(FormTablesTest, FormErrorShowsRowTwelveWaitsAndStopsWithTen) {
    // Fills the row first, so any cell the message failed to cover would show as '#'.
    Write_At(1, 12, 7, 0, Text(std::string(80, '#')));
    // This message has 83 characters, three more than a row holds, so the stop's text and the
    // screen's text must differ in length.
    const ScriptStopped stop = Stop_Of([] { Form_Error(0, ErrorFieldsExist); });
    EXPECT_EQ(stop.Code, 10);
    EXPECT_EQ(stop.Message, "Error 11 : Cannot Create_Fields - fields already created, reset with Dispose_fields");
    // Only the first 80 characters, black on light grey, over what was there.
    EXPECT_EQ(Screen_Text(12), stop.Message.substr(0, 80));
    // The high digit is the background, 7, and the low digit the foreground, 0.
    EXPECT_EQ(Screen_Attr(1, 12), 0x70);
    // The key was tested for, not read: it still waits.
    ASSERT_TRUE(Key_Pressed());
    EXPECT_EQ(Read_Key(), 'k');
}

TEST_F(FormTablesTest, CreateFieldsLimits) {
    // 0 and 41 are the nearest counts outside the range, and 40 the largest inside it. The refused
    // calls have already created table 1, which the last call then uses.
    EXPECT_EQ(Stop_Of([] { Create_Fields(0); }).Message,
              "Error 1: Invalid value of 0 in Create_Fields with a MaxInputFields of 40");
    EXPECT_EQ(Stop_Of([] { Create_Fields(41); }).Message,
              "Error 1: Invalid value of 41 in Create_Fields with a MaxInputFields of 40");
    Create_Fields(40);
    EXPECT_EQ(Active_Settings().FieldCount, 40);
    EXPECT_TRUE(Active_Settings().FieldsCreated);
}

TEST_F(FormTablesTest, CreateFieldsMakesTableOneWithDefaults) {
    Create_Fields(3);
    EXPECT_TRUE(TablesCreated);
    EXPECT_EQ(ActiveTable, 1);
    const FormSettings& s = Active_Settings();
    EXPECT_EQ(s.ActiveFore, 15);
    EXPECT_EQ(s.ActiveBack, 1);
    EXPECT_EQ(s.InactiveFore, 1);
    EXPECT_EQ(s.InactiveBack, 7);
    EXPECT_EQ(s.MessageFore, 14);
    EXPECT_EQ(s.MessageBack, 4);
    EXPECT_EQ(s.CurrentField, 1);
    EXPECT_TRUE(s.EscapeEnds);
    EXPECT_FALSE(s.Displayed);
    EXPECT_TRUE(s.BeepOn);
    EXPECT_EQ(s.FillChar, '\xFA');
    EXPECT_EQ(s.MessageRow, 24);
    EXPECT_TRUE(s.InsertMode);
    // The number behind keys::F10, written out so that a changed key constant is noticed.
    EXPECT_EQ(s.FinishKey, 196);
    EXPECT_TRUE(Holds_Procedure(s.InsertHook, &Cursor_Shape_Hook));
    EXPECT_TRUE(Holds_Procedure(s.KeyHook, &No_Key_Hook));
    EXPECT_TRUE(Holds_Procedure(s.LeaveHook, &No_Move_Hook));
    EXPECT_TRUE(Holds_Procedure(s.EnterHook, &No_Move_Hook));
    const FieldRecord& f = Field(2);
    // One past the last column, the mark for a field without a message; 0 would mean a centred
    // one.
    EXPECT_EQ(f.MessageX, 81);
    EXPECT_EQ(f.Kind, KindNone);
    EXPECT_EQ(f.Next, 2);  // links never stored lead back to the field itself
    EXPECT_EQ(f.Up, 2);
}

TEST_F(FormTablesTest, SetFieldFlags) {
    EXPECT_EQ(Stop_Of([] { Set_Field_Flags(FlagEmptyAccepted | FlagAutoAdvance); }).Message,
              "Error 14 : call Create_Tables or Create_Fields first");
    Create_Tables(1);
    // 31 sets all five bits and 0xFFE0 all the others, which must have no effect. 0x0104 is bit 8,
    // ignored, plus bit 2, RightJustify. The row with 0 follows 17, so it also shows that options
    // are cleared again.
    const struct {
        int flags;
        bool empty, blank, right, clear, advance;
    } cases[] = {
        {17, true, false, false, false, true},      {0, false, false, false, false, false},
        {31, true, true, true, true, true},         {0xFFE0, false, false, false, false, false},
        {0x0104, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        Set_Field_Flags(static_cast<std::uint16_t>(c.flags));
        EXPECT_EQ(FieldOptions.EmptyAccepted, c.empty) << c.flags;
        EXPECT_EQ(FieldOptions.BlankWhenZero, c.blank) << c.flags;
        EXPECT_EQ(FieldOptions.RightJustify, c.right) << c.flags;
        EXPECT_EQ(FieldOptions.ClearOnFirstKey, c.clear) << c.flags;
        EXPECT_EQ(FieldOptions.AutoAdvance, c.advance) << c.flags;
    }
}

TEST_F(FormTablesTest, AddFieldChecks) {
    Create_Tables(1);
    // A table exists here but has no fields, hence error 3 and not 14.
    EXPECT_EQ(Stop_Of([] { Add_Field(1, 0, 0, 0, 0, 1, 1); }).Message,
              "Error 3 : Field operation not allowed before before Create_Fields");
    Create_Fields(5);
    EXPECT_EQ(Stop_Of([] { Add_Field(0, 0, 0, 0, 0, 1, 1); }).Message, "Error 4 : Field ID: 0 out of range");
    EXPECT_EQ(Stop_Of([] { Add_Field(6, 0, 0, 0, 0, 1, 1); }).Message, "Error 4 : Field ID: 6 out of range");
    EXPECT_EQ(Stop_Of([] { Add_Field(3, 0, 0, 0, 0, 81, 5); }).Message,
              "Error 6 : Invalid X or Y value defined in Add_Field ID: 3");
    EXPECT_EQ(Stop_Of([] { Add_Field(3, 0, 0, 0, 0, 5, 26); }).Code, 10);
    // The bottom right corner is the last place accepted; column 81 and row 26 were refused above.
    Add_Field(3, 0, 0, 0, 0, 80, 25);
    EXPECT_EQ(Field(3).X, 80);
    EXPECT_EQ(Field(3).Y, 25);

    // Gives all four links a known value, so the next call shows which ones it replaces. Prev = 5
    // equals the field count and is still taken.
    Add_Field(1, 4, 4, 4, 4, 1, 1);
    Add_Field(1, 9, 2, 5, 2, 20, 5);  // Up 9 is beyond the table: the old link stays
    EXPECT_EQ(Field(1).Up, 4);
    EXPECT_EQ(Field(1).Down, 2);
    EXPECT_EQ(Field(1).Prev, 5);
    EXPECT_EQ(Field(1).Next, 2);
}

TEST_F(FormTablesTest, CheckFieldIdBeforeAnyTable) {
    EXPECT_EQ(Stop_Of([] { Check_Field_ID(1); }).Message, "Error 14 : call Create_Tables or Create_Fields first");
    // The display call must report the missing tables too, not build one by asking for the active
    // settings.
    EXPECT_EQ(Stop_Of([] { Display_All_Fields(); }).Message, "Error 14 : call Create_Tables or Create_Fields first");
}

TEST_F(FormTablesTest, ErrorTwoWhenTheHeapIsLow) {
    RecentBlocks.Release();
    // Leaves room for the table, three records and 10 bytes. Records 0, 1 and 2 fit, the spare one
    // included; record 3 finds just the 10 bytes the message reports.
    HeapCapacity = HeapInUse + sizeof(FormTable) + 3 * sizeof(FieldRecord) + 10;
    const ScriptStopped stop = Stop_Of([] { Create_Fields(5); });  // the fourth record fails
    EXPECT_EQ(stop.Code, 10);
    EXPECT_EQ(stop.Message,
              "Error 2 : Insufficient Memory on Heap. Available 10. Required " + std::to_string(sizeof(FieldRecord)));
}

TEST_F(FormTablesTest, TablesAndMessages) {
    EXPECT_EQ(Stop_Of([] { Activate_Table(1); }).Message, "Error 12 : Use Create_Tables before Activate_Table");
    EXPECT_EQ(Stop_Of([] { Dispose_fields(); }).Message, "Error 10 : Cannot Dispose_fields, no fields exist");
    Create_Tables(3);
    EXPECT_EQ(Stop_Of([] { Activate_Table(4); }).Message, "Error 13 : Cannot Activate_Table - Table outside range");
    // Table 1 is active but has no fields, so the missing fields are reported before the ID is
    // looked at.
    EXPECT_EQ(Stop_Of([] { Add_Message(1, 1, 1, Text("x")); }).Message,
              "Error 7 : Cannot Add_message before calling Add_Field");
    // Fields belong to the active table, so the two created next are table 2's, and ID 3 is out of
    // range there.
    Activate_Table(2);
    Create_Fields(2);
    EXPECT_EQ(ActiveTable, 2);
    EXPECT_EQ(Stop_Of([] { Add_Message(3, 1, 1, Text("x")); }).Message,
              "Error 8 : Cannot Add_Message, invalid Field ID: 3");
    // 75 plus 8 characters is 83, beyond the limit of 80.
    EXPECT_EQ(Stop_Of([] { Add_Message(2, 75, 1, Text("too long")); }).Message,
              "Error 9 : Invalid X or Y coordinate defined in Add_Message ID: 2");
    Add_Message(2, 0, 23, Text("Type the name"));
    EXPECT_EQ(Field(2).Message.Str(), "Type the name");
    EXPECT_EQ(Field(2).MessageX, 0);
    Dispose_fields();
    EXPECT_FALSE(Active_Settings().FieldsCreated);
    // Fields can be created again after Dispose_fields, and the new count replaces the old.
    Create_Fields(1);
    EXPECT_EQ(Active_Settings().FieldCount, 1);
}

TEST_F(FormTablesTest, RecreatingFieldsGivesTheOldRecordsBack) {
    Create_Fields(10);
    const std::size_t free_after_first = Largest_Free_Block();
    Create_Fields(10);
    // Had the first call's eleven records stayed on the heap, the second set would leave a smaller
    // free block.
    EXPECT_EQ(Largest_Free_Block(), free_after_first);
}

TEST_F(FormTablesTest, FormBeepFollowsBeepOn) {
    Create_Fields(1);
    Form_Beep();
    // One beep logs two entries, the second 150 ms after the first, so the count staying at 2
    // below proves that the second call was silent.
    ASSERT_EQ(Tones().size(), 2u);
    EXPECT_EQ(Tones()[0].Hz, 750u);
    EXPECT_EQ(Tones()[1].AtMs - Tones()[0].AtMs, 150);
    Active_Settings().BeepOn = false;
    Form_Beep();
    EXPECT_EQ(Tones().size(), 2u);
}

}  // namespace
