/*
 * Copies cells between DisplayMemory and a caller's buffer, and passes cursor calls on to the
 * console. Save_Rect and Restore_Rect share one walk over the rectangle, which makes their buffer
 * layouts agree. Init_Screen_Rects takes ScreenRows from the window, so it belongs after
 * Console_Start.
 */
#include "textui/screen/screen_rects.h"

#include "textui/screen/console.h"
#include "textui/screen/screen_writing.h"

namespace textui {

std::uint8_t ScreenRows = MaxScreenRows;

void Init_Screen_Rects() { ScreenRows = Window_Last_Row(); }

void Copy_From_Screen(std::size_t from_offset, std::uint8_t* to, std::uint16_t count) {
    for (std::size_t i = 0; i < std::size_t{count} * 2; ++i) {
        // Tested per byte, so a run that crosses the end of the display is copied up to it.
        if (from_offset + i < DisplayMemory.size()) to[i] = DisplayMemory[from_offset + i];
    }
}

void Copy_To_Screen(const std::uint8_t* from, std::size_t to_offset, std::uint16_t count) {
    for (std::size_t i = 0; i < std::size_t{count} * 2; ++i) {
        if (to_offset + i < DisplayMemory.size()) DisplayMemory[to_offset + i] = from[i];
    }
}

namespace {

template <typename Copy>
void For_Rect_Rows(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, Copy copy) {
    // x2 must be at least x1 - 1, which gives width 0 and copies nothing.
    const auto width = static_cast<std::uint8_t>(x2 - x1 + 1);
    // Without this test, x1 0 at row 2 would give offset 158, the last cell of row 1.
    if (y1 > y2 || x1 == 0 || y1 == 0) return;
    // r is wider than y2, so the loop ends even at y2 = 255.
    for (unsigned r = y1; r <= y2; ++r) {
        // In a rectangle 10 cells wide, the second row starts at buffer byte 20.
        copy(Cell_Offset(x1, static_cast<std::uint8_t>(r)), std::size_t{r - y1} * width * 2, width);
    }
}

}  // namespace

void Save_Rect(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, std::uint8_t* buffer) {
    For_Rect_Rows(x1, y1, x2, y2, [&](std::size_t screen, std::size_t place, std::uint8_t width) {
        Copy_From_Screen(screen, buffer + place, width);
    });
}

void Restore_Rect(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, const std::uint8_t* buffer) {
    For_Rect_Rows(x1, y1, x2, y2, [&](std::size_t screen, std::size_t place, std::uint8_t width) {
        Copy_To_Screen(buffer + place, screen, width);
    });
}

void Place_Cursor(std::uint8_t x, std::uint8_t y) { Go_To_XY(x, y); }

void Get_Cursor(std::uint8_t& x, std::uint8_t& y, std::uint8_t& start, std::uint8_t& end) {
    x = static_cast<std::uint8_t>(Cursor.Column + 1);
    y = static_cast<std::uint8_t>(Cursor.Row + 1);
    start = Cursor.StartLine & 0x0F;
    end = Cursor.EndLine & 0x0F;
}

void Set_Cursor_Shape(std::uint8_t start, std::uint8_t end) { Bios_Set_Cursor_Shape(start, end); }

namespace {
bool Monochrome() { return DisplaySegment == MonochromeSegment; }
}  // namespace

void Cursor_Normal() { Monochrome() ? Set_Cursor_Shape(12, 13) : Set_Cursor_Shape(6, 7); }
void Cursor_Half() { Monochrome() ? Set_Cursor_Shape(8, 13) : Set_Cursor_Shape(4, 7); }
void Cursor_Block() { Monochrome() ? Set_Cursor_Shape(0, 13) : Set_Cursor_Shape(0, 7); }

}  // namespace textui
