// Hands decoded terminal input to the console: keys to the keyboard queue,
// mouse reports to the mouse state. The real terminal and the scripted
// console share it, so that a test's bytes act as a terminal's do.
#pragma once

#include <vector>

#include "textui/terminal/key_decoder.h"

namespace textui {

// Where the terminal last reported the pointer: reports give cells, the
// console counts movement from one report to the next while a button is held.
struct PointerTracker {
    bool Known = false;
    int Column = 0;
    int Row = 0;
};

void Deliver_Input(PointerTracker& pointer, const std::vector<DecodedInput>& inputs);

}  // namespace textui
