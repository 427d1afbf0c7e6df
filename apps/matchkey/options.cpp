/*
 * Turns the arguments of the command line into a Command and holds the usage text. Parse_Command
 * answers help and version first, then lets Parse_Verb take the command and its rule, then applies
 * each flag through the flag table, and last has Check_Together judge the flags as a whole. The
 * steps pass on one Options object and report trouble as a message, with an empty string for
 * success. The readers of counts and sizes here also serve the functions in the flag table.
 */
#include "apps/matchkey/options.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "apps/matchkey/column_choice.h"
#include "apps/matchkey/option_flags.h"
#include "keying/column_names.h"

using namespace matchkey;

namespace {

// The usage text before the options, and after them.
const char* const UsageStart = R"(Usage:
  matchkey address [options] [FILE]
  matchkey name [options] [FILE]
  matchkey dupes [address|person|household|street|name] [options] [FILE]
  matchkey link [RULE] --reference FILE [options] [FILE]
  matchkey purge [RULE] [options] [FILE]
  matchkey review [RULE] [options] FILE
  matchkey split --rows N [--into PREFIX] [FILE]

Reads CSV with a header row from FILE, or from standard input when FILE is
"-" or absent, and writes CSV to standard output: every input column as it
came, then the key columns.

  address   finds the columns line1, line2, city, state and zip by their
            header names (see "Column names" below; line2, city, state and
            zip may be missing and are then keyed as empty) and adds key (26
            hexadecimal digits), zip_part, street_part, house_number and
            apt_sum.
  name      finds the column name and adds key (22 hexadecimal digits).
  dupes     keys as above and adds group (records that match share a group,
            numbered from 1 in order of first appearance) and group_size.
            What matches (RULE; address when none is given):
    address    the address's components agree: house number, street
               (a typing error allowed), type, directions, unit, zip (all
               five digits; without one, the city and state); one missing
               on one side joins the one group it agrees with, never two
    person     address, and the name's parts agree (nicknames, initials,
               a middle initial or generation missing on one side); also
               reads the column name and adds name_key
    household  address, and the surnames agree; the same columns as
               person
    street     the address key alone: every house of a street in a zip
    name       the name's parts alone
  link      matches every row against the reference list (--reference)
            under RULE, one of those of dupes, and adds ref_row (the number
            of the first reference record it matches, the reference's
            records counted from 1 after its header; empty when none) and
            ref_matches (how many it matches), after the input columns
            alone. The two lists are grouped together, the reference first,
            as dupes would group them one after the other; a row matches
            the reference rows of its group.
  purge     groups as dupes does under RULE and writes one record of each
            group, its input columns alone, where the group first appears
            (see --keep, --prefer, --fill, --dropped, --decisions and
            --standardize).
  review    steps through the groups of FILE, written by dupes under RULE,
            on the terminal: records taken out of their group, the record
            to keep chosen; each decision is written to the decisions file
            at once, and purge --decisions honours them.
  split     cuts the list into shards of N rows each, every one a whole CSV
            file with the header, cut between records, named PREFIX and a
            number of six digits (shard-000001.csv, ...; .tsv with --tsv),
            and writes their names to standard output. Keying the shards
            gives the rows keying the list gives.
)";

const char* const OptionsIntro = R"(Options (a value may also follow "=", as in --jobs=4; "--" ends the options,
for a FILE that begins with "-"):
)";

// Its last paragraph speaks of "these names", so the text of Column_Names_Help has to follow it
// directly, as it does in Usage_Text.
const char* const UsageEnd = R"(
Text is UTF-8 (or as --encoding says, turned into UTF-8 as it is read);
characters are keyed in code page 437, as the form programs key them (other
characters, and bytes that are not UTF-8, as "?"; the rows with such bytes,
as a Latin-1 export has, are counted on standard error), and fields are cut
to what addrkey's form takes (39, 39, 15, 2 and 5 characters), so a key
equals the one addrkey shows for the same typing; a name is
cut to 255 characters. Lines end with LF, CRLF or a lone CR; the output ends
its lines as the input's header does, and begins with a byte order mark when
the input does. In a list of one column an empty line is a row with an empty
field; in others it is passed over and counted on standard error.

