// Editing the current field's text under its picture. Left-justified fields
// grow to the right like a line of typing; right-justified ones stay against
// the last input position and grow to the left, as on a calculator.
#pragma once

#include <cstdint>

#include "textui/input/key_reading.h"

namespace textui {

void Type_Char(KeyCode key);
void Insert_Char(char c);
void Overwrite_Char(char c);
void Cursor_Right();
void Cursor_Left();
void Cursor_Home();
void Delete_At_Cursor();
void Delete_Before_Cursor();
// Empties field ID and stores the empty value into its variable.
void Clear_Field(std::uint8_t id);

}  // namespace textui
