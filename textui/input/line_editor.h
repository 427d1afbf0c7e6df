// Editing one line of text in place: the field drawn in its colours with a
// pad character after the text, the usual cursor and deletion keys, and each
// typed character accepted or refused (with a beep) by the kind of text.
#pragma once

#include <cstdint>

#include "common/bounded_string.h"
#include "common/char_set.h"
#include "textui/input/key_reading.h"

namespace textui {

using matchkey::CharSet;
using matchkey::Text;

// What typed characters a field takes:
//  1 printable characters     2 the same, letters made capitals
//  3 Y or N (ends at once)    4 letters and space
//  5, 6 digits, a sign at position 1
//  7 digits, a sign at position 1, one full stop
//  8 digits                   9, 10 none (editing keys only)
// 11 as 1, every character shown as character 15
// 12 as 1, and the characters 128-255 of code page 437 too (é, ü, ½)
// A paste goes into every kind but 3, 9 and 10 as if its characters were typed
// (each accepted or refused by the kind), and ends nothing; what does not fit
// into the field is dropped.
using EditKind = std::uint8_t;

extern char Edit_Pad_Char;
extern bool Edit_Escape_Allowed;
extern bool Edit_Beep_On;
extern bool Edit_Insert_Mode;
extern bool Edit_Cursor_At_Start;
extern bool Edit_Right_Justify;
extern bool Edit_Clear_First;
extern CharSet Edit_Exit_Keys;
extern KeyCode Edit_Last_Key;
extern std::uint8_t Answer_Fore, Answer_Back;
extern std::uint8_t Prompt_Fore, Prompt_Back;
extern std::uint8_t Prompt_Box_Fore, Prompt_Box_Back;

// Edits text in the field at X,Y of width cells (1-80). An exit key stores
// the edited text into text; Esc leaves it as it was. The key that ended the
// edit is left in Edit_Last_Key.
void Edit_Line(std::uint8_t x, std::uint8_t y, std::uint8_t width, std::uint8_t fore, std::uint8_t back, EditKind kind,
               Text& text);
void Edit_Beep();
void Set_Edit_Defaults();
void Init_Line_Editor();

}  // namespace textui
