// What a window too small for the screen shows: what is needed, and how to
// get it where the program runs (a terminal window, or a pane of tmux or GNU
// screen, whose status line takes a row).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace textui {

enum class Multiplexer { None, Tmux, Screen };

// The multiplexer the program runs under, from its environment (TMUX, STY)
// and TERM.
Multiplexer Multiplexer_From(const char* tmux, const char* sty, const char* term);

// The notice as lines of at most columns characters, broken between words.
std::vector<std::string> Size_Notice(std::string_view program, int columns, int rows, Multiplexer under);

// Text in lines of at most width characters, broken between words; a word
// longer than a line is cut. A new line in text starts a new line; an empty
// one is kept.
std::vector<std::string> Wrap_Words(std::string_view text, int width);

}  // namespace textui