A row with fewer fields than the header is keyed with the fields missing at
its end empty, and such rows are counted on standard error (--strict refuses
them). A row with an unterminated quote, text after a closing quote, or more
fields than the header is reported on standard error with its line number
and skipped, and the lines lost are counted. Exit status: 0 when every
row was keyed; 2 when rows were skipped (by split: a record was left out), a
column is missing or two could be the same part, the input cannot be read,
the output or a temporary file cannot be written, or the command line is
wrong; 12 when memory runs out.

Column names: a part's column is the one named with its option, else the one
named like the part (line1, ..., name), exactly, else with case, blanks,
underscores and hyphens aside, else the first of these names that is there,
compared alike. Where a part's column has another name than the part's, or a
part has none, a line on standard error says which column each part is keyed
from.
)";

// The usage line of a command: "  matchkey dupes ...".
std::string Usage_Line(Verb verb) {
    const std::string start = "  matchkey " + std::string(VerbNames[static_cast<std::size_t>(verb)]) + " ";
    const std::string_view usage = UsageStart;
    // Finds the command's line in the usage block at the top, so each Verb needs a line there that
    // begins just like this, with two blanks before and one after the name. Without one, find
    // returns npos and substr throws.
    const std::size_t at = usage.find(start);
    // The added 1 keeps the line break in the result, which the caller counts on.
    return std::string(usage.substr(at, usage.find('\n', at) + 1 - at));
}

}  // namespace

std::string Usage_Text() {
    // All bits set match the commands of any row, so no block of flags is left out.
    return UsageStart + std::string("\n") + OptionsIntro + Flags_Help(~0u) + UsageEnd + Column_Names_Help();
}

// Gives the usage line and flags of one command. An empty or unknown name falls back to the whole
// usage text, so a caller may pass on a HelpFor that was never set.
std::string Command_Usage_Text(std::string_view command) {
    const std::optional<Verb> verb = Verb_Named(command);
    if (!verb) return Usage_Text();
    return "Usage:\n" + Usage_Line(*verb) + "\nOptions of " + std::string(command) + ":\n" + Flags_Help(Bit(*verb)) +
           "\nmatchkey --help tells the commands, the column names and the exit status.\n";
}

// Accepts digits alone: no sign, blank or point. The limit of 18 characters, leading zeros
// included, keeps the sum below 10^18, which fits 64 bits, so the loop needs no test for overflow.
std::optional<unsigned long long> Parse_Count(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    unsigned long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

// Reads digits and then an optional unit: K, M, G or T, alone or followed by B or iB, in either
// case, or B alone for bytes. The units are powers of 1024 in each spelling. "4G" is 4 shifted by
// 30, or 4294967296, and "512MiB" is 512 shifted by 20.
std::optional<std::size_t> Parse_Size(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Text without leading digits, such as "M", hands Parse_Count an empty view and is refused
    // there. "1.5G" gets past this with 1 but fails below, where "." is no unit.
    const auto number = Parse_Count(text.substr(0, digits));
    if (!number) return std::nullopt;
    std::string unit(text.substr(digits));
    for (char& c : unit) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    int shift = 0;
    if (!unit.empty()) {
        const std::string units = "KMGT";
        const std::size_t at = units.find(unit[0]);
        if (at == std::string::npos || !(unit.size() == 1 || unit.substr(1) == "B" || unit.substr(1) == "IB")) {
            // "B" is not among the shifted units, so it arrives here as a failed search and is the
            // one such unit that is accepted.
            return unit == "B" ? std::optional<std::size_t>(*number) : std::nullopt;
        }
        // K stands at index 0 and gives 10 bits, T at index 3 gives 40.
        shift = 10 * static_cast<int>(at + 1);
    }
    // The right side is the largest number whose shift loses no bits. For T it is 16777215, so
    // "16777216T" is refused instead of wrapping round to zero.
    if (*number > (~0ull >> shift)) return std::nullopt;
    return static_cast<std::size_t>(*number << shift);
}

std::string Size_Text(std::size_t bytes) {
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    double value = static_cast<double>(bytes);
    // The limit on u keeps it inside the five units; larger sizes stay in TiB with a number of
    // 1024 or more.
    while (value >= 1024 && u < 4) {
        value /= 1024;
        ++u;
    }
    char text[32];
    // Whole values are written without a decimal: 1048576 gives "1 MiB" and 1536 gives "1.5 KiB".
    if (u == 0 || value == std::floor(value)) {
        std::snprintf(text, sizeof text, "%.0f %s", value, units[u]);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, units[u]);
    }
    return text;
}

