#include "apps/matchkey/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "apps/matchkey/column_choice.h"
#include "keying/column_names.h"

using namespace matchkey;

const char* const UsageText = R"(Usage:
  matchkey address [options] [FILE]
  matchkey name [options] [FILE]
  matchkey dupes address|person|household|street|name [options] [FILE]
  matchkey link RULE --reference FILE [options] [FILE]
  matchkey purge RULE [options] [FILE]
  matchkey review RULE [options] FILE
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
            What matches:
    address    the same house number, street and unit of the standardized
               address (street types, directions, units, ZIP+4, a zip or
               city written into the address line made one form), with the
               same first four zip digits; a record without a zip joins
               the one group of its street address with its city (or, with
               neither zip nor city, the only group there is), never two
    person     address, and the same name key; also reads the column name
               and adds name_key
    household  address, and the same surname code; the same columns as
               person
    street     the address key alone: every house of a street in a zip
    name       the name key alone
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
            (see --keep, --prefer, --fill, --dropped and --decisions).
  review    steps through the groups of FILE, written by dupes under RULE,
            on the terminal: records taken out of their group, the record
            to keep chosen; each decision is written to the decisions file
            at once, and purge --decisions honours them.
  split     cuts the list into shards of N rows each, every one a whole CSV
            file with the header, cut between records, named PREFIX and a
            number of six digits (shard-000001.csv, ...; .tsv with --tsv),
            and writes their names to standard output. Keying the shards
            gives the rows keying the list gives.

Options (a value may also follow "=", as in --jobs=4; "--" ends the options,
for a FILE that begins with "-"):
  --line1 NAME, --line2 NAME, --city NAME, --state NAME, --zip NAME
                    the header names of the address columns
  --name NAME       the header name of the name column; a name given is
                    taken exactly, else case and blanks aside, and "" says
                    there is no such column (line2, city, state, zip)
  --prefix P        put P before the names of the columns added (key becomes
                    P + key and so on), for a list with columns of those names
  --delimiter CHAR  fields are separated by CHAR (one byte; "\t" or "tab"
                    for a tab), on input and output; default ","; not a
                    digit, a to f, A to F, "-" or a quote (the added
                    columns hold them)
  --tsv             the same as --delimiter tab
  --replace         an input column named like one matchkey adds (key,
                    zip_part, street_part, house_number, apt_sum, name_key,
                    group, group_size, the match_ columns, after --prefix) is
                    left out and added anew; without it such input is refused
  --only-dupes      (dupes) keep only groups of two or more records
  --reference FILE  (link) the list the rows are matched against
  --matched, --unmatched
                    (link) write only the rows that match a reference row,
                    or only those that match none (as they came, without
                    ref_row and ref_matches)
  --keep first|last|complete
                    (purge, review) the record kept of each group: the
                    first (default), the last, or the one with the most
                    fields that are not empty (the first of those); review
                    shows the record that purge's rule keeps
  --prefer COLUMN   (purge, review) keep the record with the smallest value
                    in COLUMN: numbers by their value first, then other text
                    byte by byte, then empty values; the first of equal ones
  --descending      (purge, review) with --prefer, the largest number first,
                    then other text from the last in byte order; text still
                    after every number and empty values still last
  --fill            (purge) the kept record's empty fields are filled from
                    the others of its group, in the order the rule ranks them
  --dropped FILE    (purge) the records left out go to FILE, each with
                    kept_row, the number of the record kept in its place
                    (records counted from 1 after the header)
  --decisions FILE  (purge, review) the decisions of a review (review:
                    FILE.decisions unless named)
  --biggest-first   (review) the groups with the most records first; by
                    default in the order of their numbers
  --explain         (dupes and link; address, person, household) also add what each
                    row was matched on: match_line1, match_line2, match_city,
                    match_zip (the standardized address), match_street_part,
                    match_house_number, match_apt_sum (its key parts), and
                    for person and household match_name (the name key's
                    characters compared)
  --memory SIZE     (dupes, link, purge) memory for grouping, e.g. 512M or 4G (default: a
                    quarter of the machine's memory, and at most a quarter of
                    an address-space limit, ulimit -v); beyond it, sorted
                    runs go to temporary files
  --temp-dir DIR    (dupes, link, purge) where temporary files go (default: $TMPDIR, else
                    /tmp); dupes keeps its keyed rows there until the groups
                    are known: about the input's size and 48 bytes a row (98
                    with --explain), and 56 more when the grouping spills
  --rows N          (split) the rows of each shard
  --into PREFIX     (split) what the shards' names begin with, a folder
                    included (default "shard-")
  --max-record SIZE a record longer than SIZE (default 16M) is reported and
                    skipped, and reading goes on at the next line end
  --strict          stop at the first bad row instead of skipping it
  --jobs N          key on N threads (default: all cores, fewer where an
                    address-space limit leaves their stacks no room)
  --progress, --no-progress
                    show a progress line on standard error, or not (default:
                    when standard error is a terminal)
  --stats           print a summary on standard error at the end
  --help            show this text
  --version         show the version

