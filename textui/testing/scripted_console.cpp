/*
 * Stands in for the real console in tests: a queue of scripted steps is the input and a counter of
 * milliseconds is the clock. The Script_ functions add steps at the back; when the program under
 * test waits for input, the backend functions take them from the front and deliver them as keys,
 * decoded bytes or mouse events. Time passes only through waits, sleeps and pause steps, so no
 * test waits in earnest. All state is global to the file, and Start_Scripted_Console empties the
 * queue, so it must run before anything is scripted.
 */
#include "textui/testing/scripted_console.h"

#include <deque>
#include <variant>

#include "common/cp437.h"
#include "common/program_services.h"
#include "textui/input/key_reading.h"
#include "textui/screen/console.h"
#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"
#include "textui/terminal/input_delivery.h"
#include "textui/terminal/key_decoder.h"

namespace textui {

namespace {

struct MoveStep {
    int dx, dy;
};
struct ButtonStep {
    bool left, pressed;
};
struct PauseStep {
    unsigned ms;
};
using Step = std::variant<KeyStroke, std::string, MoveStep, ButtonStep, PauseStep>;

std::deque<Step> Steps;
long long Now = 0;
std::vector<ToneEvent> ToneLog;
int ShowCount = 0;
// Timed waits in a row that found no step; the next step taken sets it back to 0.
int IdlePolls = 0;
// Kept from one step to the next, as bytes and the passing of time both work on the same decoder.
KeyDecoder Decoder;
PointerTracker Pointer;

// A program that polls this often without input has nothing more to do in a test.
constexpr int MaxIdlePolls = 1000;

// The clock moves first, so that the decoder judges its time-outs by the new time; whatever it
// gives up waiting for is delivered like any other input.
void Pass_Time(unsigned ms) {
    Now += ms;
    std::vector<DecodedInput> decoded;
    Decode_Timeout(Decoder, Now, decoded);
    Deliver_Input(Pointer, decoded);
}

// Key strokes go straight to the key queue; only byte strings pass through the decoder, as a
// terminal's input would.
void Deliver(const Step& step) {
    if (const auto* key = std::get_if<KeyStroke>(&step)) {
        Push_Key(*key);
    } else if (const auto* bytes = std::get_if<std::string>(&step)) {
        std::vector<DecodedInput> decoded;
        Decode_Bytes(Decoder, *bytes, Now, decoded);
        Deliver_Input(Pointer, decoded);
    } else if (const auto* move = std::get_if<MoveStep>(&step)) {
        Mouse_Moved(move->dx, move->dy);
    } else if (const auto* button = std::get_if<ButtonStep>(&step)) {
        Mouse_Button(button->left, button->pressed);
    } else if (const auto* pause = std::get_if<PauseStep>(&step)) {
        Pass_Time(pause->ms);
    }
}

void Show() { ++ShowCount; }

void Poll_Input(int wait_ms) {
    if (wait_ms == 0) return;  // a look that does not wait finds only what a step already delivered
    if (Steps.empty()) {
        // A negative wait has no limit and could never end without steps, so it throws at once.
        // Timed waits may come up empty 1000 times in a row; the next one throws.
        if (wait_ms < 0 || ++IdlePolls > MaxIdlePolls) throw ScriptExhausted{};
        Now += wait_ms;
        return;
    }
    IdlePolls = 0;
    // Copied before the pop, which destroys the element at the front.
    const Step step = Steps.front();
    Steps.pop_front();
    Deliver(step);
}

void Tone_On(unsigned hz) { ToneLog.push_back({Now, hz}); }
void Tone_Off() { ToneLog.push_back({Now, 0}); }
// Moves the clock only: steps due in that time stay queued until the program next looks for input.
void Sleep(unsigned ms) { Now += ms; }

// The steps scripted for that much time arrive: every step up to the pause
// that outlasts the wait, which is left shorter for the next look.
void Wait_Reading_Input(unsigned ms) {
    // With 50 ms to wait and a pause of 20, a key and a pause of 100 queued, the first pause
    // leaves 30, the key arrives, and the second pause is cut to 70. The 30 left over pass after
    // the loop.
    while (ms > 0 && !Steps.empty()) {
        if (auto* pause = std::get_if<PauseStep>(&Steps.front()); pause && pause->ms > ms) {
            pause->ms -= ms;
            break;
        }
        const Step step = Steps.front();
        Steps.pop_front();
        if (const auto* pause = std::get_if<PauseStep>(&step)) {
            ms -= pause->ms;
            Pass_Time(pause->ms);
        } else {
            Deliver(step);
        }
    }
    // Also reached when the steps run out: the rest of the wait simply passes and, unlike in
    // Poll_Input, nothing is thrown.
    Pass_Time(ms);
}
int Rows() { return MaxScreenRows; }

// Throws instead of ending the process, so that a test can catch the stop and look at its code and
// message.
[[noreturn]] void Throwing_Stop(int code, std::string_view message) { throw ScriptStopped{code, std::string(message)}; }

}  // namespace

void Start_Scripted_Console(bool mouse) {
    Steps.clear();
    Now = 0;
    ToneLog.clear();
    ShowCount = 0;
    IdlePolls = 0;
    Decoder = KeyDecoder{};
    Pointer = PointerTracker{};
    DisplayMemory.fill(0);
    Cursor = HardwareCursor{};
    Mouse = MouseState{};
    // Set after the reset above, which would otherwise wipe it.
    Mouse.Reporting = mouse;
    // Installed before Console_Start and the Init_ calls, so that whatever they ask of the backend
    // is answered here.
    Set_Console_Backend({Show, Poll_Input, Tone_On, Tone_Off, Sleep, Rows, Wait_Reading_Input});
    matchkey::Stop_Hook = Throwing_Stop;
    Console_Start();
    Init_Screen_Writing();
    Init_Key_Reading();
    Init_Screen_Rects();
    Clear_Screen();
}

void Script_Keys(std::initializer_list<std::uint8_t> codes) {
    for (std::uint8_t code : codes) Script_Key(code);
}

// Codes below 128 are characters, 128 to 131 pointer moves, 132 a right click and 133 a left one.
// The rest are keys with character 0 and a scan code: 134 to 142 give 128 to 136 (less 6), and
// from 143 on they give 15 and up (less 128).
void Script_Key(std::uint8_t code) {
    if (code >= 128 && code <= 131) {  // the pointer moved two cells from the centre
        const int dx = code == 130 ? -2 : code == 131 ? 2 : 0;
        const int dy = code == 128 ? -2 : code == 129 ? 2 : 0;
        Steps.push_back(MoveStep{dx, dy});
    } else if (code == 132 || code == 133) {  // a click, let go as a hand does
        Steps.push_back(ButtonStep{code == 133, true});
        Steps.push_back(PauseStep{ClickMs});
        Steps.push_back(ButtonStep{code == 133, false});
    } else if (code < 128) {
        Steps.push_back(KeyStroke{code, 0});
    } else if (code >= 134 && code <= 142) {
        Steps.push_back(KeyStroke{0, static_cast<std::uint8_t>(code - 6)});
    } else {
        Steps.push_back(KeyStroke{0, static_cast<std::uint8_t>(code - 128)});
    }
}

// Every byte is sent as a character, also those from 128 up, which Script_Key would turn into
// mouse steps or scan codes.
void Script_Text(std::string_view text) {
    for (char c : text) Steps.push_back(KeyStroke{static_cast<std::uint8_t>(c), 0});
}

void Script_Scan(std::uint8_t scan) { Steps.push_back(KeyStroke{0, scan}); }
void Script_Bytes(std::string_view bytes) { Steps.push_back(std::string(bytes)); }
void Script_Mouse_Move(int dx, int dy) { Steps.push_back(MoveStep{dx, dy}); }
void Script_Mouse_Button(bool left, bool pressed) { Steps.push_back(ButtonStep{left, pressed}); }
void Script_Pause(unsigned ms) { Steps.push_back(PauseStep{ms}); }
std::size_t Script_Steps_Left() { return Steps.size(); }

long long Virtual_Now() { return Now; }
const std::vector<ToneEvent>& Tones() { return ToneLog; }
int Shows() { return ShowCount; }

std::string Screen_Cells(int x, int y, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Two bytes a cell, character first, with x and y counted from 1: column 3 of row 2 is at
        // (80 + 2) * 2 = 164. A count that passes column 80 runs on into the next row, and cells
        // past the end of the memory are left out.
        const std::size_t at = static_cast<std::size_t>(((y - 1) * ScreenColumns + (x - 1 + i)) * 2);
        if (at < DisplayMemory.size()) matchkey::Append_Utf8(text, matchkey::Cp437ToUnicode[DisplayMemory[at]]);
    }
    return text;
}

std::string Screen_Text(int y) { return Screen_Cells(1, y, ScreenColumns); }

// The raw code page bytes, one per cell, so that column x is at index x - 1; in Screen_Text a
// character may take several bytes.
std::string Screen_Chars(int y) {
    std::string chars;
    for (int x = 1; x <= ScreenColumns; ++x) {
        chars += static_cast<char>(DisplayMemory[((y - 1) * ScreenColumns + (x - 1)) * 2]);
    }
    return chars;
}

// The attribute is the byte after the character. Both coordinates count from 1 and must lie on the
// screen, as the index is not checked.
std::uint8_t Screen_Attr(int x, int y) { return DisplayMemory[((y - 1) * ScreenColumns + (x - 1)) * 2 + 1]; }

}  // namespace textui
