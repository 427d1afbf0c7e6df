// Pictures, string fields and drawing fields. A picture is the field's shape
// on screen: # @ * ! are input positions that show the field's Text, every
// other character is a literal shown as it is.
//   #  digits, "-", ".", "E", "e"      @  letters, space, ",", ".", ":", ";"
//   *  any character 32-126           !  the same, turned to upper case
#pragma once

#include <cstdint>
#include <string_view>

#include "common/bounded_string.h"
#include "textui/forms/form_tables.h"

namespace textui {

using matchkey::BoundedString;
using matchkey::Text;

bool Is_Input_Position(char picture_char);

// Binds field ID to the program's string variable S, with picture.
template <std::size_t N>
void Bind_String_Field(std::uint8_t id, BoundedString<N>& s, const Text& picture);

void Display_All_Fields();
Text Format_Field_Value(std::uint8_t id);
void Store_Field_Value(std::uint8_t id);
// The display text: Text in the input positions of Picture (from the right
// when right_justify), FillChar where the text does not reach.
Text Merge_Picture(const Text& text, const Text& picture, bool right_justify);
std::uint8_t Count_Input_Positions(const Text& picture);
std::uint8_t Next_Input_Position(const Text& text, const Text& picture);
std::uint8_t Last_Input_Position(const Text& picture);
void Cursor_To_End(std::uint8_t id);
// The cursor onto the character at a screen column of field ID (the next
// input position where the column holds a literal), or after the text where
// the column lies past it. A right-justified field's cursor goes to its end.
void Cursor_To_Column(std::uint8_t id, int column);
void Apply_Field_Options(std::uint8_t id);
void Draw_Active_Field(std::uint8_t id);
void Draw_Inactive_Field(std::uint8_t id);

// ---- Implementation of the binding template -----------------------------------

void Bind_Field_Variable(std::uint8_t id, FieldKind kind, const FieldVariable& variable, const Text& picture);

template <std::size_t N>
Text Read_Bounded_String(const void* address) {
    return Text(static_cast<const BoundedString<N>*>(address)->View());
}

template <std::size_t N>
void Write_Bounded_String(void* address, std::string_view text) {
    static_cast<BoundedString<N>*>(address)->Assign(text);  // keeps what fits
}

template <std::size_t N>
void Bind_String_Field(std::uint8_t id, BoundedString<N>& s, const Text& picture) {
    Bind_Field_Variable(id, KindString, {&s, Read_Bounded_String<N>, Write_Bounded_String<N>}, picture);
}

}  // namespace textui