Text is UTF-8; characters are keyed in code page 437, as the form programs key
them (other characters, and bytes that are not UTF-8, as "?"; the rows with
such bytes, as a Latin-1 export has, are counted on standard error), and
fields are cut to what addrkey's form takes (39, 39, 15, 2 and 5 characters),
so a key equals the one addrkey shows for the same typing; a name is
cut to 255 characters. Lines end with LF, CRLF or a lone CR; the output ends
its lines as the input's header does, and begins with a byte order mark when
the input does. In a list of one column an empty line is a row with an empty
field; in others it is passed over and counted on standard error.

A row with an unterminated quote, text after a closing quote, or another
number of fields than the header is reported on standard error with its line
number and skipped, and the lines lost are counted. Exit status: 0 when every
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

std::string Usage_Text() { return UsageText + Column_Names_Help(); }

namespace {

std::optional<unsigned long long> Parse_Count(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    unsigned long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

// One byte, and none the added columns may hold unquoted: a digit or a
// hexadecimal letter (keys, numbers), "-" (a negative house number), a quote
// or a line end.
std::optional<char> Parse_Delimiter(const std::string& text) {
    if (text == "\\t" || text == "tab" || text == "\t") return '\t';
    if (text.size() != 1) return std::nullopt;
    const char c = text[0];
    const bool hex_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (hex_digit || c == '-' || c == '"' || c == '\r' || c == '\n') return std::nullopt;
    return c;
}

// --line1 and the other options naming a column.
bool Is_Column_Option(const std::string& a) { return a.rfind("--", 0) == 0 && Part_Named(a.substr(2)); }

}  // namespace

std::optional<std::size_t> Parse_Size(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    const auto number = Parse_Count(text.substr(0, digits));
    if (!number) return std::nullopt;
    std::string unit(text.substr(digits));
    for (char& c : unit) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    int shift = 0;
    if (!unit.empty()) {
        const std::string units = "KMGT";
        const std::size_t at = units.find(unit[0]);
        if (at == std::string::npos || !(unit.size() == 1 || unit.substr(1) == "B" || unit.substr(1) == "IB")) {
            return unit == "B" ? std::optional<std::size_t>(*number) : std::nullopt;
        }
        shift = 10 * static_cast<int>(at + 1);
    }
    if (*number > (~0ull >> shift)) return std::nullopt;
    return static_cast<std::size_t>(*number << shift);
}

std::string Size_Text(std::size_t bytes) {
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    double value = static_cast<double>(bytes);
    while (value >= 1024 && u < 4) {
        value /= 1024;
        ++u;
    }
    char text[32];
    if (u == 0 || value == std::floor(value)) {
        std::snprintf(text, sizeof text, "%.0f %s", value, units[u]);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, units[u]);
    }
    return text;
}