namespace {

// The command and its rule: the arguments they took, or the message for the user.
std::string Parse_Verb(const std::vector<std::string>& args, Options& o, std::size_t& i) {
    const std::string grouping = i < args.size() ? args[i] : "";
    const std::map<std::string, MergeCommand> merges = {
        {"link", MergeCommand::Link}, {"purge", MergeCommand::Purge}, {"review", MergeCommand::Review}};
    if (grouping == "dupes") {
        o.Dupes = true;
        ++i;
    } else if (merges.count(grouping)) {
        o.Merge = merges.at(grouping);
        ++i;
    } else if (grouping == "split") {
        // Split has no rule to read, so i stays on the command's own word, already where the
        // caller expects it.
        o.Split = true;
    }
    if (o.Split) return "";
    if (Matches_Rows(o) && (i == args.size() || !Match_Rule_Named(args[i]))) {
        // No rule: address, and what follows is an option or the FILE. A
        // word that is no file is more likely a rule mistyped.
        const std::string& next = i < args.size() ? args[i] : "";
        // A word is taken for a mistyped rule only if it is no option, has no point or slash and
        // names nothing that exists. So "dupes adress" gets the message, while "dupes list.csv"
        // goes on as the FILE even if it is missing.
        if (!next.empty() && next[0] != '-' && next.find_first_of("./") == std::string::npos &&
            ::access(next.c_str(), F_OK) != 0) {
            return "unknown rule '" + next + "': " + grouping +
                   " takes address, person, household, street or name (address when none is given)";
        }
        // The branches above moved i past the command to look for a rule. Stepping back keeps the
        // word found there from being skipped by the caller's loop.
        --i;  // the options begin here
        return "";
    }
    if (i == args.size()) return "say address, name, dupes, link, purge, review or split";
    const std::optional<MatchRule> rule = Match_Rule_Named(args[i]);
    // Without a grouping command only address and name are commands themselves. "matchkey person"
    // is a known rule in the wrong place, so its message adds that it goes with dupes.
    if (!rule || (!Matches_Rows(o) && *rule != MatchRule::Address && *rule != MatchRule::Name)) {
        return "unknown command '" + args[i] + "'" + (rule ? " (it goes with dupes)" : "");
    }
    o.Rule = *rule;
    // Every rule but name starts from the address key, and Verb_Of later reads Kind to tell the
    // plain commands address and name apart.
    o.Kind = *rule == MatchRule::Name ? KeyKind::Name : KeyKind::Address;
    return "";
}

// What the flags given say together, once each is known to go with the command.
std::string Check_Together(Options& o, const std::set<std::string_view>& given, bool have_file) {
    // Needed for flags whose value can equal the default, where the settings look the same with
    // and without them.
    const auto was_given = [&](std::string_view name) { return given.count(name) != 0; };
    const bool link = o.Merge == MergeCommand::Link, review = o.Merge == MergeCommand::Review;
    // Zero means that --rows was not given, as the flag itself refuses 0. The checks below concern
    // flags that split does not take.
    if (o.Split) return o.Shards.Rows == 0 ? "split needs --rows N, the rows of each shard" : "";
    if (o.Explain && (o.Rule == MatchRule::Street || o.Rule == MatchRule::Name)) {
        return "--explain shows the components a match compares: it goes with dupes address, person or household";
    }
    // On may have been set by --threshold, --review-band, --model or --save-model, so this message
    // can appear when --score itself was not typed.
    if (o.Score.On && o.Rule == MatchRule::Street) {
        return "--score weighs the components a match compares: it goes with address, person, household or name";
    }
    // The tests for empty names come first because two names that were not given are equal as
    // well.
    if (!o.Score.Model.empty() && !o.Score.SaveModel.empty() && o.Score.Model == o.Score.SaveModel) {
        return "--model and --save-model name one file: the model read would be written over";
    }

    if (link && o.Link.Reference.empty()) return "link needs --reference FILE, the list to match against";
    if (link && o.Link.Reference == "-" && o.File == "-") {
        return "--reference - and the list both read standard input: name a file for one of them";
    }
    if (o.Purge.Descending && o.Purge.Prefer.empty()) return "--descending goes with --prefer";
    if (was_given("--date-order") && o.Purge.Prefer.empty()) return "--date-order goes with --prefer";
    if (was_given("--keep") && !o.Purge.Prefer.empty()) return "--keep and --prefer exclude each other";
    if (review) {
        if (!have_file || o.File == "-")
            return "review reads the groups from a FILE (standard input is the terminal's)";
        // For "groups.csv" this is "groups.csv.decisions". It has to follow the check for a FILE,
        // whose name it is built from. Purge gets no such default, so its decisions are read only
        // from a name the user gives.
        if (o.Decisions.empty()) o.Decisions = o.File + ".decisions";
    }
    return "";
}

}  // namespace

