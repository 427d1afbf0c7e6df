/*
 * Keeps the command-line flags as one constant table and answers questions about it. Each row
 * pairs a flag's names and help lines with the set of commands that take it and a small function
 * that writes its value straight into Options. That function returns an empty string when the
 * value is good and a message for the user when it is not, and the parser stops at the first
 * message. The lookups hand out pointers into the table, and the help text is built by walking it
 * in order, so the order of the rows is also the order the user reads.
 */
#include "apps/matchkey/option_flags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace matchkey;

namespace {

// The sets of commands that the table's rows name, one bit for each Verb. Address is bit 0 and
// Review bit 5, so Keying is 63; with Split, bit 6, Every is 127. A new command has to be added to
// the sets it belongs to, or the parser turns down their flags for it.
constexpr unsigned Keying =
    Bit(Verb::Address) | Bit(Verb::Name) | Bit(Verb::Dupes) | Bit(Verb::Link) | Bit(Verb::Purge) | Bit(Verb::Review);
constexpr unsigned Every = Keying | Bit(Verb::Split);
// Keying without review, so --output or --encoding given to review is answered with the list of
// the five commands named here.
constexpr unsigned Writing =
    Bit(Verb::Address) | Bit(Verb::Name) | Bit(Verb::Dupes) | Bit(Verb::Link) | Bit(Verb::Purge);
// The commands that put records into groups under a rule: bits 2, 3 and 4, or 28. The flags for
// memory, temporary files and scoring carry this set.
constexpr unsigned Grouping = Bit(Verb::Dupes) | Bit(Verb::Link) | Bit(Verb::Purge);

// One byte, and none the added columns may hold unquoted: a digit or a
// hexadecimal letter (keys, numbers), "-" (a negative house number), a quote
// or a line end.
std::optional<char> Parse_Delimiter(const std::string& text) {
    // The spelled-out tabs come before the test of length, because a backslash with a t is two
    // characters and "tab" is three; the test below would refuse both.
    if (text == "\\t" || text == "tab" || text == "\t") return '\t';
    // Refuses an empty value, and also one character outside ASCII typed in UTF-8, since that
    // takes more than one byte.
    if (text.size() != 1) return std::nullopt;
    const char c = text[0];
    const bool hex_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (hex_digit || c == '-' || c == '"' || c == '\r' || c == '\n') return std::nullopt;
    return c;
}

// Gives --help and --version a function to call like the other rows have, because Parse_Command
// calls Set without testing it for null.
std::string Set_Nothing(Options&, const std::string&) { return ""; }

// A file or column named by a flag, which may not be empty.
std::string Named(std::string& into, const std::string& value, const char* flag, const char* what) {
    // An empty name has to be refused here because Check_Together reads an empty Reference,
    // Prefer, Model or Decisions as a flag that was not given. For example, "--output=" ends in
    // "--output needs a file".
    if (value.empty()) return std::string(flag) + " needs a " + what;
    into = value;
    return "";
}

// Sets which rows link writes. All stands for neither flag seen yet, so the same flag may be
// repeated, while --matched followed by --unmatched is refused, as is the other order.
std::string Link_Rows(Options& o, LinkRows rows) {
    if (o.Link.Rows != LinkRows::All && o.Link.Rows != rows) return "--matched and --unmatched exclude each other";
    o.Link.Rows = rows;
    return "";
}

// Records the header name for one part of the address or name. Unlike Named it lets an empty value
// through, because an empty name is how the user says that the list has no such column.
template <std::size_t N>
std::string Column(Options& o, const char (&part)[N], const std::string& value) {
    o.Columns[part] = value;
    return "";
}

// A weight: a number (not below least), which --score goes with.
std::string Weight_Setting(Options& o, std::optional<double>& into, const std::string& value, const char* flag,
                           double least = -HUGE_VAL) {
    // After the call, end points at the first character strtod could not use, which is how text
    // after the number is noticed.
    char* end = nullptr;
    const double weight = std::strtod(value.c_str(), &end);
    // "12x" fails because end stops at the x. The empty text needs its own test: there end equals
    // the start, which is also the end of the text, so the second test would pass it. The last
    // test refuses "inf", "nan" and numbers too large for a double, such as 1e999.
    if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(weight)) {
        return std::string(flag) + " takes a weight, a number such as 12 or -2.5";
    }
    // With the default least of minus infinity this is never true for a finite weight, so the cast
    // to int in the message is reached only with a bound that a caller passed. --review-band
    // passes 0, so -1 is answered with "takes a weight of 0 or more". A new bound should be a
    // whole number, since the cast drops any fraction.
    if (weight < least)
        return std::string(flag) + " takes a weight of " + std::to_string(static_cast<int>(least)) + " or more";
    // Giving a weight is enough to turn scoring on: "--threshold 15" alone works like "--score
    // --threshold 15".
    o.Score.On = true;
    into = weight;
    return "";
}

