/*
 * Checks the command line of the tool through Parse_Command, Parse_Size and the usage texts, with
 * no list read or written. Tables of arguments go in, and the settings, the action or the exact
 * error text that comes out is compared. One test walks the flag table from Flags() against the
 * verbs of VerbNames, so that parser, table and usage text are held to one another. The last
 * compares the usage text with the capacity constants of the keying.
 */
#include "apps/matchkey/options.h"

#include <gtest/gtest.h>

#include "apps/matchkey/option_flags.h"
#include "keying/record_keys.h"

using namespace matchkey;

namespace {

// A size is digits with an optional unit in either case, and anything else gives nullopt rather
// than a partial reading. So 1.5G is refused although Size_Text may show such a fraction. The last
// two cases are about overflow: twenty digits are more than Parse_Count takes, and 17179869184G is
// 2^34 times 2^30, which is 2^64, one more than a 64-bit size holds. A multiplication without a
// check would wrap to 0 there.
TEST(Options, Sizes) {
    const struct {
        const char* text;
        std::optional<std::size_t> size;
    } cases[] = {
        {"4096", 4096},
        {"64K", 64u << 10},
        {"16M", 16u << 20},
        {"16MiB", 16u << 20},
        {"2gb", std::size_t{2} << 30},
        {"1T", std::size_t{1} << 40},
        {"100B", 100},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"12Q", std::nullopt},
        {"1.5G", std::nullopt},
        {"-1", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"17179869184G", std::nullopt},  // too large for a size
    };
    for (const auto& c : cases) EXPECT_EQ(Parse_Size(c.text), c.size) << c.text;
}

// A max_record of DefaultMaxRecord or a memory of 0 in a case means that the option was not given
// and the default must stand. The second case passes a backslash and the letter t as two
// characters, as a shell hands them over, and expects one tab.
TEST(Options, ValuesOfTheNewOptions) {
    const struct {
        std::vector<std::string> args;
        char delimiter;
        std::size_t max_record;
        std::size_t memory;
    } cases[] = {
        {{"address", "--tsv"}, '\t', DefaultMaxRecord, 0},
        {{"address", "--delimiter", "\\t"}, '\t', DefaultMaxRecord, 0},
        {{"address", "--delimiter", ";"}, ';', DefaultMaxRecord, 0},
        {{"dupes", "name", "--memory", "1K", "--max-record", "64"}, ',', 64, 1024},
    };
    for (const auto& c : cases) {
        const Command command = Parse_Command(c.args);
        // ASSERT ends the test here, since the settings of a refused command say nothing worth
        // comparing.
        ASSERT_EQ(command.Action, CommandAction::Run) << command.Error;
        EXPECT_EQ(command.Settings.Delimiter, c.delimiter);
        EXPECT_EQ(command.Settings.MaxRecord, c.max_record);
        EXPECT_EQ(command.Settings.Memory, c.memory);
    }
    // The first element spells out its type so that the list's type can be deduced; the others are
    // converted to it. 2G is a good size but above LargestMaxRecord, which is 1 GiB. 1G for
    // --memory is refused with address, though dupes takes that option above.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"address", "--delimiter", "\""},
                                                  {"address", "--delimiter", ",,"},
                                                  {"address", "--delimiter", "0"},
                                                  {"address", "--delimiter", "9"},
                                                  {"address", "--delimiter", "a"},
                                                  {"address", "--delimiter", "F"},
                                                  {"address", "--delimiter", "-"},
                                                  {"address", "--delimiter", "\n"},
                                                  {"address", "--delimiter", "\r"},
                                                  {"address", "--max-record", "0"},
                                                  {"address", "--max-record", "2G"},
                                                  {"address", "--memory", "1G"},
                                                  {"address", "--temp-dir", "/tmp"},
                                                  {"dupes", "name", "--memory", "lots"}}) {
        // Each case needs at least three arguments, as the message reads the second and third.
        EXPECT_EQ(Parse_Command(wrong).Action, CommandAction::Error) << wrong[1] << " " << wrong[2];
    }
}

