// The batch tool's options as one table: each flag's name, its short name,
// whether it takes a value, the commands that take it, its lines of the usage
// text and what it sets. Parse_Command reads its flags here, the checks of
// which command takes what come from it, --help is written from it, and the
// manual page's list of options is tested against it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apps/matchkey/options.h"

// The commands, in the order the usage text gives them.
enum class Verb : std::uint8_t { Address, Name, Dupes, Link, Purge, Review, Split };
inline constexpr std::array<std::string_view, 7> VerbNames = {"address", "name",   "dupes", "link",
                                                              "purge",   "review", "split"};
constexpr unsigned Bit(Verb verb) { return 1u << static_cast<unsigned>(verb); }
std::optional<Verb> Verb_Named(std::string_view name);
Verb Verb_Of(const Options& o);

struct Flag {
    std::string_view Name;   // "--jobs"
    char Short = 0;          // 'o' for -o; 0: none
    std::string_view Value;  // its value as the usage text calls it ("N"); empty: it takes none
    unsigned Commands = 0;   // the Bit of every command that takes it
    // Its lines in the usage text, one a line; empty: told with the flag
    // before it, whose lines name both.
    std::string_view Help;
    // Sets what the flag says, from its value; the message for the user when
    // the value is wrong, else "".
    std::string (*Set)(Options& o, const std::string& value) = nullptr;

    bool Takes_Value() const { return !Value.empty(); }
};

std::span<const Flag> Flags();

// The flag of "--jobs" or "-o"; nullptr for none.
const Flag* Flag_Named(std::string_view name);

// The commands of a flag for a message: "dupes, link and purge".
std::string Commands_Text(unsigned commands);

// The lines of the usage text that tell the flags of the commands in
// commands (all of them: every flag).
std::string Flags_Help(unsigned commands);
