/*
 * Runs an editing session: each key goes through the key hook and then becomes an edit of the
 * current field, a move to another field or the end of the form. A move validates and stores the
 * field being left, calls the leave hook and then enters the target; a rejected field stops it at
 * the first step. Done ends the loop and can be set by hook actions as well as by keys, so the
 * moves check it before going on. Hooks may also put CurrentField outside the table, hence the
 * range checks before a field is drawn. Pasted characters bypass the hooks and the moves.
 */
#include "textui/forms/form_editing.h"

#include <algorithm>

#include "textui/forms/field_display.h"
#include "textui/forms/field_editing.h"
#include "textui/forms/form_tables.h"
#include "textui/forms/typed_fields.h"
#include "textui/input/key_reading.h"
#include "textui/input/prompt_key.h"
#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"
#include "textui/text/conversions.h"

namespace textui {

// Home, End and the mouse codes are not in this set, so a restricted field refuses them unless its
// Allowed set contains them.
const CharSet PassKeys{keys::Backspace, keys::Tab,  keys::Enter, keys::Esc,      keys::ShiftTab,
                       keys::AltE,      keys::AltD, keys::Up,    keys::Left,     keys::Right,
                       keys::Down,      keys::Ins,  keys::Del,   keys::CtrlLeft, keys::CtrlRight};

namespace {

bool Done = false;
std::uint8_t MessageSave[80 * 2];
// A paste has reached the current field's last position: the rest of it is
// dropped, instead of overwriting that position again and again.
bool PasteFilled = false;

// A column above 80 marks a field without a message; column 0 is a message still to be centred by
// Show_Field_Message.
bool Has_Message(const FieldRecord& f) { return f.MessageX <= 80; }

void Put_Cursor_In_Current() {
    const FieldRecord& f = Current_Field();
    Place_Cursor(f.CursorCol, f.Y);
}

// Enters field f, calling EnterHook until it leaves the ID alone; false when
// a hook action ended the form.
bool Enter_Field(std::uint8_t f) {
    FormSettings& s = Active_Settings();
    // The hook changes f through its reference while CurrentField keeps the ID it was called with,
    // so a difference means another field was asked for. A hook that adds 1 to IDs below 4 is
    // called with 1, 2, 3 and 4, and the loop stops there. The final ID may lie outside the table;
    // the callers check it.
    do {
        s.CurrentField = f;
        std::uint8_t action = NoAction;
        if (s.EnterHook) s.EnterHook(f, action);
        Apply_Hook_Action(action);
        if (Done) return false;
    } while (f != s.CurrentField);
    return true;
}

bool In_Table(std::uint8_t id) { return id >= 1 && id <= Active_Settings().FieldCount; }

void Show_Current() {
    const std::uint8_t id = Active_Settings().CurrentField;
    Draw_Active_Field(id);
    if (Has_Message(Field(id))) Show_Field_Message(id);
    Put_Cursor_In_Current();
}

// A character of a paste into the current field, as if typed: it never moves
// on, and what does not fit is dropped.
void Paste_Into_Field(KeyCode key) {
    const FieldRecord& field = Current_Field();
    if (PasteFilled || (Active_Settings().InsertMode && field.Text.Length >= field.Capacity)) return;
    // Read before Type_Char moves the cursor: the character for the last position must still be
    // typed, and the ones after it dropped. With five positions the fifth character sets
    // PasteFilled and the sixth is ignored.
    const bool at_last = field.CursorIndex >= field.Capacity;
    Type_Char(key);  // refused with a beep where the picture does not take it
    PasteFilled = at_last;
    // Without this the first key typed after the paste would still count as the first key in the
    // field.
    FirstKeyPending = false;
    Draw_Active_Field(Active_Settings().CurrentField);
    Put_Cursor_In_Current();
}

}  // namespace

void Apply_Hook_Action(std::uint8_t action) {
    switch (action) {
        case RefillField: {
            const std::uint8_t id = Active_Settings().CurrentField;
            Field(id).Text = Format_Field_Value(id);
            Cursor_To_End(id);
            Draw_Inactive_Field(id);
            break;
        }
        case RedisplayForm: Display_All_Fields(); break;
        case EndForm:
            // The fields are read back from their variables before the form ends, so text typed in
            // the current field but not stored disappears from the screen too.
            Display_All_Fields();
            Done = true;
            break;
        default: break;
    }
}

void Edit_Form(std::uint8_t start) {
    if (!TablesCreated) Form_Error(0, ErrorNotCreated);
    FormSettings& s = Active_Settings();
    // A form already on screen is not read again, so a second session goes on with texts that the
    // last one left unstored.
    if (!s.Displayed) Display_All_Fields();
    if (!In_Table(start)) start = 1;
    Done = false;
    if (!Enter_Field(start)) return;
    if (!In_Table(s.CurrentField)) return;  // a hook left the table: nothing to edit
    Show_Current();
    FirstKeyPending = true;
    if (s.InsertHook) s.InsertHook(s.InsertMode);
    while (!Done) Handle_Form_Key();
}

void Handle_Form_Key() {
    FormSettings& s = Active_Settings();
    const std::uint8_t before = s.CurrentField;
    KeyCode key = Get_Text_Key();
    if (Last_Key_Pasted) {
        Paste_Into_Field(key);
        return;
    }
    PasteFilled = false;
    const KeyCode read = key;
    const bool typed = Last_Key_Typed;
    std::uint8_t f = s.CurrentField;
    std::uint8_t action = NoAction;
    if (s.KeyHook) s.KeyHook(key, f, action);
    // The action comes before the move, so a refill applies to the field the key was read in.
    // After a move the same key is handled in the new field, unless the hook set it to 0.
    Apply_Hook_Action(action);
    if (f != s.CurrentField) Move_To_Field(f);
    // A character 128-255 typed as text (é, ü, ½) has the code of a mouse
    // action or an extended key, but it is text: it goes to the field, whose
    // picture refuses it, and never moves, erases or ends anything.
    const bool typed_text = typed && key == read && key >= 128;

    if (key == s.FinishKey && !typed_text) {
        Finish_Form();
    } else if (!Is_No_Restriction(Current_Field().Allowed) && !Current_Field().Allowed.Contains(key) &&
               (typed_text || !PassKeys.Contains(key))) {
        if (key != 0) Form_Beep();
        // Returning here leaves FirstKeyPending and LastKey as they were, so a refused key does
        // not use up the first key.
        return;
    }
    if (typed_text && !Done) {
        Type_Char(key);
    } else if (key != 0 && !Done) {
        FieldRecord& field = Current_Field();
        switch (key) {
            case keys::Esc:
            case keys::MouseRightButton:
                if (s.EscapeEnds) {
                    Done = true;
                } else {
                    Form_Beep();
                }
                break;
            case keys::Tab:
            case keys::Enter:
            case keys::MouseRight:
            case keys::MouseLeftButton:
            case keys::CtrlRight: Move_To_Field(field.Next); break;
            case keys::MouseLeft:
            case keys::ShiftTab:
            case keys::CtrlLeft: Move_To_Field(field.Prev); break;
            case keys::MouseUp:
            case keys::Up: Move_To_Field(field.Up); break;
            case keys::MouseDown:
            case keys::Down: Move_To_Field(field.Down); break;
            case keys::Backspace: Delete_Before_Cursor(); break;
            case keys::Del: Delete_At_Cursor(); break;
            case keys::Left: Cursor_Left(); break;
            case keys::Right: Cursor_Right(); break;
            case keys::Home: Cursor_Home(); break;
            case keys::End: Cursor_To_End(s.CurrentField); break;
            case keys::Ins:
                s.InsertMode = !s.InsertMode;
                if (s.InsertHook) s.InsertHook(s.InsertMode);
                break;
            case keys::AltD: Clear_Field(s.CurrentField); break;
            case keys::AltE: Erase_All_Entries(); break;
            default:
                if (key >= 32 && key <= 126) {
                    Type_Char(key);
                } else {
                    Form_Beep();
                }
        }
    }
    if (!In_Table(s.CurrentField)) return;  // an EnterHook took the cursor out of the table
    Draw_Active_Field(s.CurrentField);
    Put_Cursor_In_Current();
    const FieldRecord& field = Current_Field();
    // Moves on once the last position has been filled: after 12345 in five positions, index and
    // length are both 5. The key range keeps a cursor key that reaches the end from moving on, and
    // in overwrite mode a full field is simply edited in place.
    if (!FirstKeyPending && field.AutoAdvance && field.CursorIndex == field.Capacity &&
        field.Text.Length == field.Capacity && s.InsertMode && key >= 32 && key <= 126) {
        Move_To_Field(field.Next);
    }
    // Compared with the field at the start of this call, so a move by hook, key or auto-advance
    // makes the next key a first key again.
    FirstKeyPending = s.CurrentField != before;
    LastKey = key;
}

void Move_To_Field(std::uint8_t target) {
    FormSettings& s = Active_Settings();
    if (Validate_Field(s.CurrentField) != 0) return;
    // Stored before the leave hook runs, so the hook finds the new value in the variable, and a
    // redisplay it asks for does not bring back the old one.
    Store_Field_Value(s.CurrentField);
    Draw_Inactive_Field(s.CurrentField);
    // The next field's message is saved into the same buffer, so this one must be taken down
    // first.
    if (Has_Message(Current_Field())) Hide_Field_Message(s.CurrentField);
    std::uint8_t f = s.CurrentField;
    std::uint8_t action = NoAction;
    if (s.LeaveHook) s.LeaveHook(f, action);
    if (f != s.CurrentField) target = f;
    Apply_Hook_Action(action);
    if (Done) return;
    if (target == 0) {
        Done = true;
        return;
    }
    if (!In_Table(target)) return;  // never follow a link out of the table
    if (!Enter_Field(target)) return;
    if (!In_Table(s.CurrentField)) return;
    Show_Current();
}

void Finish_Form() {
    const std::uint8_t id = Active_Settings().CurrentField;
    if (Validate_Field(id) == 0) {
        Store_Field_Value(id);
        Done = true;
    }
}

int Validate_Field(std::uint8_t id) {
    const FieldRecord& f = Field(id);
    if (f.Text.Empty() && f.EmptyAccepted) return 0;
    if (f.Kind == KindString || f.Kind == KindNone) return 0;  // string fields take any text
    return Validate_Typed_Field(id);
}

void Erase_All_Entries() {
    Form_Beep();
    FormSettings& s = Active_Settings();
    KeyCode key = 0;
    Prompt_Key(1, s.MessageRow, s.MessageFore, s.MessageBack,
               Center_Text(Text("Erase all entries!  Are you sure? (Y/N)"), 80, ' '), key);
    if (key == 'Y' || key == 'y') {
        for (std::uint8_t id = 1; id <= s.FieldCount; ++id) Clear_Field(id);
        Display_All_Fields();
        // Set directly, without the leave and enter hooks; Handle_Form_Key then draws field 1 as
        // the active one.
        s.CurrentField = 1;
    }
}

void Click_Goes_To_Field(KeyCode& key, std::uint8_t& field_id, std::uint8_t&) {
    if (key != keys::MouseLeftButton || Last_Click.Row == 0) return;
    for (std::uint8_t id = 1; id <= Active_Settings().FieldCount; ++id) {
        const FieldRecord& f = Field(id);
        if (Last_Click.Row == f.Y && Last_Click.Column >= f.X && Last_Click.Column < f.X + f.Picture.Length) {
            // The target's cursor can be set before the move, because moving to a field does not
            // reset its cursor.
            Cursor_To_Column(id, Last_Click.Column);
            field_id = id;
            key = 0;  // the move is all: no key to handle in the field
            return;
        }
    }
}

void Show_Field_Message(std::uint8_t id) {
    FieldRecord& f = Field(id);
    // Centred: (80 - length) div 2, but never column 0 (a 79-character message).
    if (f.MessageX == 0) f.MessageX = static_cast<std::uint8_t>(std::max(1, (80 - f.Message.Length) / 2));
    Save_Rect(f.MessageX, f.MessageY, static_cast<std::uint8_t>(f.MessageX + f.Message.Length), f.MessageY,
              MessageSave);
    const FormSettings& s = Active_Settings();
    Write_At(f.MessageX, f.MessageY, s.MessageFore, s.MessageBack, f.Message);
}

void Hide_Field_Message(std::uint8_t id) {
    const FieldRecord& f = Field(id);
    Restore_Rect(f.MessageX, f.MessageY, static_cast<std::uint8_t>(f.MessageX + f.Message.Length), f.MessageY,
                 MessageSave);
}

}  // namespace textui
