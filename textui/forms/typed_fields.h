// Fields bound to numbers and dates. The field's Text holds the number's
// digits (a real with fixed decimals: without its point, which the picture
// carries as a literal) or the date's digits (the picture supplies the
// separators). Leaving the field checks the text and its limits, with an
// operator prompt on the table's message row when it is refused.
#pragma once

#include <cstdint>

#include "common/bounded_string.h"
#include "textui/forms/form_tables.h"
#include "textui/input/key_reading.h"

namespace textui {

using matchkey::Text;

void Bind_Byte_Field(std::uint8_t id, std::uint8_t& variable, const Text& picture, std::uint8_t lower,
                     std::uint8_t upper);
void Bind_Word_Field(std::uint8_t id, std::uint16_t& variable, const Text& picture, std::uint16_t lower,
                     std::uint16_t upper);
void Bind_Integer_Field(std::uint8_t id, std::int16_t& variable, const Text& picture, std::int16_t lower,
                        std::int16_t upper);
void Bind_Long_Field(std::uint8_t id, std::int32_t& variable, const Text& picture, std::int32_t lower,
                     std::int32_t upper);
// decimals 0..254 fixed (the picture carries the point), 255 as many as needed.
void Bind_Real_Field(std::uint8_t id, Real& variable, const Text& picture, std::uint8_t decimals, Real lower,
                     Real upper);
void Bind_Date_Field(std::uint8_t id, DayNumber& variable, const Text& picture, DateFormat format, DayNumber earliest,
                     DayNumber latest);

// The kind branches of Format_Field_Value, Store_Field_Value and Validate_Field.
Text Format_Typed_Value(const FieldRecord& field);
void Store_Typed_Value(FieldRecord& field);
int Validate_Typed_Field(std::uint8_t id);

int Check_Integer_Text(std::int32_t lower, std::int32_t upper);
int Check_Date_Text();
KeyCode Show_Invalid_Number();
KeyCode Show_Range_Error(const Text& lower, const Text& upper);
KeyCode Show_Date_Format_Error(DateFormat format);

}  // namespace textui
