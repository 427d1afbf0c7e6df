// The command line of the batch tool: what to do, and the usage text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/matchkey/input_encoding.h"
#include "apps/matchkey/row_keyer.h"
#include "keying/record_keeping.h"

inline constexpr const char* VersionText = "matchkey 0.1.0\n";
// The exit status for what the tool cannot do (bad input, lost output, a wrong command line).
inline constexpr int FailureStatus = 2;
// The usage text: the commands, every option and the table of column names.
std::string Usage_Text();
// The usage of one command and its options alone; Usage_Text() for a name that is none.
std::string Command_Usage_Text(std::string_view command);

inline constexpr std::size_t DefaultMaxRecord = std::size_t{16} << 20;
inline constexpr std::size_t LargestMaxRecord = std::size_t{1} << 30;

enum class ProgressMode { Auto, On, Off };  // Auto: when standard error is a terminal

// The merge/purge commands, which match rows under a rule as dupes does.
enum class MergeCommand { None, Link, Purge, Review };
// link: which rows are written.
enum class LinkRows { All, Matched, Unmatched };

// link's own settings.
struct LinkSettings {
    std::string Reference;  // the reference list
    LinkRows Rows = LinkRows::All;
};

// purge's own settings.
struct PurgeSettings {
    matchkey::KeepRule Keep = matchkey::KeepRule::First;  // which record of a group is kept (without --prefer)
    std::string Prefer;                                   // the column whose order decides; empty: none
    bool Descending = false;                              // --prefer's largest value first
    bool Fill = false;                                    // the kept record's empty fields filled from its group
    std::string Dropped;                                  // where the records left out go; empty: nowhere
    bool DayFirst = false;                                // --prefer's dates are D/M/YYYY, not M/D/YYYY
    bool Standardize = false;                             // the kept records' address as standardized
};

// The match score's settings (dupes, link, purge, review): on, the rows are
// grouped by the score instead of the exact rule.
struct ScoreOptions {
    bool On = false;
    std::optional<double> Threshold, ReviewBand;  // given: over the model's
    std::string Model;                            // the model file read; empty: estimated from the list
    std::string SaveModel;                        // where the model used is written; empty: nowhere
};

// split's own settings: the rows of a shard, and what the shards' names begin with.
struct SplitSettings {
    std::uint64_t Rows = 0;
    std::string Prefix = "shard-";
};

struct Options {
    KeyKind Kind = KeyKind::Address;
    bool Dupes = false;
    matchkey::MatchRule Rule = matchkey::MatchRule::Address;  // dupes: what rows are matched on
    bool Explain = false;                                     // dupes: columns that show what a row was matched on
    bool OnlyDupes = false;
    bool SortGroups = false;  // dupes: the rows of each group together, groups in order of their numbers
    MergeCommand Merge = MergeCommand::None;
    LinkSettings Link;
    PurgeSettings Purge;
    ScoreOptions Score;
    std::string Decisions;      // purge, review: the review's decisions file
    bool BiggestFirst = false;  // review
    bool Strict = false;
    bool Replace = false;
    bool Stats = false;
    ProgressMode Progress = ProgressMode::Auto;
    unsigned Jobs = 0;  // 0: one a core
    char Delimiter = ',';
    InputEncoding Encoding = InputEncoding::Utf8;  // of the input (and the reference)
    std::size_t MaxRecord = DefaultMaxRecord;
    std::size_t Memory = 0;  // 0: the default of address_space.h
    std::string TempDir;     // empty: the system's
    std::string File = "-";
    std::string Output;  // --output: the file written; empty: standard output
    // Header names given for the columns keyed from, by part name (--line1
    // and so on; "" for none); a part not here is found by its names.
    std::map<std::string, std::string> Columns;
    std::string Prefix;  // put before the name of every column added
    bool Split = false;
    SplitSettings Shards;
};

enum class CommandAction { Run, Help, Version, Error };

struct Command {
    CommandAction Action = CommandAction::Run;
    std::string HelpFor;  // Help: the command whose options are asked for; Error: the command given; empty: none
    Options Settings;
    std::string Error;  // Error: what is wrong
};

// args without the program's name.
Command Parse_Command(const std::vector<std::string>& args);

// Whether the command matches rows under a rule (dupes, link, purge, review).
inline bool Matches_Rows(const Options& o) { return o.Dupes || o.Merge != MergeCommand::None; }

// A number of digits alone (at most 18); nullopt when it is none.
std::optional<unsigned long long> Parse_Count(std::string_view text);

// A size such as 4096, 64K, 16M, 2G or 1T (powers of 1024; K, KB and KiB
// alike); nullopt when it is none.
std::optional<std::size_t> Parse_Size(std::string_view text);

// Sizes as the usage text and messages show them: 16 MiB, 1.5 GiB.
std::string Size_Text(std::size_t bytes);