// The two prefixes are kept apart: --into sets Shards.Prefix, which begins the shards' names,
// while --prefix sets Settings.Prefix, which begins the added columns' names. That is why split
// refuses --prefix and address refuses --into below.
TEST(Options, SplitAndPrefix) {
    const Command split = Parse_Command({"split", "--rows", "1000", "--into", "out/part-", "--tsv", "list.tsv"});
    ASSERT_EQ(split.Action, CommandAction::Run) << split.Error;
    EXPECT_TRUE(split.Settings.Split);
    EXPECT_EQ(split.Settings.Shards.Rows, 1000u);
    EXPECT_EQ(split.Settings.Shards.Prefix, "out/part-");
    EXPECT_EQ(split.Settings.File, "list.tsv");
    const Command keyed = Parse_Command({"dupes", "person", "--prefix", "mk_", "--state", "", "--name", "Who"});
    ASSERT_EQ(keyed.Action, CommandAction::Run) << keyed.Error;
    EXPECT_EQ(keyed.Settings.Prefix, "mk_");
    // Columns is keyed by the flag without its dashes. The empty value for state has to stay in
    // the map, because it means no such column, whereas a missing key means that the column is
    // looked for by its names.
    EXPECT_EQ(keyed.Settings.Columns, (std::map<std::string, std::string>{{"state", ""}, {"name", "Who"}}));
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"split"},
                                                  {"split", "--rows", "0"},
                                                  {"split", "--rows", "9", "--prefix", "x"},
                                                  {"split", "--rows", "9", "--into", ""},
                                                  {"address", "--into", "x"}}) {
        // The last argument is shown because the first case has only one.
        EXPECT_EQ(Parse_Command(wrong).Action, CommandAction::Error) << wrong.back();
    }
}

// The messages are compared whole, so a change of wording must be made here too. Both link cases
// clash: File is "-" by default, so leaving out FILE reads standard input just as a given "-"
// does. A flag that takes no value is reported together with what was attached to it, as in
// --tsv=1.
TEST(Options, WhatIsRefusedIsSaid) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"dupes", "adress"},
         "unknown rule 'adress': dupes takes address, person, household, street or name (address when none is given)"},
        {{"purge", "adress", "list.csv"},
         "unknown rule 'adress': purge takes address, person, household, street or name (address when none is given)"},
        {{"person", "list.csv"}, "unknown command 'person' (it goes with dupes)"},
        {{"list.csv"}, "unknown command 'list.csv'"},
        {{"link", "address", "--reference", "-"},
         "--reference - and the list both read standard input: name a file for one of them"},
        {{"link", "address", "--reference", "-", "-"},
         "--reference - and the list both read standard input: name a file for one of them"},
        {{"address", "--", "a.csv", "b.csv"}, "more than one FILE"},
        {{"address", "--tsv=1"}, "unknown option '--tsv=1'"},
        {{"address", "--bogus=1"}, "unknown option '--bogus=1'"},
    };
    for (const auto& c : cases) {
        const Command command = Parse_Command(c.args);
        EXPECT_EQ(command.Action, CommandAction::Error) << c.args[0];
        EXPECT_EQ(command.Error, c.error);
    }
    // With the list named, the reference alone may come from standard input.
    const Command reference_from_input = Parse_Command({"link", "address", "--reference", "-", "list.csv"});
    EXPECT_EQ(reference_from_input.Action, CommandAction::Run) << reference_from_input.Error;
}

// A value may be attached with "=", and "--" ends the options, so that a
// FILE may begin with "-"; a value is taken as it is.
TEST(Options, ValuesAttachedAndTheEndOfOptions) {
    // The argument after --prefix is its value even though it looks like an option, and --state=
    // gives an empty value, not a missing one.
    const Command command =
        Parse_Command({"address", "--jobs=2", "--line1=Street", "--state=", "--prefix", "--a=b", "--", "-list.csv"});
    ASSERT_EQ(command.Action, CommandAction::Run) << command.Error;
    EXPECT_EQ(command.Settings.Jobs, 2u);
    EXPECT_EQ(command.Settings.Columns, (std::map<std::string, std::string>{{"line1", "Street"}, {"state", ""}}));
    EXPECT_EQ(command.Settings.Prefix, "--a=b");
    EXPECT_EQ(command.Settings.File, "-list.csv");
    // Only the first "--" ends the options; the second is already the FILE.
    EXPECT_EQ(Parse_Command({"split", "--rows=5", "--", "--"}).Settings.File, "--");
}