// clang-format off
const Flag FlagTable[] = {
    {"--line1", 0, "NAME", Keying,
     "the header names of the address columns",
     [](Options& o, const std::string& v) { return Column(o, "line1", v); }},
    {"--line2", 0, "NAME", Keying, "", [](Options& o, const std::string& v) { return Column(o, "line2", v); }},
    {"--city", 0, "NAME", Keying, "", [](Options& o, const std::string& v) { return Column(o, "city", v); }},
    {"--state", 0, "NAME", Keying, "", [](Options& o, const std::string& v) { return Column(o, "state", v); }},
    {"--zip", 0, "NAME", Keying, "", [](Options& o, const std::string& v) { return Column(o, "zip", v); }},
    {"--name", 0, "NAME", Keying,
     "the header name of the name column; a name given is\n"
     "taken exactly, else case and blanks aside, and \"\" says\n"
     "there is no such column (line2, city, state, zip)",
     [](Options& o, const std::string& v) { return Column(o, "name", v); }},
    {"--first", 0, "NAME", Keying,
     "the header names of a name's columns where a list has no\n"
     "full-name column (First Name, Middle Name, Last Name,\n"
     "Suffix): they are read in place of --name",
     [](Options& o, const std::string& v) { return Column(o, "first", v); }},
    {"--middle", 0, "NAME", Keying, "", [](Options& o, const std::string& v) { return Column(o, "middle", v); }},
    {"--last", 0, "NAME", Keying, "", [](Options& o, const std::string& v) { return Column(o, "last", v); }},
    {"--suffix", 0, "NAME", Keying, "", [](Options& o, const std::string& v) { return Column(o, "suffix", v); }},
    {"--output", 'o', "FILE", Writing,
     "write to FILE instead of standard output: the rows go to\n"
     "a new file beside it that takes its place at the end, so\n"
     "that a run that fails leaves FILE as it was; a FILE that\n"
     "the run reads is refused before anything is written",
     [](Options& o, const std::string& v) { return Named(o.Output, v, "--output", "file"); }},
    {"--prefix", 0, "P", Keying,
     "put P before the names of the columns added (key becomes\n"
     "P + key and so on), for a list with columns of those names",
     [](Options& o, const std::string& v) { o.Prefix = v; return std::string(); }},
    {"--delimiter", 0, "CHAR", Every,
     "fields are separated by CHAR (one byte; \"\\t\" or \"tab\"\n"
     "for a tab), on input and output; default \",\"; not a\n"
     "digit, a to f, A to F, \"-\" or a quote (the added\n"
     "columns hold them)",
     [](Options& o, const std::string& v) {
         const auto d = Parse_Delimiter(v);
         if (!d) {
             return std::string(
                 "--delimiter takes one character that the added columns never hold: not a digit, a "
                 "letter a to f or A to F, \"-\", a quote or a line end (\\t for a tab)");
         }
         // --tsv writes the same member, and the flags are applied from left to right, so the
         // later of the two on the command line stands.
         o.Delimiter = *d;
         return std::string();
     }},
    {"--encoding", 0, "utf-8|cp1252|latin1", Writing,
     "the input's encoding (and the reference's): UTF-8 (the\n"
     "default), Windows-1252 or Latin-1; the output is UTF-8",
     [](Options& o, const std::string& v) {
         const std::optional<InputEncoding> encoding = Input_Encoding_Named(v);
         if (!encoding) return std::string("--encoding takes utf-8, cp1252 or latin1");
         o.Encoding = *encoding;
         return std::string();
     }},
    {"--tsv", 0, "", Every,
     "the same as --delimiter tab",
     [](Options& o, const std::string&) { o.Delimiter = '\t'; return std::string(); }},
    {"--replace", 0, "", Keying,
     "an input column named like one matchkey adds (key,\n"
     "zip_part, street_part, house_number, apt_sum, name_key,\n"
     "group, group_size, the match_ columns, after --prefix) is\n"
     "left out and added anew; without it such input is refused",
     [](Options& o, const std::string&) { o.Replace = true; return std::string(); }},
    {"--only-dupes", 0, "", Bit(Verb::Dupes),
     "(dupes) keep only groups of two or more records",
     [](Options& o, const std::string&) { o.OnlyDupes = true; return std::string(); }},
    {"--sort", 0, "input|groups", Bit(Verb::Dupes),
     "(dupes) the order of the rows: as they came (input, the\n"
     "default), or by group, each group's rows together in input\n"
     "order, the groups in the order of their numbers (within\n"
     "--memory: a quarter of it sorts, the rest groups)",
     [](Options& o, const std::string& v) {
         // Other words are refused first, so that the comparison below can treat whatever is not
         // "groups" as "input". A later "--sort input" also takes back an earlier "--sort groups".
         if (v != "input" && v != "groups") return std::string("--sort takes input or groups");
         o.SortGroups = v == "groups";
         return std::string();
     }},
    {"--reference", 0, "FILE", Bit(Verb::Link),
     "(link) the list the rows are matched against",
     [](Options& o, const std::string& v) { return Named(o.Link.Reference, v, "--reference", "file"); }},
    {"--matched", 0, "", Bit(Verb::Link),
     "(link) write only the rows that match a reference row,\n"
     "or only those that match none (as they came, without\n"
     "ref_row and ref_matches)",
     [](Options& o, const std::string&) { return Link_Rows(o, LinkRows::Matched); }},
    {"--unmatched", 0, "", Bit(Verb::Link), "",
     [](Options& o, const std::string&) { return Link_Rows(o, LinkRows::Unmatched); }},
    {"--keep", 0, "first|last|complete", Bit(Verb::Purge) | Bit(Verb::Review),
     "(purge, review) the record kept of each group: the\n"
     "first (default), the last, or the one with the most\n"
     "fields that are not empty (the first of those); review\n"
     "shows the record that purge's rule keeps",
     [](Options& o, const std::string& v) {
         const std::optional<KeepRule> rule = Keep_Rule_Named(v);
         if (!rule) return std::string("--keep takes first, last or complete");
         // The rule alone does not show whether the flag was given, since "--keep first" sets what
         // is the default anyway. Check_Together therefore looks for the flag's name when it
         // refuses --keep beside --prefer.
         o.Purge.Keep = *rule;
         return std::string();
     }},
    {"--prefer", 0, "COLUMN", Bit(Verb::Purge) | Bit(Verb::Review),
     "(purge, review) keep the record with the smallest value\n"
     "in COLUMN: numbers by their value first, then other text\n"
     "byte by byte, then empty values; the first of equal ones;\n"
     "a column of dates (YYYY-MM-DD or M/D/YYYY, a time after\n"
     "them or not) as dates, the earliest first",
     [](Options& o, const std::string& v) { return Named(o.Purge.Prefer, v, "--prefer", "column"); }},
    {"--date-order", 0, "mdy|dmy", Bit(Verb::Purge) | Bit(Verb::Review),
     "(purge, review) --prefer's dates of three numbers are\n"
     "M/D/YYYY (mdy, the default) or D/M/YYYY (dmy)",
     [](Options& o, const std::string& v) {
         if (v != "mdy" && v != "dmy") return std::string("--date-order takes mdy or dmy");
         // "mdy" stores false, the same as leaving the flag out, so Check_Together again goes by
         // the flag's name to tell whether --date-order was used without --prefer.
         o.Purge.DayFirst = v == "dmy";
         return std::string();
     }},
    {"--descending", 0, "", Bit(Verb::Purge) | Bit(Verb::Review),
     "(purge, review) with --prefer, the largest number (the\n"
     "latest date) first, then other text from the last in byte\n"
     "order; text still after every number and empty values\n"
     "still last",
     [](Options& o, const std::string&) { o.Purge.Descending = true; return std::string(); }},
    {"--fill", 0, "", Bit(Verb::Purge),
     "(purge) the kept record's empty fields are filled from\n"
     "the others of its group, in the order the rule ranks them",
     [](Options& o, const std::string&) { o.Purge.Fill = true; return std::string(); }},
    {"--standardize", 0, "", Bit(Verb::Purge),
     "(purge) write the records' address columns (line1, line2,\n"
     "city, state, zip) as the match read them, for labels: the\n"
     "address on line 1 (its unit, box or route too) and line 2\n"
     "empty, ZIP+4 cut, lost leading zeros back, a city or zip\n"
     "in line 1 moved to its column, street types abbreviated",
     [](Options& o, const std::string&) { o.Purge.Standardize = true; return std::string(); }},
    {"--dropped", 0, "FILE", Bit(Verb::Purge),
     "(purge) the records left out go to FILE, each with\n"
     "kept_row, the number of the record kept in its place\n"
     "(records counted from 1 after the header)",
     [](Options& o, const std::string& v) { return Named(o.Purge.Dropped, v, "--dropped", "file"); }},
    {"--decisions", 0, "FILE", Bit(Verb::Purge) | Bit(Verb::Review),
     "(purge, review) the decisions of a review (review:\n"
     "FILE.decisions unless named)",
     [](Options& o, const std::string& v) { return Named(o.Decisions, v, "--decisions", "file"); }},
    {"--biggest-first", 0, "", Bit(Verb::Review),
     "(review) the groups with the most records first; by\n"
     "default in the order of their numbers",
     [](Options& o, const std::string&) { o.BiggestFirst = true; return std::string(); }},
    {"--explain", 0, "", Bit(Verb::Dupes) | Bit(Verb::Link),
     "(dupes and link; address, person, household) also add\n"
     "what each row was matched on: match_address, match_house,\n"
     "match_predirection, match_street, match_type,\n"
     "match_postdirection, match_unit, match_box, match_city,\n"
     "match_state, match_zip (the address's components), and\n"
     "match_surname (household and person), match_given,\n"
     "match_middle, match_generation (person: the name's parts);\n"
     "with dupes --score, after group and group_size,\n"
     "match_weight (against the group's first row),\n"
     "match_doubtful_row and match_doubtful_weight (the row's\n"
     "strongest doubtful pair)",
     [](Options& o, const std::string&) { o.Explain = true; return std::string(); }},
    {"--score", 0, "", Grouping,
     "(dupes, link, purge; address, person, household, name)\n"
     "group by a match score instead of the exact rule:\n"
     "pairs that share any of several blocking keys are weighed\n"
     "field by field (the sum of log2(m/u) of each field's\n"
     "level, m and u estimated from the list), and those that\n"
     "reach --threshold join; a group never holds two records\n"
     "that strongly disagree (two given names, units or zips);\n"
     "every row's match value is held in memory (112 bytes)",
     [](Options& o, const std::string&) { o.Score.On = true; return std::string(); }},
    {"--threshold", 0, "W", Grouping,
     "(with --score, which they imply) pairs weighing W or more\n"
     "match (default 20, or the model's); those weighing less\n"
     "by no more than --review-band (default 8) are doubtful:\n"
     "they join nothing, --stats counts them",
     [](Options& o, const std::string& v) { return Weight_Setting(o, o.Score.Threshold, v, "--threshold"); }},
    {"--review-band", 0, "W", Grouping, "",
     [](Options& o, const std::string& v) { return Weight_Setting(o, o.Score.ReviewBand, v, "--review-band", 0); }},
    {"--model", 0, "FILE", Grouping,
     "(with --score, which they imply) score with the model in\n"
     "FILE instead of estimating one from the list, or write\n"
     "the model used to FILE (a text file of the levels' m and\n"
     "u and the thresholds; docs/matching.md tells its form)",
     [](Options& o, const std::string& v) {
         // A model file implies scoring. Setting this before the name is checked changes nothing
         // for the user, because an empty name ends the parse with a message.
         o.Score.On = true;
         return Named(o.Score.Model, v, "--model", "file");
     }},
    {"--save-model", 0, "FILE", Grouping, "",
     [](Options& o, const std::string& v) {
         // Saving a model implies scoring too. Check_Together later refuses a name that is the
         // same as the one given with --model.
         o.Score.On = true;
         return Named(o.Score.SaveModel, v, "--save-model", "file");
     }},
    {"--memory", 0, "SIZE", Grouping,
     "(dupes, link, purge) memory for grouping, e.g. 512M or 4G\n"
     "(default: a quarter of the machine's memory, and at most a\n"
     "quarter of an address-space limit, ulimit -v); beyond it,\n"
     "sorted runs go to temporary files",
     [](Options& o, const std::string& v) {
         const auto size = Parse_Size(v);
         // "0" and "0K" parse well but mean no memory at all, so zero is refused along with text
         // that is no size. "512M" arrives here as 536870912 bytes.
         if (!size || *size < 1) return std::string("--memory takes a size such as 512M or 4G");
         o.Memory = *size;
         return std::string();
     }},
    {"--temp-dir", 0, "DIR", Grouping,
     "(dupes, link, purge) where temporary files go (default:\n"
     "$TMPDIR, else /tmp); dupes keeps its keyed rows there until\n"
     "the groups are known: about the input's size and 48 bytes\n"
     "a row (98 with --explain), and 144 more when the grouping\n"
     "spills",
     [](Options& o, const std::string& v) { return Named(o.TempDir, v, "--temp-dir", "folder"); }},
    {"--rows", 0, "N", Bit(Verb::Split),
     "(split) the rows of each shard",
     [](Options& o, const std::string& v) {
         const auto n = Parse_Count(v);
         // Zero must not get through: Check_Together takes a row count of 0 to mean that --rows
         // was not given.
         if (!n || *n < 1) return std::string("--rows takes a number of rows, 1 or more");
         o.Shards.Rows = *n;
         return std::string();
     }},
    {"--into", 0, "PREFIX", Bit(Verb::Split),
     "(split) what the shards' names begin with, a folder\n"
     "included (default \"shard-\")",
     [](Options& o, const std::string& v) {
         // The value is the start of a name and not a whole one, so the message shows an example:
         // shards/part- leads to shards/part-000001.csv.
         if (v.empty()) return std::string("--into needs the start of the shards' names, such as shards/part-");
         o.Shards.Prefix = v;
         return std::string();
     }},
    {"--max-record", 0, "SIZE", Every,
     "a record longer than SIZE (default 16M) is reported and\n"
     "skipped, and reading goes on at the next line end",
     [](Options& o, const std::string& v) {
         const auto size = Parse_Size(v);
         // The message spells the upper bound out as 1G, so it has to be changed together with
         // LargestMaxRecord. A number too large for Parse_Size comes back as no value and gets the
         // same message.
         if (!size || *size < 1 || *size > LargestMaxRecord) {
             return std::string("--max-record takes a size from 1 to 1G, such as 64M");
         }
         o.MaxRecord = *size;
         return std::string();
     }},
    {"--strict", 0, "", Keying,
     "stop at the first bad row instead of skipping it",
     [](Options& o, const std::string&) { o.Strict = true; return std::string(); }},
    {"--jobs", 0, "N", Keying,
     "key on N threads (default: all cores, fewer where an\n"
     "address-space limit leaves their stacks no room)",
     [](Options& o, const std::string& v) {
         const auto n = Parse_Count(v);
         // The upper bound also keeps the narrowing to unsigned below from losing anything, since
         // Parse_Count can return numbers of up to 18 digits.
         if (!n || *n < 1 || *n > 1024) return std::string("--jobs takes a number from 1 to 1024");
         o.Jobs = static_cast<unsigned>(*n);
         return std::string();
     }},
    {"--progress", 0, "", Keying,
     "show a progress line on standard error, or not (default:\n"
     "when standard error is a terminal)",
     [](Options& o, const std::string&) { o.Progress = ProgressMode::On; return std::string(); }},
    {"--no-progress", 0, "", Keying, "",
     [](Options& o, const std::string&) { o.Progress = ProgressMode::Off; return std::string(); }},
    {"--stats", 0, "", Every,
     "print a summary on standard error at the end",
     [](Options& o, const std::string&) { o.Stats = true; return std::string(); }},
    // Parse_Command answers these two before anything else.
    {"--help", 'h', "", Every, "show this text (after a command: its options alone)", Set_Nothing},
    {"--version", 0, "", Every, "show the version", Set_Nothing},
};
// clang-format on

