// The form editing loop: keys edit the current field, movement keys validate
// and store it and go to a linked field, Esc or the finish key end the form.
// The table's hooks watch and steer it.
#pragma once

#include <cstdint>

#include "common/char_set.h"
#include "textui/input/key_reading.h"

namespace textui {

using matchkey::CharSet;

// Keys handled even in a field whose Allowed set restricts input.
extern const CharSet PassKeys;

void Edit_Form(std::uint8_t start);
// One key, or one character of a paste: text for the current field only, as
// if typed, which never moves on or ends the form; what does not fit is dropped.
void Handle_Form_Key();
void Move_To_Field(std::uint8_t target);  // 0 ends the form
void Finish_Form();
// 0 accepted; 1 rejected; 2 rejected and Esc at the prompt refilled the field.
int Validate_Field(std::uint8_t id);
void Apply_Hook_Action(std::uint8_t action);
void Erase_All_Entries();
// A key hook for a form that a click finds its way in: a left click on a field
// takes the cursor to that field, onto the character clicked (after the text
// when clicked past it); a click elsewhere keeps its meaning.
void Click_Goes_To_Field(KeyCode& key, std::uint8_t& field_id, std::uint8_t& action);
void Show_Field_Message(std::uint8_t id);
void Hide_Field_Message(std::uint8_t id);

}  // namespace textui
