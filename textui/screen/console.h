// The PC text console the toolkit runs on: display memory, the hardware
// cursor, the keyboard queue and the mouse, tones and delays. Everything here
// is in memory; a platform backend (the real terminal, or a test script)
// shows the display, delivers keys and mouse reports, and keeps time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/bounded_string.h"

namespace textui {

using Attribute = std::uint8_t;

inline constexpr int ScreenColumns = 80;
inline constexpr int MaxScreenRows = 25;
inline constexpr int DisplayBytes = ScreenColumns * MaxScreenRows * 2;

// Colour text mode 3: display memory at segment B800h, an EGA/VGA-class
// adapter, scan lines 0-7 per character cell.
inline constexpr std::uint8_t VideoMode = 3;
inline constexpr std::uint16_t ColourSegment = 0xB800;
inline constexpr std::uint16_t MonochromeSegment = 0xB000;

// Cell X,Y (from 1) is at byte (Y-1)*160 + (X-1)*2: the character, then its
// attribute. Accesses beyond the last cell are ignored.
extern std::array<std::uint8_t, DisplayBytes> DisplayMemory;

// ---- The hardware cursor ------------------------------------------------------
struct HardwareCursor {
    std::uint8_t Column = 0;  // 0-based, as the video BIOS reports it
    std::uint8_t Row = 0;
    std::uint8_t StartLine = 6;
    std::uint8_t EndLine = 7;
};
extern HardwareCursor Cursor;

// ---- Keyboard queue -----------------------------------------------------------
// A key as the keyboard BIOS delivers it: a character, or 0 and a scan code.
struct KeyStroke {
    std::uint8_t Char = 0;
    std::uint8_t Scan = 0;
    bool Pasted = false;  // a character of a paste, not a key pressed
};
void Push_Key(KeyStroke key);

// ---- Mouse --------------------------------------------------------------------
// The emulated driver: pointer in driver units (8 per text cell), buttons
// down, and presses counted since the last query of each button.
struct MouseState {
    bool Reporting = false;  // the backend delivers mouse reports
    int X = 0;
    int Y = 0;
    bool Left = false;
    bool Right = false;
    int LeftPresses = 0;
    int RightPresses = 0;
    // The text cell (from 1) of the last press, as the driver's press
    // information gives it; 0, 0 when the backend did not say.
    int PressColumn = 0;
    int PressRow = 0;
};
extern MouseState Mouse;
// A report from the backend: the pointer moved by dx, dy cells; buttons
// pressed (at a text cell from 1, where the backend knows it) or released.
void Mouse_Moved(int dx_cells, int dy_cells);
void Mouse_Button(bool left, bool pressed, int column = 0, int row = 0);

// ---- The backend seam ---------------------------------------------------------
struct ConsoleBackend {
    // Shows what changed on the display since it was last shown.
    void (*Show)() = nullptr;
    // Waits up to wait_ms (negative: without limit) for input and queues it.
    void (*Poll_Input)(int wait_ms) = nullptr;
    // A tone starts or changes frequency; the tone stops.
    void (*Tone_On)(unsigned hz) = nullptr;
    void (*Tone_Off)() = nullptr;
    void (*Sleep)(unsigned ms) = nullptr;
    // The window's size in rows.
    int (*Rows)() = nullptr;
    // Waits ms while input goes on being queued and mouse reports applied;
    // without it, a plain Sleep.
    void (*Wait_Reading_Input)(unsigned ms) = nullptr;
};
// Without a backend, the console is a plain memory screen that never gets a key.
void Set_Console_Backend(const ConsoleBackend& backend);

// ---- Console services ---------------------------------------------------------
// The text attribute of console writes (light grey on black).
inline constexpr Attribute ConsoleTextAttribute = 0x07;

void Console_Start();
std::uint8_t Window_Last_Row();
void Clear_Screen();
void Go_To_XY(int x, int y);  // a position outside the window is ignored
// Writes at the cursor in the text attribute; the cursor advances, a line end
// goes to column 1 of the next row, and the window scrolls at its bottom.
void Write_Text(std::string_view text);
void Write_Line(std::string_view text = {});
void Write_Int(long value);
// True while a key waits. When none does, it waits for input up to
// KeyPressedWaitMs first, so that a loop polling it sleeps between passes.
inline constexpr int KeyPressedWaitMs = 20;
bool Key_Pressed();
// True when a key has already arrived and waits to be read: what the backend
// has at hand, without waiting for more.
bool Key_Waiting();
// Next character, waiting for it; 0 announces an extended key whose scan code
// the next call returns.
std::uint8_t Read_Key();
// Whether the character Read_Key gave last came from a paste.
bool Key_Was_Pasted();
void Sound(unsigned hz);
void No_Sound();
void Delay(unsigned ms);
// A delay during which input is still read: keys typed meanwhile wait in the
// queue, and the mouse state follows the reports that arrive.
void Delay_Reading_Input(unsigned ms);

// ---- Video BIOS ---------------------------------------------------------------
std::uint8_t Bios_Video_Mode();
bool Bios_Is_Ega_Vga();
void Bios_Set_Cursor_Shape(std::uint8_t start, std::uint8_t end);

}  // namespace textui