Command Parse_Command(const std::vector<std::string>& args) {
    Command command;
    Options& o = command.Settings;
    // Returns a copy of the command with the settings made so far still in it, so a caller has to
    // look at Action before using them.
    auto error = [&](std::string message) {
        command.Action = CommandAction::Error;
        command.Error = std::move(message);
        if (!args.empty() && Verb_Named(args[0])) command.HelpFor = args[0];
        return command;
    };
    // The whole list is searched before anything is judged, so "dupes --bogus --help" shows the
    // options of dupes and not an error. Help also wins over --version.
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end()) {
        command.Action = CommandAction::Help;
        if (!args.empty() && Verb_Named(args[0])) command.HelpFor = args[0];
        return command;
    }
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        command.Action = CommandAction::Version;
        return command;
    }
    std::size_t i = 0;
    if (std::string wrong = Parse_Verb(args, o, i); !wrong.empty()) return error(std::move(wrong));
    // Can be fixed before the flags are read, since no flag in the table changes the command, its
    // rule or the kind of key.
    const Verb verb = Verb_Of(o);
    bool have_file = false;
    std::set<std::string_view> given;
    const Flag* misplaced = nullptr;  // the first flag given that the command does not take
    bool options_end = false;         // after "--" every argument is a FILE
    for (++i; i < args.size(); ++i) {
        // A copy, because the part from "=" on is cut off below while the message for an unknown
        // option still quotes the whole argument.
        std::string a = args[i];
        // Only the first "--" ends the options; a second one is taken as a FILE of that name.
        if (a == "--" && !options_end) {
            options_end = true;
            continue;
        }
        // A lone "-" is shorter than two characters and so counts as a FILE, which is how standard
        // input is named.
        if (options_end || a.size() < 2 || a[0] != '-') {
            if (have_file) return error("more than one FILE");
            o.File = a;
            have_file = true;
            continue;
        }
        std::optional<std::string> attached;  // --option=value
        // Only long options take a value this way, and the first "=" divides them: "--prefix=a=b"
        // sets "a=b".
        if (const std::size_t equals = a.find('='); a.rfind("--", 0) == 0 && equals != std::string::npos) {
            attached = a.substr(equals + 1);
            a.resize(equals);
        }
        const Flag* flag = Flag_Named(a);
        if (flag == nullptr || (attached && !flag->Takes_Value())) {
            return error("unknown option '" + args[i] + "'");  // an option without a value, with one, too
        }
        std::string value;
        if (attached) {
            value = *attached;
        } else if (flag->Takes_Value()) {
            if (i + 1 == args.size()) return error(a + " needs a value");
            // The next argument is taken whatever it begins with, so "--threshold -2.5" works.
            value = args[++i];
        }
        // Noted and not reported at once, so an unknown option or a bad value further on is
        // reported before it.
        if ((flag->Commands & Bit(verb)) == 0 && misplaced == nullptr) misplaced = flag;
        if (std::string wrong = flag->Set(o, value); !wrong.empty()) return error(std::move(wrong));
        // Stores the long name even when the short one was typed, so one spelling is enough for
        // Check_Together.
        given.insert(flag->Name);
    }
    // Comes before Check_Together, which supposes that each flag fits the command. "dupes --keep
    // last" ends here with "--keep goes with purge and review".
    if (misplaced != nullptr) {
        return error(std::string(misplaced->Name) +
                     (o.Split ? " does not go with split" : " goes with " + Commands_Text(misplaced->Commands)));
    }
    if (std::string wrong = Check_Together(o, given, have_file); !wrong.empty()) return error(std::move(wrong));
    return command;
}
