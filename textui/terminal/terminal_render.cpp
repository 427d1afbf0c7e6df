#include "textui/terminal/terminal_render.h"

#include "common/cp437.h"

namespace textui {

CursorLook Cursor_Look(std::uint8_t start, std::uint8_t end) {
    const int first = start & 0x0F;
    const int last = end & 0x0F;
    if ((start & 0x20) || first > last) return CursorLook::Hidden;
    if (first == 0) return CursorLook::Block;
    if (first >= last - 1) return CursorLook::Underline;
    return CursorLook::Half;
}

Frame Current_Frame() {
    Frame f;
    f.Cells = DisplayMemory;
    f.Rows = Window_Last_Row();
    f.CursorColumn = Cursor.Column + 1;
    f.CursorRow = Cursor.Row + 1;
    f.Cursor = Cursor_Look(Cursor.StartLine, Cursor.EndLine);
    return f;
}

std::string Attribute_Sgr(std::uint8_t attribute) {
    // The PC's colour order (blue first) against ANSI's (red first).
    static constexpr int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x0F;
    std::string sgr = "\x1b[0;";
    sgr += std::to_string((fg >= 8 ? 90 : 30) + Ansi[fg & 7]);
    sgr += ';';
    sgr += std::to_string((bg >= 8 ? 100 : 40) + Ansi[bg & 7]);
    sgr += 'm';
    return sgr;
}

namespace {

void Move_To(std::string& out, int column, int row) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

const char* Cursor_Style(CursorLook look) {
    switch (look) {
        case CursorLook::Block: return "\x1b[2 q";
        case CursorLook::Half: return "\x1b[6 q";  // a bar: between underline and block
        default: return "\x1b[4 q";
    }
}

// The foreground colour of the cell under the cursor.
int Colour_Under_Cursor(const Frame& frame) {
    const std::size_t i = (static_cast<std::size_t>(frame.CursorRow - 1) * ScreenColumns +
                           static_cast<std::size_t>(frame.CursorColumn - 1)) *
                          2;
    return i + 1 < frame.Cells.size() ? frame.Cells[i + 1] & 0x0F : ConsoleTextAttribute & 0x0F;
}

// The PC's sixteen colours, as xterm's OSC 12 takes them.
void Set_Cursor_Colour(std::string& out, int colour) {
    static constexpr const char* Rgb[16] = {
        "000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
        "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff",
    };
    out += "\x1b]12;#";
    out += Rgb[colour & 0x0F];
    out += '\a';
}

// Blanks in OutsideAttribute to the right of the screen and below it. Spaces
// rather than an erase: tmux and screen erase in their default background.
void Paint_Outside(std::string& out, int screen_rows, const TerminalTraits& terminal) {
    if (terminal.Columns <= ScreenColumns && terminal.Rows <= screen_rows) return;
    out += Attribute_Sgr(OutsideAttribute);
    for (int row = 1; row <= terminal.Rows; ++row) {
        const int from = row <= screen_rows ? ScreenColumns + 1 : 1;
        if (from > terminal.Columns) continue;
        Move_To(out, from, row);
        out.append(static_cast<std::size_t>(terminal.Columns - from + 1), ' ');
    }
}

}  // namespace

std::string Render_Frame(const Frame& shown, const Frame& wanted, bool full, const TerminalTraits& terminal) {
    std::string out;
    int attr = -1;  // attribute the terminal writes with now; -1 unknown
    if (full) {
        out += "\x1b[0m\x1b[2J";
        Paint_Outside(out, wanted.Rows, terminal);
    }
    int at_column = -1;  // where the terminal's cursor stands after the last write
    int at_row = -1;
    for (int row = 1; row <= wanted.Rows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const std::size_t i = (static_cast<std::size_t>(row - 1) * ScreenColumns + (column - 1)) * 2;
            const bool same = shown.Cells[i] == wanted.Cells[i] && shown.Cells[i + 1] == wanted.Cells[i + 1];
            if (!full && same) continue;
            if (at_row != row || at_column != column) Move_To(out, column, row);
            if (wanted.Cells[i + 1] != attr) {
                attr = wanted.Cells[i + 1];
                out += Attribute_Sgr(static_cast<std::uint8_t>(attr));
            }
            matchkey::Append_Utf8(out, matchkey::Cp437ToUnicode[wanted.Cells[i]]);
            at_row = row;
            at_column = column + 1;
            if (column == ScreenColumns) at_row = -1;  // the terminal may wrap or not: move next time
        }
    }
    // Writing cells moves the terminal's cursor, and so may a program while its
    // cursor is hidden: put it where it belongs then.
    const bool moved = at_row != -1 || at_column != -1 || full || shown.CursorColumn != wanted.CursorColumn ||
                       shown.CursorRow != wanted.CursorRow || shown.Cursor == CursorLook::Hidden;
    const bool visible_change = full || (shown.Cursor == CursorLook::Hidden) != (wanted.Cursor == CursorLook::Hidden);
    if (terminal.CursorColour && (full || Colour_Under_Cursor(shown) != Colour_Under_Cursor(wanted))) {
        Set_Cursor_Colour(out, Colour_Under_Cursor(wanted));
    }
    if (wanted.Cursor == CursorLook::Hidden) {
        if (visible_change) out += "\x1b[?25l";
        return out;
    }
    if (moved) Move_To(out, wanted.CursorColumn, wanted.CursorRow);
    if (terminal.CursorShape && (full || shown.Cursor != wanted.Cursor)) out += Cursor_Style(wanted.Cursor);
    if (visible_change) out += "\x1b[?25h";
    return out;
}

}  // namespace textui
