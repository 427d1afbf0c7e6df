// Saving and restoring screen rectangles, and the cursor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bounded_string.h"

namespace textui {

extern std::uint8_t ScreenRows;

void Init_Screen_Rects();

// The cells of the rectangle, row after row, 2 bytes each (character, then
// attribute), into or out of a buffer of at least width x height x 2 bytes.
// Cells outside the screen are skipped (a save leaves their buffer bytes alone).
void Save_Rect(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, std::uint8_t* buffer);
void Restore_Rect(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, const std::uint8_t* buffer);
// count cells between a byte offset of the active screen and memory.
void Copy_From_Screen(std::size_t from_offset, std::uint8_t* to, std::uint16_t count);
void Copy_To_Screen(const std::uint8_t* from, std::size_t to_offset, std::uint16_t count);

void Place_Cursor(std::uint8_t x, std::uint8_t y);
void Get_Cursor(std::uint8_t& x, std::uint8_t& y, std::uint8_t& start, std::uint8_t& end);
void Set_Cursor_Shape(std::uint8_t start, std::uint8_t end);
void Cursor_Normal();  // underline
void Cursor_Half();    // lower half block
void Cursor_Block();   // full block

}  // namespace textui
