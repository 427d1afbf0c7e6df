/*
 * Changes the current field's record for typing, deleting and cursor keys. Type_Char filters a key
 * and hands it to Insert_Char or Overwrite_Char, which edit the text and move the cursor.
 * CursorIndex is the place in the text and CursorCol the screen column; they must stay in step, so
 * moves go through Cursor_Right and Cursor_Left, which skip literals. The text is not redrawn
 * here, and only Clear_Field writes to the bound variable.
 */
#include "textui/forms/field_editing.h"

#include <string>

#include "textui/forms/field_display.h"
#include "textui/forms/form_tables.h"
#include "textui/screen/screen_rects.h"

namespace textui {

namespace {

// The picture character under the cursor; 0 where the cursor is off the picture.
char Picture_At_Cursor(const FieldRecord& f) {
    // With X 10, column 13 gives i = 4. Column X - 1 gives 0, so such a field accepts no key.
    const int i = f.CursorCol - f.X + 1;
    return (i >= 1 && i <= f.Picture.Length) ? f.Picture.Chars[i - 1] : '\0';
}

bool Accepted_By(char picture_char, KeyCode key) {
    switch (picture_char) {
        case '#': return (key >= '0' && key <= '9') || key == '-' || key == '.' || key == 'E' || key == 'e';
        case '@':
            return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || key == ' ' || key == ',' || key == '.' ||
                   key == ':' || key == ';';
        case '*':
        case '!': return key >= 32 && key <= 126;
        default: return false;  // a literal
    }
}

// Inserts c before position (from 1; beyond the end appends, 0 the front).
void Insert_At(FieldRecord& f, std::size_t position, char c) {
    std::string s(f.Text.View());
    const std::size_t at = position == 0 ? 0 : std::min(position - 1, s.size());
    s.insert(at, 1, c);
    f.Text = s;  // an 80-character text loses its last character
}

// Deletes the character at position (from 1); nothing at 0 or beyond the end.
void Delete_At(FieldRecord& f, std::size_t position) {
    if (position == 0 || position > f.Text.Length) return;
    std::string s(f.Text.View());
    s.erase(position - 1, 1);
    f.Text = s;
}

// Moves the cursor column one way until it stands on an input position, never
// off the picture.
void Step_Column(FieldRecord& f, int direction) {
    const int first = f.X;
    const int last = f.X + f.Picture.Length - 1;
    int column = f.CursorCol;
    // Steps at least once. In "##/##" at X 10, going right from 11 passes the slash at 12 and
    // stops at 13; running off the picture leaves the cursor where it was.
    do {
        column += direction;
    } while (column >= first && column <= last && !Is_Input_Position(f.Picture.Chars[column - f.X]));
    if (column >= first && column <= last) f.CursorCol = static_cast<std::uint8_t>(column);
}

}  // namespace

void Type_Char(KeyCode key) {
    FieldRecord& f = Current_Field();
    const char at_cursor = Picture_At_Cursor(f);
    if (at_cursor == '!' && key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 'a' + 'A');
    if (!Is_No_Restriction(f.Allowed) && !f.Allowed.Contains(key)) return;
    if (!Is_No_Restriction(f.Excluded) && f.Excluded.Contains(key)) return;
    if (!Accepted_By(at_cursor, key)) {
        Form_Beep();
        return;
    }
    // Reached only by an accepted key, so a refused one does not wipe the old text.
    if (FirstKeyPending) {
        if (f.ClearOnFirstKey) Clear_Field(Active_Settings().CurrentField);
        FirstKeyPending = false;
    }
    if (Active_Settings().InsertMode) {
        Insert_Char(static_cast<char>(key));
    } else {
        Overwrite_Char(static_cast<char>(key));
    }
}

void Insert_Char(char c) {
    FieldRecord& f = Current_Field();
    if (f.Text.Length < f.Capacity) {
        // The index goes up first, so the new character lands after the one at the cursor: "12"
        // with index 2 becomes "123" with index 3. The column stays, as the text grows leftwards.
        if (f.RightJustify) {
            ++f.CursorIndex;
            Insert_At(f, f.CursorIndex, c);
        } else {
            Insert_At(f, f.CursorIndex, c);
            Cursor_Right();
        }
    } else if (f.Capacity == 1) {
        f.Text = std::string_view(&c, 1);
    } else {
        Form_Beep();
    }
}

void Overwrite_Char(char c) {
    FieldRecord& f = Current_Field();
    if (f.RightJustify && f.CursorIndex == 0) {
        Insert_At(f, 0, c);
        f.CursorIndex = 1;
        return;
    }
    // With the index one past the end nothing is deleted and the insertion appends.
    Delete_At(f, f.CursorIndex);
    Insert_At(f, f.CursorIndex, c);
    Cursor_Right();
}

void Cursor_Right() {
    FieldRecord& f = Current_Field();
    // A left-justified cursor may stand one past the text, ready to append; a right-justified one
    // stops on the last character.
    const bool moves = f.RightJustify ? (f.CursorIndex < f.Text.Length && f.CursorIndex < f.Capacity)
                                      : (f.CursorIndex <= f.Text.Length && f.CursorIndex < f.Capacity);
    if (moves) {
        ++f.CursorIndex;
        Step_Column(f, +1);
    }
    Place_Cursor(f.CursorCol, f.Y);
}

void Cursor_Left() {
    FieldRecord& f = Current_Field();
    // Index 0, in front of the text, is for right-justified fields with room left.
    const bool moves = f.CursorIndex > 1 || (f.RightJustify && f.CursorIndex > 0 && f.Text.Length != f.Capacity);
    if (moves) {
        --f.CursorIndex;
        Step_Column(f, -1);
    }
}

void Cursor_Home() {
    FieldRecord& f = Current_Field();
    std::uint8_t before;
    do {
        before = f.CursorCol;
        Cursor_Left();
    } while (f.CursorCol != before);
}

void Delete_At_Cursor() {
    FieldRecord& f = Current_Field();
    if (f.CursorIndex == 0) return;
    Delete_At(f, f.CursorIndex);
    // The text closes up from the left, so the index drops while the column stays.
    if (f.RightJustify) --f.CursorIndex;
}

void Delete_Before_Cursor() {
    FieldRecord& f = Current_Field();
    if (f.CursorIndex <= 1) return;
    if (f.RightJustify) {
        Delete_At(f, f.CursorIndex - 1u);
        --f.CursorIndex;
    } else {
        // Moves first: "XYZ" with index 4 goes to 3, then loses the Z.
        Cursor_Left();
        Delete_At(f, f.CursorIndex);
    }
}

void Clear_Field(std::uint8_t id) {
    FieldRecord& f = Field(id);
    f.Text = "";
    Store_Field_Value(id);
    Cursor_To_End(id);
}

}  // namespace textui