// A flag's heading in the usage text: "--jobs N".
std::string Heading(const Flag& flag) {
    // Puts the short name first where there is one: "-o, --output FILE". A flag that takes no
    // value ends after its name, as "--tsv" does.
    std::string heading;
    if (flag.Short != 0) heading = std::string("-") + flag.Short + ", ";
    heading += flag.Name;
    if (flag.Takes_Value()) heading += " " + std::string(flag.Value);
    return heading;
}

}  // namespace

// Turns a name's place in VerbNames into the enum's value, so the two lists must keep the same
// order: "link" stands at index 3 and Verb::Link is 3. The match is exact, with no abbreviations
// and no other case.
std::optional<Verb> Verb_Named(std::string_view name) {
    const auto at = std::find(VerbNames.begin(), VerbNames.end(), name);
    if (at == VerbNames.end()) return std::nullopt;
    return static_cast<Verb>(at - VerbNames.begin());
}

// Works the command out from the settings Parse_Verb made. The order matters: "dupes name" and
// "purge name" also set Kind to Name, so Kind may be asked only after Split, Dupes and Merge have
// been ruled out. Otherwise both would be taken for the plain name command, and the wrong flags
// would be accepted.
Verb Verb_Of(const Options& o) {
    if (o.Split) return Verb::Split;
    if (o.Dupes) return Verb::Dupes;
    switch (o.Merge) {
        case MergeCommand::Link: return Verb::Link;
        case MergeCommand::Purge: return Verb::Purge;
        case MergeCommand::Review: return Verb::Review;
        case MergeCommand::None: break;
    }
    return o.Kind == KeyKind::Name ? Verb::Name : Verb::Address;
}

