// What the terminal must be sent to show a frame of the text screen, given
// the frame it shows now. Pure: frames in, bytes out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "textui/screen/console.h"

namespace textui {

enum class CursorLook : std::uint8_t { Underline, Half, Block, Hidden };

struct Frame {
    std::array<std::uint8_t, DisplayBytes> Cells{};  // as display memory
    int Rows = MaxScreenRows;
    int CursorColumn = 1;
    int CursorRow = 1;
    CursorLook Cursor = CursorLook::Underline;
};

// The look of a cursor with these scan lines: the last two lines are an
// underline, a shape from the top line a block, anything between a half
// block; the BIOS's hiding bit (or start after end) hides it.
CursorLook Cursor_Look(std::uint8_t start, std::uint8_t end);

// The frame of the display and cursor as they are now.
Frame Current_Frame();

// What the renderer knows of the terminal it draws on.
struct TerminalTraits {
    int Columns = ScreenColumns;  // its size; what lies outside the screen is
    int Rows = MaxScreenRows;     // painted in OutsideAttribute
    bool CursorColour = true;     // it takes a cursor colour (xterm's OSC 12)
    // It reported its cursor shape, so that a shape set can be given back;
    // otherwise the shape is left alone.
    bool CursorShape = true;
};

// The PC's border: what a terminal larger than the screen shows around it,
// whatever its own background.
inline constexpr Attribute OutsideAttribute = ConsoleTextAttribute;

// Bytes that turn shown into wanted; everything when full (after a resize or a
// return from suspension). Only changed cells are sent. The cursor takes the
// colour of the character under it, as on the PC, so that it shows on any
// field whatever the terminal's own colours.
std::string Render_Frame(const Frame& shown, const Frame& wanted, bool full, const TerminalTraits& terminal = {});

// SGR colour parameters for an attribute: foreground 8-15 bright, background
// 8-15 bright (the blink bit is taken as bright background).
std::string Attribute_Sgr(std::uint8_t attribute);

}  // namespace textui
