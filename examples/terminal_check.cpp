// Shows what the terminal backend does: boxes in every style, the sixteen
// colours on eight backgrounds, the cursor shapes, and the code of every key
// read. It also ends in each of the ways a program can end, so that tests can
// check that the terminal is given back each time.
//
// Keys: F2/F3/F4 cursor underline/half/block; F5 error stop (status 10);
// F6 out of memory (status 12); F7 a crash (SIGSEGV); F8 abort (SIGABRT);
// F9 beep; F10 the normal end (status 0); Ctrl-P a boxed yes/no prompt.
// Anything else is shown.
#include <csignal>
#include <cstdlib>
#include <string>

#include "common/program_services.h"
#include "textui/input/key_reading.h"
#include "textui/input/line_editor.h"
#include "textui/input/yes_no.h"
#include "textui/screen/console.h"
#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"
#include "textui/terminal/terminal.h"
#include "textui/text/conversions.h"

using namespace matchkey;
using namespace textui;

namespace {

void Draw() {
    Clear_Screen();
    Write_At(2, 1, 15, 1, Text(" F2-F4 cursor  F5 error  F6 memory  F7 crash  F8 abort  F9 beep  F10 end "));
    for (int style = 1; style <= 4; ++style) {
        const auto x = static_cast<std::int16_t>(2 + (style - 1) * 12);
        Draw_Box(x, 3, static_cast<std::int16_t>(x + 9), 6, 14, 1, static_cast<std::int16_t>(style));
        Write_At(static_cast<std::uint8_t>(x + 2), 4, 15, 1, Text("style " + std::to_string(style)));
    }
    Draw_Box(50, 3, 59, 6, 12, 0, 219);
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            Write_At(static_cast<std::uint8_t>(2 + fg * 3), static_cast<std::uint8_t>(8 + bg),
                     static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg),
                     Text(fg < 10 ? " " + std::to_string(fg) + " " : std::to_string(fg) + " "));
        }
    }
    Write_At(2, 17, 7, 0, Text("Code page 437: \xfa \x0f \x82 \x9c \xe1 \xb0\xb1\xb2\xdb"));
    Write_At(2, 19, 7, 0, Text("Type here:"));
    Write_At(13, 19, 0, 7, Text(std::string(40, ' ')));
}

}  // namespace

int main() {
    Start_Terminal("terminal_check");
    Console_Start();
    Init_Screen_Writing();
    Init_Key_Reading();
    Init_Screen_Rects();
    Init_Line_Editor();
    Draw();
    std::string typed;
    std::string recent;  // the last 30 keys, for checking that none is lost
    long keys_read = 0;
    for (;;) {
        Place_Cursor(static_cast<std::uint8_t>(13 + typed.size()), 19);
        const KeyCode key = Get_Text_Key();  // the line to type into takes pastes
        ++keys_read;
        recent += key >= 32 && key < 127 ? static_cast<char>(key) : '.';
        if (recent.size() > 30) recent.erase(0, recent.size() - 30);
        Write_At(2, 21, 7, 0,
                 Text("Last key code: " + std::to_string(key) + (Last_Key_Pasted ? " (pasted)" : "") + "          "));
        Write_At(2, 23, 7, 0, Text("Keys read: " + std::to_string(keys_read) + " [" + recent + "]"));
        if (Last_Key_Pasted) {  // text, never a key that acts
            if (typed.size() < 40) typed += static_cast<char>(key);
            Write_At(13, 19, 0, 7, Text(typed));
            continue;
        }
        switch (key) {
            case 188: Cursor_Normal(); break;
            case 189: Cursor_Half(); break;
            case 190: Cursor_Block(); break;
            case 191: Stop_Program(10, "terminal_check: stopped as after a form error");
            case 192: Take_Block(HeapCapacity + 1); break;
            case 193: std::raise(SIGSEGV); break;
            case 194: std::abort();
            case 195:
                Sound(500);
                Delay(50);
                No_Sound();
                break;
            case 196: Clear_Screen(); return 0;
            case 16: {
                // The prompt's box goes away again with what it covered.
                std::uint8_t under[80 * 3 * 2];
                Save_Rect(1, 21, 80, 23, under);
                bool answer = false;
                Ask_Yes_No(25, 22, Text("Again? "), 1, answer);
                Restore_Rect(1, 21, 80, 23, under);
                Write_At(2, 24, 7, 0, Text(std::string("Answer: ") + (answer ? "yes" : "no ")));
                break;
            }
            default:
                if (key >= 32 && key < 128 && typed.size() < 40) {
                    typed += static_cast<char>(key);
                    Write_At(13, 19, 0, 7, Text(typed));
                } else if (key == 8 && !typed.empty()) {
                    typed.pop_back();
                    Write_At(13, 19, 0, 7, Text(typed + " "));
                }
        }
    }
}
