/*
 * Builds the message shown when the terminal is smaller than 80x25. Multiplexer_From works out
 * from environment values what the program runs under, Size_Notice picks the advice to match, and
 * Wrap_Words breaks the text to the width at hand. The functions share no state and print nothing;
 * the caller gets the lines.
 */
#include "textui/terminal/size_notice.h"

#include <algorithm>
#include <cstddef>

namespace textui {

// Null and empty values count as unset. The tmux test comes first because TERM inside tmux may
// also begin with "screen": with TMUX set and TERM "screen-256color" the answer is Tmux.
Multiplexer Multiplexer_From(const char* tmux, const char* sty, const char* term) {
    const std::string_view t = term != nullptr ? term : "";
    if ((tmux != nullptr && *tmux != '\0') || t.starts_with("tmux")) return Multiplexer::Tmux;
    if ((sty != nullptr && *sty != '\0') || t.starts_with("screen")) return Multiplexer::Screen;
    return Multiplexer::None;
}

// Widths are counted in bytes. Runs of blanks shrink to one, and an empty paragraph gives an empty
// line, as does an empty text.
std::vector<std::string> Wrap_Words(std::string_view text, int width) {
    // At least 1, or the cutting loop below would take nothing off a long word and never end.
    const auto w = static_cast<std::size_t>(std::max(width, 1));
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        while (!paragraph.empty()) {
            const std::size_t blank = paragraph.find(' ');
            std::string_view word = paragraph.substr(0, blank);
            paragraph.remove_prefix(blank == std::string_view::npos ? paragraph.size() : blank + 1);
            if (word.empty()) continue;
            if (!line.empty() && line.size() + 1 + word.size() > w) {
                lines.push_back(line);
                line.clear();
            }
            // With width 4, "abcdefghij" gives "abcd" and "efgh", and "ij" starts the next line.
            while (word.size() > w) {  // no break in it: cut
                if (!line.empty()) lines.push_back(line);
                lines.emplace_back(word.substr(0, w));
                line.clear();
                word.remove_prefix(w);
            }
            if (!line.empty()) line += ' ';
            line += word;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Size_Notice(std::string_view program, int columns, int rows, Multiplexer under) {
    std::string text = std::string(program) + " needs a terminal of at least 80 columns and 25 rows. This one is " +
                       std::to_string(columns) + "x" + std::to_string(rows) + ": please make it larger.\n\n";
    switch (under) {
        case Multiplexer::Tmux:
            text +=
                "Inside tmux, enlarge the pane: zoom it (the prefix key, then z) or close the panes beside it, "
                "and make the window around tmux at least 26 rows high, one more for tmux's status line.";
            break;
        case Multiplexer::Screen:
            text +=
                "Inside GNU screen, enlarge the window: leave split regions (the prefix key, then Q), and make "
                "the window around screen larger; a status line takes one more row.";
            break;
        case Multiplexer::None:
            text +=
                "Drag the window's corner until it is 80x25 or more, or start the terminal at that size: "
                "xterm -geometry 80x25, urxvt -geometry 80x25.";
            break;
    }
    return Wrap_Words(text, columns);
}

}  // namespace textui
