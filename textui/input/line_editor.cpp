/*
 * Runs a blocking one-line edit on a working copy of the caller's text, which is replaced only
 * when the ending key asks for storing. Each key read takes one of two routes: pasted characters
 * and typed codes from 128 up are put or refused in the main loop, everything else goes through
 * the key dispatcher and then the per-kind character rules. Both routes meet in the routine that
 * changes the copy, moves the cursor and redraws the field. The global settings are shared by all
 * edits, so a caller that changes one affects later edits until it is set back.
 */
#include "textui/input/line_editor.h"

#include <algorithm>

#include "textui/screen/console.h"
#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"

namespace textui {

char Edit_Pad_Char = '\xFA';
bool Edit_Escape_Allowed = true;
bool Edit_Beep_On = true;
bool Edit_Insert_Mode = false;
bool Edit_Cursor_At_Start = false;
bool Edit_Right_Justify = false;
bool Edit_Clear_First = false;
CharSet Edit_Exit_Keys{keys::Enter, keys::MouseLeftButton};
KeyCode Edit_Last_Key = 0;
std::uint8_t Answer_Fore = 0, Answer_Back = 7;
std::uint8_t Prompt_Fore = 15, Prompt_Back = 0;
std::uint8_t Prompt_Box_Fore = 15, Prompt_Box_Back = 0;

void Edit_Beep() {
    if (Edit_Beep_On) Refused_Key_Tone(500, 50);
}

// Repeats the initial values above, so a changed default has to be changed in both places.
// Edit_Last_Key is left alone because it is a result, not a setting.
void Set_Edit_Defaults() {
    Edit_Pad_Char = '\xFA';
    Edit_Beep_On = true;
    Edit_Cursor_At_Start = false;
    Edit_Insert_Mode = false;
    Edit_Escape_Allowed = true;
    Edit_Right_Justify = false;
    Edit_Clear_First = false;
    Edit_Exit_Keys = CharSet{keys::Enter, keys::MouseLeftButton};
    Answer_Fore = 0;
    Answer_Back = 7;
    Prompt_Fore = 15;
    Prompt_Back = 0;
    Prompt_Box_Fore = 15;
    Prompt_Box_Back = 0;
}

void Init_Line_Editor() { Set_Edit_Defaults(); }

namespace {

constexpr char HiddenChar = '\x0F';

struct Edit {
    std::uint8_t x, y, width;
    Attribute attr;
    EditKind kind;
    bool hidden;
    Text text;
    // Also stays at or below the text length plus one, so a put or a deletion never leaves a gap.
    std::uint8_t cursor;  // 1..width
    bool insert;
    bool done = false;
    bool first_key = true;
    bool paste_filled = false;  // a paste has reached the last cell: the rest is dropped
};

// The text as shown (hidden as character 15), padded to the field's width.
void Show_Text(const Edit& e, std::string_view text) {
    // Only text characters are masked, not the padding: "abc" in a hidden field of 5 shows three
    // masks and two pads, so its length stays visible.
    Text shown;
    for (char c : text.substr(0, e.width)) shown.Append(e.hidden ? HiddenChar : c);
    while (shown.Length < e.width) shown.Append(Edit_Pad_Char);
    Write_Attr_At(e.x, e.y, e.attr, shown);
}

void Place(const Edit& e) { Place_Cursor(static_cast<std::uint8_t>(e.x + e.cursor - 1), e.y); }

void Show(const Edit& e) {
    Show_Text(e, e.text.View());
    Place(e);
}

void Delete_At_Cursor(Edit& e) {
    if (e.cursor > e.text.Length) return;
    std::string s(e.text.View());
    s.erase(e.cursor - 1, 1);
    e.text = s;
}

// Stops on the last cell, so in overwrite mode further typing keeps replacing the last character.
void Advance(Edit& e) {
    if (e.cursor < e.width) ++e.cursor;
}

void Put_Char(Edit& e, char c) {
    // Only a character put as the very first key clears the old text; a cursor key pressed first
    // turns this off for the rest of the edit.
    if (e.first_key && Edit_Clear_First) {
        e.text = "";
        e.cursor = 1;
        Show(e);
    }
    std::string s(e.text.View());
    if (e.insert) {
        // A full field drops the character without a beep.
        if (s.size() < e.width) {
            s.insert(e.cursor - 1, 1, c);
            e.text = s;
            Advance(e);
        }
    } else {
        // Overwriting is an erase followed by an insert, so the same code appends when the cursor
        // is just past the end. With "ABC" in width 3 and the cursor on 3, X gives "ABX".
        if (e.cursor <= s.size()) s.erase(e.cursor - 1, 1);
        s.insert(std::min<std::size_t>(e.cursor - 1, s.size()), 1, c);
        e.text = s.substr(0, e.width);
        Advance(e);
    }
    Show(e);
}

bool Is_Letter(KeyCode k) { return (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z'); }

// The rows of the key table for typed characters: true when the key was one.
bool Typed_Char(Edit& e, KeyCode key) {
    const int kind = e.kind;
    const bool free_text = kind == 1 || kind == 2 || kind == 12;
    auto put_or_beep = [&](bool accepted) {
        if (accepted) {
            Put_Char(e, static_cast<char>(key));
        } else {
            Edit_Beep();
        }
    };
    if (key == '+' || key == '-') {
        put_or_beep(free_text || ((kind == 5 || kind == 6 || kind == 7) && e.cursor == 1));
    } else if (key == '.') {
        put_or_beep(free_text || (kind == 7 && e.text.View().find('.') == std::string_view::npos));
    } else if (key >= '0' && key <= '9') {
        put_or_beep(free_text || (kind >= 5 && kind <= 8));
    } else if (key == 'N' || key == 'Y') {
        // Tested before the general letters, so this branch must admit kind 4 as well. Kind 3 gets
        // here with capitals only because Edit_Line has already converted the key.
        put_or_beep(free_text || kind == 3 || kind == 4);
        if (kind == 3) {
            // Ends the edit even if insert mode found the field full and dropped the character;
            // the old answer is then stored.
            e.done = true;
            return true;
        }
    } else if (key == ' ' || Is_Letter(key)) {
        put_or_beep(free_text || kind == 4);
    } else if ((key >= 33 && key <= 42) || key == 44 || key == 47 || (key >= 58 && key <= 64) ||
               (key >= 91 && key <= 96) || (key >= 123 && key <= 126)) {
        put_or_beep(free_text);
    } else {
        // Leaves the beep to the caller. A refused character has already beeped and returns true,
        // so it sounds only once.
        return false;
    }
    return true;
}

// Handles one key; true when the edit stores its text.
bool Handle(Edit& e, KeyCode key) {
    // Comes before the switch, so a code in the set loses its editing meaning. Esc in the set ends
    // the edit even when Edit_Escape_Allowed is false, still without storing.
    if (Edit_Exit_Keys.Contains(key)) {
        e.done = true;
        return key != keys::Esc;
    }
    switch (key) {
        case keys::Right:
        case keys::MouseRight:
            // May go one past the text, where the next character is appended, but not beyond the
            // width.
            if (e.cursor < e.width && e.cursor <= e.text.Length) ++e.cursor;
            Place(e);
            return false;
        case keys::Left:
        case keys::MouseLeft:
            if (e.cursor > 1) --e.cursor;
            Place(e);
            return false;
        case keys::Home:
            e.cursor = 1;
            Place(e);
            return false;
        case keys::End:
            if (e.cursor < e.width)
                e.cursor = e.text.Length < e.width ? static_cast<std::uint8_t>(e.text.Length + 1) : e.width;
            Place(e);
            return false;
        case keys::Ins:
            if (e.kind != 3) {
                e.insert = !e.insert;
                e.insert ? Cursor_Half() : Cursor_Normal();
            }
            return false;
        case keys::Del:
            if (e.cursor <= e.text.Length) {
                Delete_At_Cursor(e);
                Show(e);
            }
            return false;
        case keys::Backspace:
            if (e.cursor > 1) {
                // Stepping back first turns this into a deletion at the cursor: "ABC" with the
                // cursor on 4 moves to 3 and loses the C.
                --e.cursor;
                Delete_At_Cursor(e);
                Show(e);
            }
            return false;
        case keys::AltD:
            e.text = "";
            e.cursor = 1;
            Show(e);
            return false;
        case keys::Esc:
        case keys::MouseRightButton:
            if (Edit_Escape_Allowed) {
                e.done = true;
            } else {
                Edit_Beep();
            }
            return false;
        case keys::Enter:
        case keys::MouseLeftButton: e.done = true; return true;
        case keys::MouseUp:
        case keys::MouseDown: return false;
        default: break;
    }
    if (Typed_Char(e, key)) return e.done;  // kind 3 stores its Y or N
    Edit_Beep();
    return false;
}

}  // namespace

void Edit_Line(std::uint8_t x, std::uint8_t y, std::uint8_t width, std::uint8_t fore, std::uint8_t back, EditKind kind,
               Text& text) {
    width = std::clamp<std::uint8_t>(width, 1, 80);  // callers keep it in 1..80
    Edit e{x,
           y,
           width,
           Make_Attribute(fore, back),
           kind,
           kind == 11,
           Text(text.View().substr(0, width)),
           1,
           Edit_Insert_Mode};
    if (e.x < 1 || e.x > 80) e.x = 1;
    // The width is at most 80, so the result is at least 1. For example, X 78 with width 5 would
    // end at 82 and moves to 76.
    if (e.x + width - 1 > 80) e.x = static_cast<std::uint8_t>(81 - width);
    if (e.y < 1 || e.y > 25) e.y = 1;
    if (Edit_Cursor_At_Start) {
        e.cursor = 1;
    } else {
        // A full text puts the cursor on its last character, as there is no free cell after it.
        e.cursor = e.text.Length < width ? static_cast<std::uint8_t>(e.text.Length + 1) : e.text.Length;
    }
    // The hidden flag was taken from the kind above; from here on the field follows the rules of
    // kind 1.
    if (e.kind == 11) e.kind = 1;

    std::uint8_t saved_x, saved_y, saved_start, saved_end;
    Get_Cursor(saved_x, saved_y, saved_start, saved_end);
    e.insert ? Cursor_Half() : Cursor_Normal();
    Show(e);

    KeyCode key = 0;
    bool store = false;
    const bool takes_paste = e.kind != 3 && e.kind != 9 && e.kind != 10;
    while (!e.done) {
        key = takes_paste ? Get_Text_Key() : Get_Key();
        // Done before the key is handled, so the exit keys and Edit_Last_Key see the capital too.
        if ((e.kind == 2 || e.kind == 3) && key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 'a' + 'A');
        if (!Last_Key_Pasted) e.paste_filled = false;
        if (Last_Key_Pasted) {
            // Text only: a character is put or refused, never a key that acts.
            if (e.paste_filled || (e.insert && e.text.Length >= e.width)) continue;
            // Read before the put, because the cursor does not move off the last cell and its
            // position afterwards would not show that the cell was just filled.
            const bool at_last = e.cursor == e.width;
            if (key >= 128 && e.kind == 12) {
                Put_Char(e, static_cast<char>(key));
            } else if (key >= 128 || !Typed_Char(e, key)) {
                Edit_Beep();
            }
            e.paste_filled = at_last;
            e.first_key = false;
            continue;
        }
        if (Last_Key_Typed && key >= 128 && e.kind == 12) {
            Put_Char(e, static_cast<char>(key));
            store = false;
        } else if (Last_Key_Typed && key >= 128) {
            // A typed character 128-255 is text that no kind accepts, not the
            // mouse action or extended key of the same code.
            store = false;
            Edit_Beep();
        } else {
            store = Handle(e, key);
        }
        e.first_key = false;
    }

    Edit_Last_Key = key;
    // Without storing, the caller's text is unchanged and the drawing below shows it again in
    // place of the abandoned edit.
    if (store) text = e.text;
    if (Edit_Right_Justify && e.kind >= 5 && e.kind <= 10) {
        // Pads the whole field first, then writes the text over its right end: "42" at X 10 in
        // width 6 starts at 14.
        Write_Attr_At(e.x, e.y, e.attr, Repeat_Char(e.width, Edit_Pad_Char));
        const std::string_view shown = text.View().substr(0, e.width);
        Write_Attr_At(static_cast<std::uint8_t>(e.x + e.width - shown.size()), e.y, e.attr, Text(shown));
    } else {
        Show_Text(e, text.View());
    }
    Place_Cursor(saved_x, saved_y);
    Set_Cursor_Shape(saved_start, saved_end);
}

}  // namespace textui