// The table lives as long as the program, so callers may keep pointers to its rows and views of
// their names, as Parse_Command does while it reads the arguments.
std::span<const Flag> Flags() { return FlagTable; }

// Looks a flag up by its full long name or its short one; the caller has to cut off "=value"
// first. A shortened long name finds nothing.
const Flag* Flag_Named(std::string_view name) {
    for (const Flag& flag : FlagTable) {
        if (flag.Name == name) return &flag;
        // The length must be exactly two, so a value joined to a short name, as in "-ofile", is
        // not recognised.
        if (flag.Short != 0 && name.size() == 2 && name[0] == '-' && name[1] == flag.Short) return &flag;
    }
    return nullptr;
}

// Collects the names in the order of VerbNames, whatever order the bits were combined in, and then
// joins them. Three names give "dupes, link and purge", two give "purge and review", one stands
// alone, and an empty set gives an empty text.
std::string Commands_Text(unsigned commands) {
    std::vector<std::string_view> names;
    for (std::size_t v = 0; v < VerbNames.size(); ++v) {
        if ((commands & Bit(static_cast<Verb>(v))) != 0) names.push_back(VerbNames[v]);
    }
    std::string text;
    for (std::size_t n = 0; n < names.size(); ++n) {
        // The last name is the one for which n + 1 equals the count: with three names, n = 1 adds
        // a comma and n = 2 adds "and".
        if (n > 0) text += n + 1 == names.size() ? " and " : ", ";
        text += names[n];
    }
    return text;
}

