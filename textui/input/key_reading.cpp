#include "textui/input/key_reading.h"

#include "textui/screen/console.h"

namespace textui {

bool Mouse_Present = false;
std::int16_t Mouse_Sensitivity = 0;
void No_Idle() {}
void No_Key_Read(KeyCode&) {}
std::function<void()> Idle_Hook = No_Idle;
std::function<void(KeyCode& key)> Key_Read_Hook = No_Key_Read;
bool Key_Click = false;
bool Last_Key_Typed = false;
bool Last_Key_Pasted = false;
ClickCell Last_Click;

namespace {

constexpr std::int16_t CentreColumn = 40;
constexpr std::int16_t CentreRow = 13;
constexpr unsigned ButtonPauseMs = 200;

void Click() {
    if (!Key_Click) return;
    Sound(1000);
    Sound(50);
    Delay(5);
    No_Sound();
}

// Presses of a button since the last query, which resets the count.
int Press_Count(bool left) {
    int& count = left ? Mouse.LeftPresses : Mouse.RightPresses;
    const int presses = count;
    count = 0;
    return presses;
}

// Buttons pressed since their presses were last drained, down or not: a
// click whose press and release came in one read is over before any pass
// sees the button down, and still counts as that button.
std::uint8_t Pressed_Since_Drained() {
    return static_cast<std::uint8_t>((Mouse.LeftPresses > 0 ? LeftButton : 0) |
                                     (Mouse.RightPresses > 0 ? RightButton : 0));
}

// Both buttons give no code; presses of a button already let go are over, so
// that they do not make a later click of the other button look like both.
void Forget_Released_Presses() {
    if (!Mouse.Left) Press_Count(true);
    if (!Mouse.Right) Press_Count(false);
}

}  // namespace

KeyCode Extended_Key_Code(std::uint8_t s) {
    if (s == 15 || (s >= 16 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) || (s >= 59 && s <= 68) ||
        (s >= 71 && s <= 73) || s == 75 || s == 77 || (s >= 79 && s <= 127)) {
        return static_cast<KeyCode>(128 + s);
    }
    if (s >= 128 && s <= 140) return static_cast<KeyCode>(s + 6);
    return 0;
}

bool Detect_Mouse() { return Mouse.Reporting; }

void Read_Mouse(std::uint8_t& buttons, std::int16_t& column, std::int16_t& row) {
    column = static_cast<std::int16_t>(Mouse.X / 8 + 1);
    row = static_cast<std::int16_t>(Mouse.Y / 8 + 1);
    buttons = static_cast<std::uint8_t>((Mouse.Left ? LeftButton : 0) | (Mouse.Right ? RightButton : 0));
}

void Move_Mouse(std::int16_t column, std::int16_t row) {
    Mouse.X = 8 * column - 1;
    Mouse.Y = 8 * row - 1;
}

namespace {

// Waits until a mouse action comes (true: its code and the cell of its press
// in code and click) or a key waits to be read (false).
bool Wait_For_Mouse_Or_Key(KeyCode& code, ClickCell& click) {
    bool event = false;
    bool stop = false;
    if (Mouse_Present) Move_Mouse(CentreColumn, CentreRow);
    while (!stop) {
        if (Idle_Hook) Idle_Hook();
        if (Mouse_Present) {
            std::uint8_t buttons;
            std::int16_t column, row;
            Read_Mouse(buttons, column, row);
            buttons |= Pressed_Since_Drained();
            if (buttons == LeftButton || buttons == RightButton) {
                const bool left = buttons == LeftButton;
                code = left ? keys::MouseLeftButton : keys::MouseRightButton;
                event = true;
                click = {Mouse.PressColumn, Mouse.PressRow};
                // The release comes in during the pause, so that one click is
                // one code; a button still down after it gives its code again.
                Delay_Reading_Input(ButtonPauseMs);
                while (Press_Count(left) != 0) {
                }
            } else if (buttons == BothButtons) {
                Forget_Released_Presses();
            }
            const auto down = static_cast<std::int16_t>(row - CentreRow);
            const auto right = static_cast<std::int16_t>(column - CentreColumn);
            KeyCode moved = 0;
            if (down > 1) {
                moved = keys::MouseDown;
            } else if (-down > 1) {
                moved = keys::MouseUp;
            } else if (right > Mouse_Sensitivity) {
                moved = keys::MouseRight;
            } else if (-right > Mouse_Sensitivity) {
                moved = keys::MouseLeft;
            }
            if (moved != 0) {  // a movement replaces a button code of the same pass
                code = moved;
                event = true;
                click = {};
            }
        }
        if (event || Key_Pressed()) stop = true;
    }
    return event;
}

// Reads the key that waits; false when it is a character of a paste that the
// caller does not take, read and passed over.
bool Read_Waiting_Key(bool taking_paste, KeyCode& code, bool& typed, bool& pasted) {
    for (;;) {
        const std::uint8_t c = Read_Key();
        if (c != 0) {
            pasted = Key_Was_Pasted();
            if (pasted && !taking_paste) return false;
            if (!pasted) Click();
            code = c;
            typed = true;
            return true;
        }
        Click();
        code = Extended_Key_Code(Read_Key());
        if (code != 0) return true;
    }
}

KeyCode Next_Key(bool taking_paste) {
    KeyCode code = 0;
    ClickCell click;
    bool typed = false;
    bool pasted = false;
    for (;;) {
        click = {};
        typed = pasted = false;
        if (Wait_For_Mouse_Or_Key(code, click) || Read_Waiting_Key(taking_paste, code, typed, pasted)) break;
    }
    const KeyCode read = code;
    if (Key_Read_Hook && !pasted) Key_Read_Hook(code);
    Last_Key_Typed = typed && code == read;
    Last_Key_Pasted = pasted;
    Last_Click = code == read ? click : ClickCell{};
    return code;
}

}  // namespace

KeyCode Get_Key() { return Next_Key(false); }

KeyCode Get_Text_Key() { return Next_Key(true); }

void Reset_Key_Hooks() {
    Idle_Hook = No_Idle;
    Key_Read_Hook = No_Key_Read;
    Key_Click = false;
}

void Init_Key_Reading() {
    Mouse_Present = Detect_Mouse();
    if (Mouse_Present) Mouse_Sensitivity = 1;
    Last_Key_Typed = false;
    Last_Key_Pasted = false;
    Last_Click = {};
    Reset_Key_Hooks();
}

void Refused_Key_Tone(unsigned hz, unsigned ms) {
    Sound(hz);
    if (!Key_Waiting()) Delay(ms);
    No_Sound();
}

}  // namespace textui
