/*
 * Keeps the forms' tables and field records on the matchkey heap and guards the calls that build
 * them. Create_Tables or Create_Fields comes first; Add_Field and Add_Message then fill records of
 * the table ActiveTable picks, reached through Active_Table. Records are built in place in heap
 * blocks and owned by the global pointer array, so each is destroyed by hand before its block goes
 * back. A call that breaks the order or a range ends in Form_Error, which does not return, so the
 * code after a check relies on it having passed.
 */
#include "textui/forms/form_tables.h"

#include <new>
#include <string>

#include "common/program_services.h"
#include "textui/screen/console.h"
#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"

namespace textui {

std::uint8_t ActiveTable = 1;
bool TablesCreated = false;
std::uint8_t TableCount = 0;
// Owns its tables; null means no table has that number. Numbers start at 1, so Create_Tables
// leaves entry 0 alone.
FormTable* Tables[MaxTables + 1] = {};
FieldOptionSet FieldOptions;
CharSet AllowedChars = No_Restriction();
CharSet ExcludedChars = No_Restriction();
KeyCode LastKey = 0;
bool FirstKeyPending = false;

CharSet No_Restriction() { return CharSet{0}; }
// Whole sets are compared, so character 0 together with other characters counts as a restriction.
bool Is_No_Restriction(const CharSet& set) { return set == No_Restriction(); }

void No_Move_Hook(std::uint8_t&, std::uint8_t&) {}
void No_Key_Hook(KeyCode&, std::uint8_t&, std::uint8_t&) {}
void Cursor_Shape_Hook(bool insert) { insert ? Cursor_Normal() : Cursor_Block(); }

void Give_Back_Tables();

void Init_Form_Engine() {
    Give_Back_Tables();  // a new start (tests start the engine many times)
    ActiveTable = 1;
    TablesCreated = false;
    TableCount = 0;
}

void Set_Table_Defaults(FormSettings& s) {
    // Replaces the whole struct, hooks included. It also clears FieldsCreated without touching the
    // records, so it belongs on a table that has no fields yet; the count of 40 means nothing
    // until Create_Fields stores the real one.
    s = FormSettings{.ActiveFore = 15,
                     .ActiveBack = 1,
                     .InactiveFore = 1,
                     .InactiveBack = 7,
                     .MessageFore = 14,
                     .MessageBack = 4,
                     .FieldCount = 40,
                     .CurrentField = 1,
                     .EscapeEnds = true,
                     .FieldsCreated = false,
                     .Displayed = false,
                     .BeepOn = true,
                     .FillChar = '\xFA',
                     .MessageRow = 24,
                     .InsertMode = true,
                     .LeaveHook = No_Move_Hook,
                     .EnterHook = No_Move_Hook,
                     .KeyHook = No_Key_Hook,
                     .InsertHook = Cursor_Shape_Hook,
                     .FinishKey = keys::F10};
}

namespace {

// Stops with error 2 when the heap cannot provide a record of size bytes.
void Check_Memory(std::size_t size) {
    // A record needs one unbroken block, so the largest free block counts, not the total; an exact
    // fit passes.
    if (size > matchkey::Largest_Free_Block()) Form_Error(static_cast<Real>(size), ErrorHeapFull);
}

std::string Value_Text(Real value) { return Real_To_Text(value, 0).Str(); }

// Skips null entries and nulls what it gives back, so it may run on a table with no fields, with
// some, or twice in a row.
void Give_Back_Fields(FormTable& table) {
    for (FieldRecord*& record : table.Fields) {
        if (record == nullptr) continue;
        record->~FieldRecord();
        matchkey::Give_Back_Block(record, sizeof(FieldRecord));
        record = nullptr;
    }
}

}  // namespace

void Give_Back_Tables() {
    // Walks the whole array instead of stopping at TableCount, because Active_Table can add a
    // table without raising that count.
    for (FormTable*& table : Tables) {
        if (table == nullptr) continue;
        // The fields go first: their pointers live inside the table's own block.
        Give_Back_Fields(*table);
        table->~FormTable();
        matchkey::Give_Back_Block(table, sizeof(FormTable));
        table = nullptr;
    }
}

void Create_Tables(std::uint8_t count) {
    // A count outside 1..MaxTables builds nothing and leaves TableCount as it was, but
    // TablesCreated is still set below; Active_Table then supplies the missing table at its first
    // use.
    if (count >= 1 && count <= MaxTables) {
        for (int i = 1; i <= count; ++i) {
            // Checked while the old table is still held, so a replacement needs room beside it,
            // and a failed check leaves the old one whole.
            Check_Memory(sizeof(FormTable));
            if (Tables[i] != nullptr) {  // tables of an earlier call are given back first
                Give_Back_Fields(*Tables[i]);
                Tables[i]->~FormTable();  // its hooks may own what they captured
                matchkey::Give_Back_Block(Tables[i], sizeof(FormTable));
            }
            // The braces zero the record, which makes its field pointers null as Give_Back_Fields
            // expects.
            Tables[i] = new (matchkey::Take_Block(sizeof(FormTable))) FormTable{};
            Set_Table_Defaults(Tables[i]->Settings);
        }
        TableCount = count;
    }
    TablesCreated = true;
}

FormTable& Active_Table() {
    // Operations run only once tables exist; a table number without a table
    // (Create_Tables refused its count) gets one rather than a null reference.
    if (Tables[ActiveTable] == nullptr) {
        Check_Memory(sizeof(FormTable));
        Tables[ActiveTable] = new (matchkey::Take_Block(sizeof(FormTable))) FormTable{};
        Set_Table_Defaults(Tables[ActiveTable]->Settings);
    }
    return *Tables[ActiveTable];
}

FormSettings& Active_Settings() { return Active_Table().Settings; }

// Does not check the ID: an entry beyond the created fields is null, so callers run Check_Field_ID
// or their own test first. The reference dies when the fields are given back.
FieldRecord& Field(std::uint8_t id) { return *Active_Table().Fields[id]; }
FieldRecord& Current_Field() { return Field(Active_Settings().CurrentField); }

void Create_Fields(std::uint8_t count) {
    if (!TablesCreated) Create_Tables(1);
    FormTable& table = Active_Table();
    // Comes before the old fields are given back, so a refused count does not cost the table its
    // fields.
    if (count < 1 || count > MaxInputFields) Form_Error(count, ErrorFieldCount);
    Give_Back_Fields(table);
    // Starts at the spare record 0, so a count of 5 takes six records.
    for (int i = 0; i <= count; ++i) {
        Check_Memory(sizeof(FieldRecord));
        FieldRecord* record = new (matchkey::Take_Block(sizeof(FieldRecord))) FieldRecord{};
        // Links start at the field itself: following one never stored re-enters
        // the same field instead of ending the form or leaving the table.
        record->Up = record->Down = record->Prev = record->Next = static_cast<std::uint8_t>(i);
        record->X = record->Y = 1;
        record->MessageX = 81;
        record->MessageY = 0;
        record->Kind = KindNone;
        record->Allowed = No_Restriction();
        record->Excluded = No_Restriction();
        table.Fields[i] = record;
    }
    table.Settings.FieldCount = count;
    table.Settings.FieldsCreated = true;
}

void Set_Field_Flags(std::uint16_t flags) {
    if (!TablesCreated) Form_Error(0, ErrorNotCreated);
    // Each option is overwritten, so a bit left out switches its option off: 17 is bits 0 and 4
    // and leaves just EmptyAccepted and AutoAdvance on.
    FieldOptions.EmptyAccepted = (flags & FlagEmptyAccepted) != 0;
    FieldOptions.BlankWhenZero = (flags & FlagBlankWhenZero) != 0;
    FieldOptions.RightJustify = (flags & FlagRightJustify) != 0;
    FieldOptions.ClearOnFirstKey = (flags & FlagClearOnFirstKey) != 0;
    FieldOptions.AutoAdvance = (flags & FlagAutoAdvance) != 0;
}

void Check_Field_ID(std::uint8_t id) {
    // Must precede Active_Settings, which would otherwise build a table instead of reporting the
    // missing one.
    if (!TablesCreated) Form_Error(0, ErrorNotCreated);
    const FormSettings& s = Active_Settings();
    if (!s.FieldsCreated) Form_Error(0, ErrorNoFieldsYet);
    if (id == 0 || id > s.FieldCount) Form_Error(id, ErrorFieldIdRange);
}

void Add_Field(std::uint8_t id, std::uint8_t up, std::uint8_t down, std::uint8_t prev, std::uint8_t next,
               std::uint8_t x, std::uint8_t y) {
    Check_Field_ID(id);
    if (x == 0 || x > 80 || y == 0 || y > ScreenRows) Form_Error(id, ErrorAddFieldPlace);
    FieldRecord& f = Field(id);
    const std::uint8_t count = Active_Settings().FieldCount;
    // A link above the count keeps its earlier value. With 5 fields, up = 9 changes nothing, while
    // 0 is within the test and is stored.
    if (up <= count) f.Up = up;
    if (down <= count) f.Down = down;
    if (prev <= count) f.Prev = prev;
    if (next <= count) f.Next = next;
    f.X = x;
    f.Y = y;
}

Text Form_Error_Text(Real value, std::uint8_t code) {
    const std::string v = Value_Text(value);
    switch (code) {
        case 1:
            return Text("Error 1: Invalid value of " + v + " in Create_Fields with a MaxInputFields of " +
                        std::to_string(MaxInputFields));
        case 2:
            return Text("Error 2 : Insufficient Memory on Heap. Available " +
                        std::to_string(matchkey::Largest_Free_Block()) + ". Required " + v);
        case 3: return Text("Error 3 : Field operation not allowed before before Create_Fields");
        case 4: return Text("Error 4 : Field ID: " + v + " out of range");
        case 5: return Text("Error 5 : cannot change fields, invalid target field ID: " + v);
        case 6: return Text("Error 6 : Invalid X or Y value defined in Add_Field ID: " + v);
        case 7: return Text("Error 7 : Cannot Add_message before calling Add_Field");
        case 8: return Text("Error 8 : Cannot Add_Message, invalid Field ID: " + v);
        case 9: return Text("Error 9 : Invalid X or Y coordinate defined in Add_Message ID: " + v);
        case 10: return Text("Error 10 : Cannot Dispose_fields, no fields exist");
        case 11: return Text("Error 11 : Cannot Create_Fields - fields already created, reset with Dispose_fields");
        case 12: return Text("Error 12 : Use Create_Tables before Activate_Table");
        case 13: return Text("Error 13 : Cannot Activate_Table - Table outside range");
        case 14: return Text("Error 14 : call Create_Tables or Create_Fields first");
        default: return Text("Aborting");
    }
}

void Form_Error(Real value, std::uint8_t code) {
    // Built before anything is drawn; for code 2 the free heap is measured at this moment.
    const Text message = Form_Error_Text(value, code);
    Write_At(1, 12, 0, 7, message);
    while (!Key_Pressed()) {
    }
    matchkey::Stop_Program(FormErrorExitCode, message.View());
}

void Form_Beep() {
    // Without tables there is no BeepOn to ask, so the tone sounds; testing TablesCreated first
    // also keeps a mere beep from creating a table.
    if (TablesCreated && !Active_Settings().BeepOn) return;
    Refused_Key_Tone(750, 150);
}

void Activate_Table(std::uint8_t table) {
    if (!TablesCreated) Form_Error(0, ErrorNoTablesYet);
    if (table < 1 || table > TableCount) Form_Error(table, ErrorTableRange);
    ActiveTable = table;
}

void Dispose_fields() {
    if (!TablesCreated || !Active_Settings().FieldsCreated) Form_Error(0, ErrorNothingToDispose);
    FormTable& table = Active_Table();
    Give_Back_Fields(table);
    table.Settings.FieldsCreated = false;
    table.Settings.FieldCount = 0;
    table.Settings.Displayed = false;  // new fields must be displayed anew
    table.Settings.CurrentField = 1;
}

void Add_Message(std::uint8_t id, std::uint8_t x, std::uint8_t y, const Text& text) {
    if (!TablesCreated || !Active_Settings().FieldsCreated) Form_Error(id, ErrorMessageBeforeField);
    if (id == 0 || id > Active_Settings().FieldCount) Form_Error(id, ErrorMessageFieldId);
    // With x = 75 five characters fit: they fill columns 75 to 79 and leave 80 for the cell after
    // them. Six make 81 and are refused. A centred message (x = 0) is held to 79 for the same
    // reason.
    const std::size_t length = text.Length;
    // The message and the cell after it are saved and restored on its row.
    if (length > 79 || y == 0 || y > ScreenRows || x > 80 || (x != 0 && x + length > 80))
        Form_Error(id, ErrorMessagePlace);
    FieldRecord& f = Field(id);
    f.Message = text;
    f.MessageX = x;
    f.MessageY = y;
}

}  // namespace textui
