// The command line of the form programs addrkey and namekey: they take no
// arguments, and answer --help and --version as programs do.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Prints the usage for --help, the version for --version, and ends the
// program; any other argument is refused with the usage on standard error and
// status 2. Returns only when there is no argument, for the form to start.
inline void Take_Form_Program_Arguments(int argc, char** argv, const char* name, const char* purpose) {
    if (argc <= 1) return;
    const std::string usage = std::string("Usage: ") + name + " [--help | --version]\n" + purpose +
                              "\nThe keys and the mouse are described in " + name + "(1).\n";
    const std::string_view argument = argv[1];
    std::string answer;
    if (argc == 2 && argument == "--help") {
        answer = usage;
    } else if (argc == 2 && argument == "--version") {
        answer = std::string(name) + " " + MATCHKEY_VERSION + "\n";
    } else {
        std::fprintf(stderr, "%s: unexpected argument \"%s\"\n%s", name, argv[argc == 2 ? 1 : 2], usage.c_str());
        std::exit(2);
    }
    // A lost write fails like any other.
    if (std::fputs(answer.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write the output: %s\n", name, std::strerror(errno));
        std::exit(1);
    }
    std::exit(0);
}
