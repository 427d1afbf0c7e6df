/*
 * Keeps an 80-column text screen, a cursor, a key queue and the mouse state in memory, and reaches
 * the outside through the function pointers in Backend. Writing changes DisplayMemory and Cursor;
 * the result is shown when Key_Pressed or Read_Key finds no key queued and is about to poll for
 * input. Keys enter through Push_Key and leave through Read_Key, which spreads an extended key
 * over two calls. Console_Start takes the window height from the backend, so the backend has to be
 * set first.
 */
#include "textui/screen/console.h"

#include <algorithm>
#include <deque>
#include <string>

namespace textui {

std::array<std::uint8_t, DisplayBytes> DisplayMemory{};
HardwareCursor Cursor;
MouseState Mouse;

namespace {

std::deque<KeyStroke> KeyQueue;
bool PendingScan = false;  // Read_Key gave 0; the scan code comes next
bool LastPasted = false;
std::uint8_t PendingScanCode = 0;
// Height in use, 1 to MaxScreenRows. Scrolling, clearing and cursor moves stop at it, while
// DisplayMemory keeps its full 25 rows.
int WindowRows = MaxScreenRows;

void No_Show() {}
void No_Input(int) {}
void No_Tone_On(unsigned) {}
void No_Tone_Off() {}
void No_Sleep(unsigned) {}
int Default_Rows() { return MaxScreenRows; }
void Sleep_Only(unsigned ms);

ConsoleBackend Backend{No_Show, No_Input, No_Tone_On, No_Tone_Off, No_Sleep, Default_Rows, Sleep_Only};

// Looks Sleep up at the time of the call, so it follows a backend installed later.
void Sleep_Only(unsigned ms) { Backend.Sleep(ms); }

void Scroll_Up() {
    const std::size_t row_bytes = ScreenColumns * 2;
    const std::size_t rows = static_cast<std::size_t>(WindowRows);
    // The source lies after the destination, so a forward copy of the overlapping rows is sound.
    // With 25 rows, bytes 160-3999 move to 0, then 3840-3999 are blanked.
    std::copy(DisplayMemory.begin() + row_bytes, DisplayMemory.begin() + rows * row_bytes, DisplayMemory.begin());
    for (std::size_t i = (rows - 1) * row_bytes; i < rows * row_bytes; i += 2) {
        DisplayMemory[i] = ' ';
        DisplayMemory[i + 1] = ConsoleTextAttribute;
    }
}

void New_Line() {
    Cursor.Column = 0;
    if (Cursor.Row + 1 < WindowRows) {
        ++Cursor.Row;
    } else {
        Scroll_Up();
    }
}

}  // namespace

void Set_Console_Backend(const ConsoleBackend& backend) {
    Backend = backend;
    if (!Backend.Show) Backend.Show = No_Show;
    if (!Backend.Poll_Input) Backend.Poll_Input = No_Input;
    if (!Backend.Tone_On) Backend.Tone_On = No_Tone_On;
    if (!Backend.Tone_Off) Backend.Tone_Off = No_Tone_Off;
    if (!Backend.Sleep) Backend.Sleep = No_Sleep;
    if (!Backend.Rows) Backend.Rows = Default_Rows;
    if (!Backend.Wait_Reading_Input) Backend.Wait_Reading_Input = Sleep_Only;
}

void Push_Key(KeyStroke key) { KeyQueue.push_back(key); }

void Mouse_Moved(int dx_cells, int dy_cells) {
    constexpr int Limit = ScreenColumns * 8 - 1;
    // A cell is 8 units wide, so X stays within 0-639 and Y within 0-199, whatever the window
    // height.
    Mouse.X = std::clamp(Mouse.X + dx_cells * 8, 0, Limit);
    Mouse.Y = std::clamp(Mouse.Y + dy_cells * 8, 0, MaxScreenRows * 8 - 1);
}

void Mouse_Button(bool left, bool pressed, int column, int row) {
    bool& down = left ? Mouse.Left : Mouse.Right;
    // Counts a press when the button goes from up to down; a repeated press report just updates
    // the cell.
    if (pressed && !down) ++(left ? Mouse.LeftPresses : Mouse.RightPresses);
    if (pressed) {
        Mouse.PressColumn = column;
        Mouse.PressRow = row;
    }
    down = pressed;
}

void Console_Start() {
    WindowRows = std::clamp(Backend.Rows(), 1, MaxScreenRows);
    KeyQueue.clear();
    PendingScan = false;
    // The text attribute is the one at the cursor; a fresh screen is blank in
    // light grey on black.
    for (std::size_t i = 0; i < DisplayMemory.size(); i += 2) {
        // Fills cells whose two bytes are both zero; what is already on the screen stays.
        if (DisplayMemory[i + 1] == 0 && DisplayMemory[i] == 0) {
            DisplayMemory[i] = ' ';
            DisplayMemory[i + 1] = ConsoleTextAttribute;
        }
    }
}

std::uint8_t Window_Last_Row() { return static_cast<std::uint8_t>(WindowRows); }

void Clear_Screen() {
    for (std::size_t i = 0; i < static_cast<std::size_t>(WindowRows) * ScreenColumns * 2; i += 2) {
        DisplayMemory[i] = ' ';
        DisplayMemory[i + 1] = ConsoleTextAttribute;
    }
    Cursor.Column = 0;
    Cursor.Row = 0;
}

void Go_To_XY(int x, int y) {
    if (x < 1 || x > ScreenColumns || y < 1 || y > WindowRows) return;
    Cursor.Column = static_cast<std::uint8_t>(x - 1);
    Cursor.Row = static_cast<std::uint8_t>(y - 1);
}

void Write_Text(std::string_view text) {
    for (char c : text) {
        if (c == '\n') {
            New_Line();
            continue;
        }
        if (c == '\r') {
            Cursor.Column = 0;
            continue;
        }
        // Row 1, column 2 (from 0) gives (80 + 2) * 2 = byte 164.
        const std::size_t at = (static_cast<std::size_t>(Cursor.Row) * ScreenColumns + Cursor.Column) * 2;
        DisplayMemory[at] = static_cast<std::uint8_t>(c);
        DisplayMemory[at + 1] = ConsoleTextAttribute;
        // Wraps as soon as column 80 is filled, which keeps the column a valid index. A text of 80
        // characters and a line end therefore moves down two rows.
        if (++Cursor.Column == ScreenColumns) New_Line();
    }
}

void Write_Line(std::string_view text) {
    Write_Text(text);
    New_Line();
}

void Write_Int(long value) { Write_Text(std::to_string(value)); }

bool Key_Pressed() {
    if (PendingScan || !KeyQueue.empty()) return true;
    Backend.Show();
    Backend.Poll_Input(KeyPressedWaitMs);
    return !KeyQueue.empty();
}

bool Key_Waiting() {
    if (PendingScan || !KeyQueue.empty()) return true;
    Backend.Poll_Input(0);
    return !KeyQueue.empty();
}

std::uint8_t Read_Key() {
    if (PendingScan) {
        PendingScan = false;
        return PendingScanCode;
    }
    // A poll can return without a key, for instance after a mouse report, so this shows and polls
    // again until one is queued.
    while (KeyQueue.empty()) {
        Backend.Show();
        Backend.Poll_Input(-1);
    }
    const KeyStroke key = KeyQueue.front();
    KeyQueue.pop_front();
    LastPasted = key.Pasted;
    if (key.Char == 0) {
        PendingScan = true;
        PendingScanCode = key.Scan;
    }
    return key.Char;
}

bool Key_Was_Pasted() { return LastPasted; }

void Sound(unsigned hz) { Backend.Tone_On(hz); }

void No_Sound() { Backend.Tone_Off(); }

void Delay(unsigned ms) { Backend.Sleep(ms); }

void Delay_Reading_Input(unsigned ms) { Backend.Wait_Reading_Input(ms); }

std::uint8_t Bios_Video_Mode() { return VideoMode; }
bool Bios_Is_Ega_Vga() { return true; }

void Bios_Set_Cursor_Shape(std::uint8_t start, std::uint8_t end) {
    Cursor.StartLine = start;
    Cursor.EndLine = end;
}

}  // namespace textui