// Every flag of the table goes with the commands it names and with no
// other, and the usage text of each command tells its flags alone.
TEST(Options, EachFlagGoesWithItsCommands) {
    // A good value of each flag that takes one, where a file's name is none.
    const std::map<std::string_view, std::string> samples = {
        {"--keep", "last"},   {"--jobs", "2"},        {"--rows", "5"},          {"--delimiter", ";"},
        {"--memory", "1K"},   {"--max-record", "1K"}, {"--encoding", "cp1252"}, {"--date-order", "dmy"},
        {"--sort", "groups"}, {"--threshold", "10"},  {"--review-band", "2"}};
    for (const Flag& flag : Flags()) {
        // These two lead to an action of their own, not to Run, which is what is expected below.
        if (flag.Name == "--help" || flag.Name == "--version") continue;
        for (std::size_t v = 0; v < VerbNames.size(); ++v) {
            // The position in VerbNames is taken as the value of Verb, so the two must keep the
            // same order.
            const Verb verb = static_cast<Verb>(v);
            const std::string command(VerbNames[v]);
            // A value each flag takes, and what each command needs besides.
            std::vector<std::string> args = {command};
            if (flag.Takes_Value()) {
                const auto sample = samples.find(flag.Name);
                // A flag missing from samples gets x.csv, so a new flag that takes a number or a
                // fixed word needs a sample of its own.
                args.insert(args.end(), {std::string(flag.Name), sample != samples.end() ? sample->second : "x.csv"});
            } else {
                args.emplace_back(flag.Name);
            }
            // These two are given along with --prefer, whose order they change. The flag under
            // test stays ahead of it in args, and the refusal expected below names that flag.
            if (flag.Name == "--descending" || flag.Name == "--date-order")
                args.insert(args.end(), {"--prefer", "zip"});
            // What a command requires is added unless it is the flag under test, which would then
            // be given twice. Without it, the parse could fail for a reason that has nothing to do
            // with the flag.
            if (verb == Verb::Split && flag.Name != "--rows") args.insert(args.end(), {"--rows", "5"});
            if (verb == Verb::Link && flag.Name != "--reference") args.insert(args.end(), {"--reference", "r.csv"});
            if (verb == Verb::Review) args.emplace_back("list.csv");
            const Command parsed = Parse_Command(args);
            // Commands is a set of bits, one for each verb.
            const bool takes = (flag.Commands & Bit(verb)) != 0;
            const std::string refused =
                std::string(flag.Name) +
                (verb == Verb::Split ? " does not go with split" : " goes with " + Commands_Text(flag.Commands));
            if (takes) {
                EXPECT_EQ(parsed.Action, CommandAction::Run) << command << " " << flag.Name << ": " << parsed.Error;
            } else {
                EXPECT_EQ(parsed.Error, refused) << command;
            }
            // Told where a line begins, or after the flag it is told with.
            const std::string usage = Command_Usage_Text(command);
            // A flag counts as told only at the start of an indented line or after a comma, and
            // only when a space, comma or newline follows. The character after it keeps a name
            // from being found inside a longer one that begins the same way.
            bool told = false;
            for (const std::string before : {"\n  ", ", "}) {
                for (const std::string after : {" ", ",", "\n"}) {
                    told = told || usage.find(before + std::string(flag.Name) + after) != std::string::npos;
                }
            }
            // Equality checks both directions: a flag left out of its command's usage fails, and
            // so does one shown under a command that refuses it.
            EXPECT_EQ(told, takes) << command << " --help and " << flag.Name;
        }
        EXPECT_NE(Usage_Text().find(flag.Name), std::string::npos) << flag.Name;
    }
    EXPECT_EQ(Commands_Text(Bit(Verb::Dupes) | Bit(Verb::Link) | Bit(Verb::Purge)), "dupes, link and purge");
    // On a terminal of 80 columns.
    const std::string usage = Usage_Text();
    // Here end is the newline's position, so end - at is the line's length without it: 80 passes
    // and 81 fails.
    for (std::size_t at = 0, end; at < usage.size(); at = end + 1) {
        end = usage.find('\n', at);
        EXPECT_LE(end - at, 80u) << usage.substr(at, end - at);
    }
    // Help asked for after a command names that command; asked for alone it leaves HelpFor empty.
    EXPECT_EQ(Parse_Command({"dupes", "-h"}).HelpFor, "dupes");
    EXPECT_EQ(Parse_Command({"-h"}).HelpFor, "");
}

// The usage text states the capacities the keying cuts to.
TEST(Options, UsageStatesTheCapacities) {
    const std::string address = "(" + std::to_string(Line1Capacity) + ", " + std::to_string(Line2Capacity) + ", " +
                                std::to_string(CityCapacity) + ", " + std::to_string(StateCapacity) + " and " +
                                std::to_string(ZipCapacity) + " characters)";
    const std::string usage = Usage_Text();
    EXPECT_NE(usage.find(address), std::string::npos) << address;
    EXPECT_NE(usage.find("cut to " + std::to_string(NameCapacity) + " characters"), std::string::npos);
    EXPECT_NE(usage.find("Address Line 1"), std::string::npos);  // and the column names
}

}  // namespace
