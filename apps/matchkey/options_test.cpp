#include "apps/matchkey/options.h"

#include <gtest/gtest.h>

namespace {

TEST(Options, Sizes) {
    const struct { const char* text; std::optional<std::size_t> size; } cases[] = {
        {"4096", 4096}, {"64K", 64u << 10}, {"16M", 16u << 20}, {"16MiB", 16u << 20}, {"2gb", std::size_t{2} << 30},
        {"1T", std::size_t{1} << 40}, {"100B", 100}, {"", std::nullopt}, {"M", std::nullopt}, {"12Q", std::nullopt},
        {"1.5G", std::nullopt}, {"-1", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"17179869184G", std::nullopt},  // too large for a size
    };
    for (const auto& c : cases) EXPECT_EQ(Parse_Size(c.text), c.size) << c.text;
}

TEST(Options, ValuesOfTheNewOptions) {
    const struct { std::vector<std::string> args; char delimiter; std::size_t max_record; std::size_t memory; } cases[] = {
        {{"address", "--tsv"}, '\t', DefaultMaxRecord, 0},
        {{"address", "--delimiter", "\\t"}, '\t', DefaultMaxRecord, 0},
        {{"address", "--delimiter", ";"}, ';', DefaultMaxRecord, 0},
        {{"dupes", "name", "--memory", "1K", "--max-record", "64"}, ',', 64, 1024},
    };
    for (const auto& c : cases) {
        const Command command = Parse_Command(c.args);
        ASSERT_EQ(command.Action, CommandAction::Run) << command.Error;
        EXPECT_EQ(command.Settings.Delimiter, c.delimiter);
        EXPECT_EQ(command.Settings.MaxRecord, c.max_record);
        EXPECT_EQ(command.Settings.Memory, c.memory);
    }
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"address", "--delimiter", "\""}, {"address", "--delimiter", ",,"},
          {"address", "--max-record", "0"}, {"address", "--max-record", "2G"}, {"address", "--memory", "1G"},
          {"address", "--temp-dir", "/tmp"}, {"dupes", "name", "--memory", "lots"}}) {
        EXPECT_EQ(Parse_Command(wrong).Action, CommandAction::Error) << wrong[1] << " " << wrong[2];
    }
}

}  // namespace