// Writes the table as help text, one block for a flag that has help lines together with the flags
// without any that follow it. The first row of the table must have help lines, because a row
// without them is told only through the one before it.
std::string Flags_Help(unsigned commands) {
    constexpr std::size_t HelpColumn = 20;  // where the help lines begin
    std::string text;
    const std::span<const Flag> flags = Flags();
    // The loop has no step of its own: both ways through the body set f to end, the start of the
    // next block.
    for (std::size_t f = 0; f < flags.size();) {
        // A flag and those told with it.
        std::size_t end = f + 1;
        while (end < flags.size() && flags[end].Help.empty()) ++end;
        // Only the first flag's commands decide for the whole block, so flags told together must
        // be taken by the same commands. If they differed, a command's help would leave out a flag
        // it takes or show one it refuses.
        if ((flags[f].Commands & commands) == 0) {
            f = end;
            continue;
        }
        std::string heading = "  ";
        // Joins the block's headings on one line, as in "--matched, --unmatched".
        for (std::size_t g = f; g < end; ++g) heading += (g > f ? ", " : "") + Heading(flags[g]);
        std::string_view help = flags[f].Help;
        // A heading shorter than 20 characters, its two leading blanks included, is padded so that
        // at least one blank parts it from the help. "-o, --output FILE" comes to 19 and just
        // fits, while "--matched, --unmatched" comes to 24 and has its help start on the next
        // line. Exactly 20 also moves on, as no blank would be left.
        if (heading.size() < HelpColumn) {
            heading.resize(HelpColumn, ' ');
        } else {
            heading += "\n" + std::string(HelpColumn, ' ');
        }
        text += heading;
        for (std::size_t line = 0; !help.empty(); ++line) {
            // The last help line has no line break, so find returns npos, and the minimum turns
            // that into the length of what is left.
            const std::size_t cut = std::min(help.find('\n'), help.size());
            // The first help line already stands at the right column, since the heading was padded
            // up to it; only the later ones need the indent.
            if (line > 0) text.append(HelpColumn, ' ');
            text.append(help.substr(0, cut));
            text += '\n';
            // Steps over the line break as well. For the last line cut + 1 is one past the end,
            // and removing more than the view holds is undefined, hence the minimum.
            help.remove_prefix(std::min(cut + 1, help.size()));
        }
        f = end;
    }
    return text;
}