Command Parse_Command(const std::vector<std::string>& args) {
    Command command;
    Options& o = command.Settings;
    auto error = [&](std::string message) {
        command.Action = CommandAction::Error;
        command.Error = std::move(message);
        return command;
    };
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        command.Action = CommandAction::Help;
        return command;
    }
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        command.Action = CommandAction::Version;
        return command;
    }
    std::size_t i = 0;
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
        o.Split = true;
    }
    if (i == args.size()) {
        return error(Matches_Rows(o) ? grouping + " needs address, person, household, street or name"
                                     : "say address, name, dupes, link, purge, review or split");
    }
    if (!o.Split) {
        const std::optional<MatchRule> rule = Match_Rule_Named(args[i]);
        if (!rule && Matches_Rows(o)) {
            return error("unknown rule '" + args[i] + "': " + grouping +
                         " takes address, person, household, street or name");
        }
        if (!rule || (!Matches_Rows(o) && *rule != MatchRule::Address && *rule != MatchRule::Name)) {
            return error("unknown command '" + args[i] + "'" + (rule ? " (it goes with dupes)" : ""));
        }
        o.Rule = *rule;
        o.Kind = *rule == MatchRule::Name ? KeyKind::Name : KeyKind::Address;
    }
    bool have_file = false;
    bool have_memory = false;
    bool have_temp_dir = false;
    bool have_keep = false;
    std::string keying_option;  // one given that only keying takes
    bool options_end = false;   // after "--" every argument is a FILE
    for (++i; i < args.size(); ++i) {
        std::string a = args[i];
        if (a == "--" && !options_end) {
            options_end = true;
            continue;
        }
        if (options_end) {
            if (have_file) return error("more than one FILE");
            o.File = a;
            have_file = true;
            continue;
        }
        std::optional<std::string> attached;  // --option=value
        if (const std::size_t equals = a.find('='); a.rfind("--", 0) == 0 && equals != std::string::npos) {
            attached = a.substr(equals + 1);
            a.resize(equals);
        }
        const bool takes_value = Is_Column_Option(a) || a == "--jobs" || a == "--delimiter" || a == "--max-record" ||
                                 a == "--memory" || a == "--temp-dir" || a == "--prefix" || a == "--rows" ||
                                 a == "--into" || a == "--reference" || a == "--keep" || a == "--prefer" ||
                                 a == "--dropped" || a == "--decisions";
        std::string value;
        if (takes_value && attached) {
            value = *attached;
        } else if (takes_value) {
            if (i + 1 == args.size()) return error(a + " needs a value");
            value = args[++i];
        } else if (attached) {
            a = args[i];  // an option without a value, with one: unknown as it stands
        }
        const bool split_option = a == "--rows" || a == "--into" || a == "--delimiter" || a == "--tsv" ||
                                  a == "--max-record" || a == "--stats" || a[0] != '-' || a == "-";
        if (!split_option && keying_option.empty()) keying_option = a;
        if (Is_Column_Option(a)) {
            o.Columns[a.substr(2)] = value;
        } else if (a == "--prefix") {
            o.Prefix = value;
        } else if (a == "--rows" || a == "--into") {
            if (!o.Split) return error(a + " goes with split");
            if (a == "--into") {
                if (value.empty()) return error("--into needs the start of the shards' names, such as shards/part-");
                o.ShardPrefix = value;
            } else {
                const auto n = Parse_Count(value);
                if (!n || *n < 1) return error("--rows takes a number of rows, 1 or more");
                o.ShardRows = *n;
            }
        } else if (a == "--only-dupes") {
            o.OnlyDupes = true;
        } else if (a == "--explain") {
            o.Explain = true;
        } else if (a == "--reference" || a == "--dropped" || a == "--decisions" || a == "--prefer") {
            if (value.empty()) return error(a + " needs a " + (a == "--prefer" ? "column" : "file"));
            (a == "--reference"   ? o.Reference
             : a == "--dropped"   ? o.Dropped
             : a == "--decisions" ? o.Decisions
                                  : o.Prefer) = value;
        } else if (a == "--matched" || a == "--unmatched") {
            const LinkRows rows = a == "--matched" ? LinkRows::Matched : LinkRows::Unmatched;
            if (o.Linked != LinkRows::All && o.Linked != rows)
                return error("--matched and --unmatched exclude each other");
            o.Linked = rows;
        } else if (a == "--keep") {
            const std::optional<KeepRule> rule = Keep_Rule_Named(value);
            if (!rule) return error("--keep takes first, last or complete");
            o.Keep = *rule;
            have_keep = true;
        } else if (a == "--descending") {
            o.Descending = true;
        } else if (a == "--fill") {
            o.Fill = true;
        } else if (a == "--biggest-first") {
            o.BiggestFirst = true;
        } else if (a == "--strict") {
            o.Strict = true;
        } else if (a == "--replace") {
            o.Replace = true;
        } else if (a == "--stats") {
            o.Stats = true;
        } else if (a == "--progress") {
            o.Progress = ProgressMode::On;
        } else if (a == "--no-progress") {
            o.Progress = ProgressMode::Off;
        } else if (a == "--tsv") {
            o.Delimiter = '\t';
        } else if (a == "--jobs") {
            const auto n = Parse_Count(value);
            if (!n || *n < 1 || *n > 1024) return error("--jobs takes a number from 1 to 1024");
            o.Jobs = static_cast<unsigned>(*n);
        } else if (a == "--delimiter") {
            const auto d = Parse_Delimiter(value);
            if (!d) {
                return error(
                    "--delimiter takes one character that the added columns never hold: not a digit, a "
                    "letter a to f or A to F, \"-\", a quote or a line end (\\t for a tab)");
            }
            o.Delimiter = *d;
        } else if (a == "--max-record") {
            const auto size = Parse_Size(value);
            if (!size || *size < 1 || *size > LargestMaxRecord) {
                return error("--max-record takes a size from 1 to 1G, such as 64M");
            }
            o.MaxRecord = *size;
        } else if (a == "--memory") {
            const auto size = Parse_Size(value);
            if (!size || *size < 1) return error("--memory takes a size such as 512M or 4G");
            o.Memory = *size;
            have_memory = true;
        } else if (a == "--temp-dir") {
            if (value.empty()) return error("--temp-dir needs a folder");
            o.TempDir = value;
            have_temp_dir = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return error("unknown option '" + a + "'");
        } else if (have_file) {
            return error("more than one FILE");
        } else {
            o.File = a;
            have_file = true;
        }
    }
    if (o.Split) {
        if (!keying_option.empty()) return error(keying_option + " does not go with split");
        if (o.ShardRows == 0) return error("split needs --rows N, the rows of each shard");
        return command;
    }
    const bool link = o.Merge == MergeCommand::Link, purge = o.Merge == MergeCommand::Purge,
               review = o.Merge == MergeCommand::Review;
    const auto only_with = [&](bool given, bool allowed, const std::string& option, const std::string& commands) {
        return given && !allowed ? std::optional<std::string>(option + " goes with " + commands) : std::nullopt;
    };
    for (const auto& refused :
         {only_with(o.OnlyDupes, o.Dupes, "--only-dupes", "dupes"),
          only_with(have_memory, o.Dupes || link || purge, "--memory", "dupes, link and purge"),
          only_with(have_temp_dir, o.Dupes || link || purge, "--temp-dir", "dupes, link and purge"),
          only_with(o.Explain, o.Dupes || link, "--explain", "dupes and link"),
          only_with(!o.Reference.empty(), link, "--reference", "link"),
          only_with(o.Linked != LinkRows::All, link, o.Linked == LinkRows::Matched ? "--matched" : "--unmatched",
                    "link"),
          only_with(have_keep, purge || review, "--keep", "purge and review"),
          only_with(!o.Prefer.empty(), purge || review, "--prefer", "purge and review"),
          only_with(o.Descending, purge || review, "--descending", "purge and review"),
          only_with(o.Fill, purge, "--fill", "purge"), only_with(!o.Dropped.empty(), purge, "--dropped", "purge"),
          only_with(!o.Decisions.empty(), purge || review, "--decisions", "purge and review"),
          only_with(o.BiggestFirst, review, "--biggest-first", "review")}) {
        if (refused) return error(*refused);
    }
    if (o.Explain && (o.Rule == MatchRule::Street || o.Rule == MatchRule::Name)) {
        return error(
            "--explain shows the standardized address a match reads: it goes with dupes address, person or "
            "household");
    }
    if (link && o.Reference.empty()) return error("link needs --reference FILE, the list to match against");
    if (link && o.Reference == "-" && o.File == "-") {
        return error("--reference - and the list both read standard input: name a file for one of them");
    }
    if (o.Descending && o.Prefer.empty()) return error("--descending goes with --prefer");
    if (have_keep && !o.Prefer.empty()) return error("--keep and --prefer exclude each other");
    if (review) {
        if (!have_file || o.File == "-") {
            return error("review reads the groups from a FILE (standard input is the terminal's)");
        }
        if (o.Decisions.empty()) o.Decisions = o.File + ".decisions";
    }
    return command;
}
