// A console for tests: a script of keys and mouse actions in, screen cells
// and tones out, a virtual clock so that delays cost no time, and stops that
// a test can catch.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace textui {

// Thrown by Stop_Program while the scripted console runs.
struct ScriptStopped {
    int Code;
    std::string Message;
};
// Thrown when the program waits for input the script does not have.
struct ScriptExhausted {};

struct ToneEvent {
    long long AtMs;
    unsigned Hz;  // 0: the tone stopped
    bool operator==(const ToneEvent&) const = default;
};

// Starts a fresh console (blank screen, empty script, clock at 0) with this
// backend, and the toolkit's start-ups that the screen and keys need.
void Start_Scripted_Console(bool mouse = false);

// Script steps, delivered in order, one at each look for input that may wait
// (so keys of separate steps arrive one by one, as typed; the keys of one
// Script_Bytes step arrive together, as a paste does); a wait that goes on
// reading input (the pause after a mouse button) takes every step scripted
// for its time. KeyCodes as Get_Key returns them; the mouse codes 128-131 as
// a movement of two cells from the centre, 132 and 133 as a click let go
// ClickMs after its press.
inline constexpr unsigned ClickMs = 100;
void Script_Keys(std::initializer_list<std::uint8_t> codes);
void Script_Key(std::uint8_t code);
void Script_Text(std::string_view text);    // characters, one step each
void Script_Scan(std::uint8_t scan);        // an extended key by scan code
void Script_Bytes(std::string_view bytes);  // as a terminal sends them
void Script_Mouse_Move(int dx_cells, int dy_cells);
void Script_Mouse_Button(bool left, bool pressed);
void Script_Pause(unsigned ms);  // time passes with no input
std::size_t Script_Steps_Left();

long long Virtual_Now();
const std::vector<ToneEvent>& Tones();
int Shows();  // how often the screen was shown

// The screen: row y (from 1) as text (code page 437 shown as Unicode, UTF-8),
// as raw character bytes, and the attribute of a cell.
std::string Screen_Text(int y);
std::string Screen_Cells(int x, int y, int count);  // count cells from X,Y, as text
std::string Screen_Chars(int y);
std::uint8_t Screen_Attr(int x, int y);

}  // namespace textui
