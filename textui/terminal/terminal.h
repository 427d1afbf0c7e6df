// The real terminal: the one place that touches it. It takes the terminal
// over (raw input, alternate screen, mouse reports), shows the in-memory
// screen, decodes input into keys, and gives the terminal back on every
// ending: the normal end, a stop, a fatal signal, and around a suspension.
#pragma once

namespace textui {

// Takes over the terminal for the program of that name. When standard input
// or output is no terminal, or the terminal cannot show the screen, it says
// so on standard error and exits with status 1 before touching anything.
void Start_Terminal(const char* program_name);

// Whether the program of that name can take over the terminal: when it
// cannot, it says so and exits as Start_Terminal does (with status 1, or
// the program's own status for a failure), touching nothing. For a program
// with work to do before it starts.
void Check_Terminal(const char* program_name, int failure_status = 1);

// Gives the terminal back as it was; safe to call more than once.
void Restore_Terminal();

}  // namespace textui
