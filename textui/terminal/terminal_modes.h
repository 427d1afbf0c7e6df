// What the backend sends a terminal to take it over and to give it back, and
// what it asks the terminal first, so that what it changes can be given back
// as it was. Pure: answers in, bytes out.
#pragma once

#include <string>
#include <string_view>

namespace textui {

// What the terminal said of itself at the start.
struct TerminalReport {
    int CursorShape = -1;      // its cursor shape as a DECSCUSR number (0-6); -1 it did not say
    std::string CursorColour;  // its cursor colour as it said it (rgb:RRRR/GGGG/BBBB); empty it did not say
    bool Answered = false;     // its device attributes came, so no other answer will
    // OSC 112 gives it its own cursor colour back (rxvt ignores it).
    bool ResetsCursorColour = true;
    // The window's size before the program had it made larger (xterm and
    // urxvt grow on request and keep the new size): asked for again at the
    // end. 0 when the program changed no size.
    int GrownFromColumns = 0;
    int GrownFromRows = 0;
};

// The cursor's colour is set while the program runs only where it can be
// given back: the terminal reported it, or takes OSC 112.
bool May_Set_Cursor_Colour(const TerminalReport& report);

// The questions, in the order a terminal answers them: the cursor shape
// (DECRQSS), the cursor colour (OSC 12), and last the device attributes,
// which every terminal answers, so that their answer ends the wait for the
// others. Not sent to the Linux console, which knows none of the first two.
inline constexpr std::string_view QueryBytes = "\x1bP$q q\x1b\\\x1b]12;?\a\x1b[c";

// Takes one answer (the whole sequence, as the key decoder gives it);
// anything unexpected is ignored.
void Take_Reply(TerminalReport& report, std::string_view reply);

// What takes the terminal over: the alternate screen, mouse reports,
// bracketed pastes, and in
// xterm Alt keys as an ESC prefix (its own setting saved first). The Linux
// console gets nothing: it knows none of these and sends Alt as ESC anyway.
std::string Enter_Bytes(bool linux_console);

// What gives it back: bracketed pastes and mouse reports off, the screen cleared in the terminal's
// own colours (what a terminal without an alternate screen keeps showing), the
// cursor's shape and colour as the terminal reported them (a shape it did not
// report was never changed; a colour it did not report is reset, or was never
// changed), the window's size where the program had it grown, the cursor
// shown, the normal screen, xterm's Alt setting as it was.
std::string Restore_Bytes(const TerminalReport& report, bool linux_console);

}  // namespace textui
