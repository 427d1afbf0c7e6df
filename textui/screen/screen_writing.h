// Direct writing into display memory with attributes, and boxes.
#pragma once

#include <cstdint>

#include "common/bounded_string.h"
#include "textui/screen/console.h"

namespace textui {

using matchkey::BoundedString;
using matchkey::Text;

struct ScreenAddress {
    std::uint16_t Segment = 0;
    std::uint16_t Offset = 0;
};

extern std::uint16_t DisplaySegment;
extern ScreenAddress ActiveScreen;
extern bool SnowCheck;  // never true here: the adapter is of the EGA/VGA class

void Init_Screen_Writing();

Attribute Make_Attribute(std::uint8_t fg, std::uint8_t bg);
// count copies of ch; 0 gives the empty text, above 80 a single copy.
BoundedString<80> Repeat_Char(std::uint8_t count, char ch);
// Writes text with attr into consecutive cells from X,Y, running on into the
// next row; a write stops at the last cell of the screen.
void Write_Attr_At(std::uint8_t x, std::uint8_t y, Attribute attr, const Text& text);
// The first 80 characters of text in Make_Attribute(fg, bg).
void Write_At(std::uint8_t x, std::uint8_t y, std::uint8_t fg, std::uint8_t bg, const Text& text);
void Write_Chars_At(std::uint8_t x, std::uint8_t y, const Text& text);
void Set_Attrs_At(std::uint8_t x, std::uint8_t y, Attribute attr, std::uint16_t count);
void Clear_Rect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t fg, std::uint8_t bg);
// Styles: 0 blanks, 1 single, 2 double, 3 double sides, 4 double top and
// bottom; any other value draws the frame in the character of its low byte.
void Draw_Box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t fg, std::uint8_t bg,
              std::int16_t style);
void Draw_Cleared_Box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t fg,
                      std::uint8_t bg, std::int16_t style);

// Byte offset of cell X,Y in ActiveScreen.
std::size_t Cell_Offset(std::uint8_t x, std::uint8_t y);

}  // namespace textui
