/*
 * Writes characters and attributes straight into DisplayMemory. The text, attribute and clearing
 * calls come down to For_Cells, which finds the first byte through Cell_Offset and stops at the
 * end of the display; boxes are built from Write_Attr_At and Clear_Rect. Nothing here moves the
 * cursor or calls the backend, so a change becomes visible at the console's next Show.
 */
#include "textui/screen/screen_writing.h"

namespace textui {

std::uint16_t DisplaySegment = ColourSegment;
ScreenAddress ActiveScreen{ColourSegment, 0};
bool SnowCheck = false;

void Init_Screen_Writing() {
    // The console reports mode 3 and an EGA/VGA adapter, so this takes the colour branch and
    // leaves SnowCheck false.
    if (Bios_Video_Mode() == 7) {
        DisplaySegment = MonochromeSegment;
        SnowCheck = false;
    } else {
        DisplaySegment = ColourSegment;
        SnowCheck = !Bios_Is_Ega_Vga();
    }
    ActiveScreen = {DisplaySegment, 0};
}

// fg must be 0-15, or it runs into the background bits; 15 on 4 gives 0x4F.
Attribute Make_Attribute(std::uint8_t fg, std::uint8_t bg) { return static_cast<Attribute>(fg | (bg << 4)); }

BoundedString<80> Repeat_Char(std::uint8_t count, char ch) {
    BoundedString<80> text;
    // A count of 80 gives 80 characters, but 81 gives one, and 0 an empty text.
    const int n = count > 80 ? 1 : count;
    for (int i = 0; i < n; ++i) text.Append(ch);
    return text;
}

std::size_t Cell_Offset(std::uint8_t x, std::uint8_t y) {
    // X and Y must be at least 1. With screen offset 0, X 33, Y 22 is 21 * 160 + 32 * 2 = 3424.
    return ActiveScreen.Offset + (static_cast<std::size_t>(y) - 1) * 160 + (static_cast<std::size_t>(x) - 1) * 2;
}

namespace {

// Puts count cells from X,Y through put(offset, index); cells beyond the last
// one of the display (or before the first) are not touched.
template <typename Put>
void For_Cells(std::uint8_t x, std::uint8_t y, std::size_t count, Put put) {
    if (x == 0 || y == 0) return;  // before the first cell
    const std::size_t start = Cell_Offset(x, y);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = start + i * 2;
        // Offsets grow, so the first one outside ends the loop. Columns are not checked: three
        // characters from column 79 put the third in column 1 of the next row.
        if (at + 1 >= DisplayMemory.size()) return;
        put(at, i);
    }
}

}  // namespace

void Write_Attr_At(std::uint8_t x, std::uint8_t y, Attribute attr, const Text& text) {
    For_Cells(x, y, text.Length, [&](std::size_t at, std::size_t i) {
        DisplayMemory[at] = static_cast<std::uint8_t>(text.Chars[i]);
        DisplayMemory[at + 1] = attr;
    });
}

void Write_At(std::uint8_t x, std::uint8_t y, std::uint8_t fg, std::uint8_t bg, const Text& text) {
    // Holds the text to 80 characters; Write_Attr_At itself goes by the full length.
    const BoundedString<80> copy(text);
    Write_Attr_At(x, y, Make_Attribute(fg, bg), copy);
}

void Write_Chars_At(std::uint8_t x, std::uint8_t y, const Text& text) {
    For_Cells(x, y, text.Length,
              [&](std::size_t at, std::size_t i) { DisplayMemory[at] = static_cast<std::uint8_t>(text.Chars[i]); });
}

void Set_Attrs_At(std::uint8_t x, std::uint8_t y, Attribute attr, std::uint16_t count) {
    For_Cells(x, y, count, [&](std::size_t at, std::size_t) { DisplayMemory[at + 1] = attr; });
}

void Clear_Rect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t fg, std::uint8_t bg) {
    // Cut before the width is worked out, or the blanks would run into the next row: 71 to 90
    // becomes 10 cells.
    if (x2 > 80) x2 = 80;
    if (y1 > y2) return;
    const Attribute attr = Make_Attribute(fg, bg);
    const auto width = static_cast<std::uint8_t>(x2 - x1 + 1);
    for (int y = y1; y <= y2; ++y) {
        Write_Attr_At(static_cast<std::uint8_t>(x1), static_cast<std::uint8_t>(y), attr, Repeat_Char(width, ' '));
    }
}

namespace {

struct BoxChars {
    char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

BoxChars Box_Style(std::int16_t style) {
    switch (style) {
        case 0: return {' ', ' ', ' ', ' ', ' ', ' '};
        case 1: return {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
        case 2: return {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
        case 3: return {'\xD6', '\xB7', '\xD3', '\xBD', '\xC4', '\xBA'};
        case 4: return {'\xD5', '\xB8', '\xD4', '\xBE', '\xCD', '\xB3'};
        default: {
            // A style outside 0-4 gives the character for every part: 42 draws the box in
            // asterisks.
            const char c = static_cast<char>(style & 0xFF);
            return {c, c, c, c, c, c};
        }
    }
}

}  // namespace

void Draw_Box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t fg, std::uint8_t bg,
              std::int16_t style) {
    const Attribute a = Make_Attribute(fg, bg);
    const BoxChars b = Box_Style(style);
    // Cells between the corners: 25 to 34 gives 8, and neighbouring columns give 0, which writes
    // nothing.
    const auto w = static_cast<std::uint8_t>(x2 - x1 - 1);
    auto put = [&](int x, int y, const Text& text) {
        Write_Attr_At(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), a, text);
    };
    auto one = [](char c) { return Text(std::string_view(&c, 1)); };
    put(x1, y1, one(b.top_left));
    put(x1 + 1, y1, Repeat_Char(w, b.horizontal));
    put(x2, y1, one(b.top_right));
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        put(x1, y, one(b.vertical));
        put(x2, y, one(b.vertical));
    }
    put(x1, y2, one(b.bottom_left));
    put(x1 + 1, y2, Repeat_Char(w, b.horizontal));
    put(x2, y2, one(b.bottom_right));
}

void Draw_Cleared_Box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t fg,
                      std::uint8_t bg, std::int16_t style) {
    // Draw_Box leaves the inside untouched, so the clearing that follows keeps one cell away from
    // the border on every side.
    Draw_Box(x1, y1, x2, y2, fg, bg, style);
    Clear_Rect(static_cast<std::int16_t>(x1 + 1), static_cast<std::int16_t>(y1 + 1), static_cast<std::int16_t>(x2 - 1),
               static_cast<std::int16_t>(y2 - 1), fg, bg);
}

}  // namespace textui
