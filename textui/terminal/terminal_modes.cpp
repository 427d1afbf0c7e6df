#include "textui/terminal/terminal_modes.h"

#include <string>

namespace textui {

namespace {

constexpr std::string_view StringEnd = "\x1b\\";

// The text of a colour as terminals write it (rgb:ffff/0000/0000, #ff0000):
// nothing that could end the sequence it is sent back in.
bool Is_Colour_Text(std::string_view text) {
    if (text.empty() || text.size() > 40) return false;
    for (char c : text) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' ||
                        c == '/' || c == '#' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// "ESC P 1 $ r N SP q ESC \": the cursor shape N.
void Take_Cursor_Shape(TerminalReport& report, std::string_view reply) {
    if (!reply.starts_with("\x1bP") || !reply.ends_with(" q\x1b\\")) return;
    std::string_view body = reply.substr(2, reply.size() - 2 - 4);
    if (!body.starts_with("1$r") && !body.starts_with("0$r")) return;
    body.remove_prefix(3);
    if (body.size() != 1 || body[0] < '0' || body[0] > '6') return;
    report.CursorShape = body[0] - '0';
}

// "ESC ] 12 ; COLOUR" ended by BEL or ESC \.
void Take_Cursor_Colour(TerminalReport& report, std::string_view reply) {
    constexpr std::string_view Start = "\x1b]12;";
    if (!reply.starts_with(Start)) return;
    std::string_view colour = reply.substr(Start.size());
    if (colour.ends_with('\a')) {
        colour.remove_suffix(1);
    } else if (colour.ends_with(StringEnd)) {
        colour.remove_suffix(StringEnd.size());
    } else {
        return;
    }
    if (Is_Colour_Text(colour)) report.CursorColour = std::string(colour);
}

}  // namespace

void Take_Reply(TerminalReport& report, std::string_view reply) {
    if (reply.starts_with("\x1b[?") && reply.ends_with('c')) {
        report.Answered = true;
    } else if (reply.starts_with("\x1bP")) {
        Take_Cursor_Shape(report, reply);
    } else if (reply.starts_with("\x1b]")) {
        Take_Cursor_Colour(report, reply);
    }
}

bool May_Set_Cursor_Colour(const TerminalReport& report) {
    return !report.CursorColour.empty() || report.ResetsCursorColour;
}

std::string Enter_Bytes(bool linux_console) {
    if (linux_console) return "";
    // Alt as an ESC prefix (xterm's metaSendsEscape, saved first), the
    // alternate screen, mouse reports in SGR form: presses, releases and
    // movement while a button is held, not every crossing of the pointer;
    // pastes bracketed, so that they are told from typing.
    return "\x1b[?1036s\x1b[?1036h\x1b[?1049h\x1b[?1002h\x1b[?1006h\x1b[?2004h";
}

std::string Restore_Bytes(const TerminalReport& report, bool linux_console) {
    const std::string clear = "\x1b[0m\x1b[2J\x1b[H";
    if (linux_console) return clear + "\x1b[?25h";
    std::string bytes = "\x1b[?2004l\x1b[?1002l\x1b[?1006l" + clear;
    if (report.CursorShape >= 0) {
        bytes += "\x1b[";
        bytes += std::to_string(report.CursorShape);
        bytes += " q";
    }
    if (!report.CursorColour.empty()) {
        bytes += "\x1b]12;" + report.CursorColour + "\a";
    } else if (report.ResetsCursorColour) {
        bytes += "\x1b]112\a";
    }
    if (report.GrownFromColumns > 0 && report.GrownFromRows > 0) {
        bytes += "\x1b[8;" + std::to_string(report.GrownFromRows) + ";" + std::to_string(report.GrownFromColumns) + "t";
    }
    // The Alt setting before the screen: whatever a terminal may make of the
    // restore, leaving the alternate screen puts the cursor back last.
    bytes += "\x1b[?25h\x1b[?1036r\x1b[?1049l";
    return bytes;
}

}  // namespace textui
