// Key reading: every wait for the operator ends in one KeyCode. Characters
// give their code, extended keys 128 plus their scan code (scan codes 128-140
// give the scan code plus 6; others are dropped), and mouse actions give 128
// up, 129 down, 130 left, 131 right, 132 right button, 133 left button.
#pragma once

#include <cstdint>
#include <functional>

namespace textui {

using KeyCode = std::uint8_t;

// Named keys.
namespace keys {
inline constexpr KeyCode Backspace = 8, Tab = 9, Enter = 13, Esc = 27;
inline constexpr KeyCode MouseUp = 128, MouseDown = 129, MouseLeft = 130, MouseRight = 131;
inline constexpr KeyCode MouseRightButton = 132, MouseLeftButton = 133;
inline constexpr KeyCode ShiftTab = 143, AltE = 146, AltD = 160;
inline constexpr KeyCode F1 = 187, F10 = 196;
inline constexpr KeyCode Home = 199, Up = 200, PgUp = 201, Left = 203, Right = 205;
inline constexpr KeyCode End = 207, Down = 208, PgDn = 209, Ins = 210, Del = 211;
inline constexpr KeyCode CtrlLeft = 243, CtrlRight = 244;
}  // namespace keys

enum MouseButtons : std::uint8_t { NoButton = 0, LeftButton = 1, RightButton = 2, BothButtons = 3 };

extern bool Mouse_Present;
extern std::int16_t Mouse_Sensitivity;
// The hooks take any callable, a lambda with captures too; Reset_Key_Hooks
// puts back the do-nothing procedures below. An empty hook does nothing.
extern std::function<void()> Idle_Hook;
extern std::function<void(KeyCode& key)> Key_Read_Hook;
extern bool Key_Click;
// True when the code the last Get_Key returned is a character typed on the
// keyboard (not an extended key, not a mouse action) and Key_Read_Hook left
// it as it was. A code of 128-255 is then a character of code page 437 that
// shares its value with a mouse action or an extended key: callers take it as
// text, never as that key.
extern bool Last_Key_Typed;
// True when the code the last Get_Text_Key returned is a character of a
// paste (Last_Key_Typed is then true too). Pasted text is never a key: it
// holds no Tab, Enter or control character, and the key hook never sees it.
extern bool Last_Key_Pasted;

// Where the button was pressed whose code (132 or 133) the last Get_Key
// returned, as a text cell from 1; 0, 0 when that code came from no button
// press with a known cell (a key, a movement, a character typed, a code the
// key hook made), so that a caller can send a click to what lies under it.
struct ClickCell {
    int Column = 0;
    int Row = 0;
    bool operator==(const ClickCell&) const = default;
};
extern ClickCell Last_Click;

void No_Idle();
void No_Key_Read(KeyCode& key);

// The next key. Pasted characters are passed over: where the cursor is in
// no text, a paste does nothing.
KeyCode Get_Key();
// The same for a text field or prompt that has the cursor, which takes a
// paste as text: its characters come too, with Last_Key_Pasted set.
KeyCode Get_Text_Key();
void Reset_Key_Hooks();
bool Detect_Mouse();
void Read_Mouse(std::uint8_t& buttons, std::int16_t& column, std::int16_t& row);
void Move_Mouse(std::int16_t column, std::int16_t row);
void Init_Key_Reading();

// The tone of a refused key: hz for ms. While more keys already wait to be
// read (a paste), it starts and stops at once, so that it does not hold them up.
void Refused_Key_Tone(unsigned hz, unsigned ms);

// The KeyCode rule for an extended key's scan code; 0 means the key is dropped.
KeyCode Extended_Key_Code(std::uint8_t scan);

}  // namespace textui
