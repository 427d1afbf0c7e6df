// The start-up of a program on the text screen: the terminal, then every
// toolkit module in the order their start-ups depend on.
#pragma once

namespace textui {

// Takes over the terminal for the named program (or ends it with a clear
// message when it cannot run there) and starts the console, screen writing,
// key reading, screen rectangles, the line editor and the form engine.
void Start_Toolkit(const char* program_name);

}  // namespace textui
