/*
 * Checks how input text is quoted in messages, how the output header is planned and how the key
 * columns are chosen. The tests call Quote_For_Message, Plan_Output and Choose_Columns directly on
 * small headers and mostly compare whole texts, so a change of wording in a notice or an error
 * shows here. Two of them go over tables of cases; the other two change one Options step by step,
 * so the order of their blocks matters.
 */
#include "apps/matchkey/header.h"

#include <gtest/gtest.h>

#include <map>

#include "apps/matchkey/column_choice.h"

using namespace matchkey;

namespace {

// Each row gives a text, its limit and the exact result. The limits of 10 sit right at a cut: nine
// letters and a two-byte character would make 11, eight letters and the same one make 10. Rows
// with a limit of 60 stay below it and show the escaping alone.
TEST(Header, InputQuotedInMessages) {
    // The literal with the C1 control is in two pieces because \x takes in all the hex digits that
    // follow: written together, the 2 would be read as part of the number.
    const struct {
        std::string text;
        std::size_t max;
        std::string quoted;
    } cases[] = {
        {"zip", 60, "zip"},
        {"a\rb\nc\td\x01", 60, "a\\rb\\nc\\td\\x01"},
        {std::string(100, 'x'), 10, std::string(10, 'x') + "..."},
        {"abcdefghi\xC3\xA9z", 10, "abcdefghi..."},        // é would be cut in two: it goes
        {"abcdefgh\xC3\xA9z", 10, "abcdefgh\xC3\xA9..."},  // é ends right at the cut: it stays
        {"abcdefgh\xE2\x82\xAC", 10, "abcdefgh..."},       // and so for a three-byte €
        {"San Jos\xE9", 60, "San Jos\\xe9"},               // Latin-1: no UTF-8
        {"a\xC2\x9B"
         "2Jb",
         60, "a\\xc2\\x9b2Jb"},                                  // a C1 control (CSI) a terminal obeys
        {"\xC2\xA0Z\xC3\xBCrich", 60, "\xC2\xA0Z\xC3\xBCrich"},  // characters from U+00A0 on are shown
        {"abc\xC3", 60, "abc\\xc3"},                             // a sequence cut short by the text's end
    };
    for (const auto& c : cases) EXPECT_EQ(Quote_For_Message(c.text, c.max), c.quoted) << c.text;
}

TEST(Header, ColumnsRefusedOrLeftOut) {
    Options o;
    std::string error;
    // Key and apt_sum both clash with added columns. The error names the first, since Plan_Output
    // returns there, and Key is caught although its case differs.
    const std::vector<std::string> keyed = {"line1", "zip", "Key", "apt_sum"};
    EXPECT_FALSE(Plan_Output(keyed, o, error));
    EXPECT_NE(error.find("already has a column 'Key' (column 3)"), std::string::npos) << error;
    o.Replace = true;
    const auto plan = Plan_Output(keyed, o, error);
    ASSERT_TRUE(plan);
    // The old Key and apt_sum are gone from their places and come back, empty of the old spelling,
    // among the five columns added at the end.
    EXPECT_EQ(plan->Header, "line1,zip,key,zip_part,street_part,house_number,apt_sum\n");
    EXPECT_EQ(plan->Dropped, (std::vector<bool>{false, false, true, true}));
    // Positions in the input header, counted from 0; -1 stands for a column it does not have.
    EXPECT_EQ(plan->Columns.Line1, 0);
    EXPECT_EQ(plan->Columns.Zip, 1);
    EXPECT_EQ(plan->Columns.City, -1);

    // Columns of an earlier run that this one does not add go too: a person --explain output keyed again.
    const std::vector<std::string> explained = {"name",        "line1",        "zip",        "key",      "zip_part",
                                                "street_part", "house_number", "apt_sum",    "name_key", "match_line1",
                                                "match_name",  "group",        "group_size", "notes"};
    // Replace is still on. Of the 14 columns name, line1, zip and notes stay; name_key, the match_
    // columns and the two group columns go although this run adds none of them.
    const auto again = Plan_Output(explained, o, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Header, "name,line1,zip,notes,key,zip_part,street_part,house_number,apt_sum\n");
    o.Dupes = true;
    o.Rule = MatchRule::Address;
    o.Prefix = "mk_";  // other names than the prefix's are the input's own
    // mk_name_key goes although the address rule adds no such column, and mk_group goes and is
    // added anew. name_key lacks the prefix and is kept.
    const auto prefixed = Plan_Output({"line1", "zip", "name_key", "mk_name_key", "mk_group"}, o, error);
    ASSERT_TRUE(prefixed) << error;
    EXPECT_EQ(prefixed->Header,
              "line1,zip,name_key,mk_key,mk_zip_part,mk_street_part,mk_house_number,mk_apt_sum,"
              "mk_group,mk_group_size\n");
}

TEST(Header, PrefixAndLineEnd) {
    Options o;
    o.Prefix = "mk_";
    // The header has no line1, so val is given for it. The other address columns may be missing
    // without an error.
    o.Columns["line1"] = "val";
    std::string error;
    // The input's own key does not clash, since the added one is mk_key. As nothing is left out,
    // Dropped stays empty and is not a list of false.
    const auto plan = Plan_Output({"key", "val"}, o, error, "\r\n");
    ASSERT_TRUE(plan) << error;
    EXPECT_EQ(plan->Header, "key,val,mk_key,mk_zip_part,mk_street_part,mk_house_number,mk_apt_sum\r\n");
    EXPECT_TRUE(plan->Dropped.empty());
    o.Prefix = "a,b ";  // written as CSV
    o.Kind = KeyKind::Name;
    // Set as a whole, so that the entry for line1 from above is gone and only the name column is
    // given.
    o.Columns = {{"name", "val"}};
    // The added name holds the delimiter and so is written in quotes. No line end is passed, so
    // the default "\n" closes the row.
    EXPECT_EQ(Plan_Output({"key", "val"}, o, error)->Header, "key,val,\"a,b key\"\n");
}

// Runs Choose_Columns on each header and compares the columns and the notice, or the error where
// it should refuse. An empty given name says that there is no such column, which keeps it out of
// the notice: in the second case city is given as "", and only line2 and state are listed as
// missing.
TEST(ColumnChoice, WhatIsKeyedAndWhatIsSaid) {
    using Given = std::map<std::string, std::string>;
    const struct {
        const char* what;
        std::vector<std::string> header;
        MatchRule rule;
        Given given;
        // In the order line1, line2, city, state, zip, name: {1, -1, -1, -1, 0, -1} takes line1
        // from the second column and zip from the first. Refused cases leave it as {}, since it is
        // not compared for them.
        KeyColumns columns;
        const char* notice;  // nullptr: refused, with this error
        const char* error;
        // It bears on the hint at the end of an error, which is for a separator other than the one
        // in use: a lone name with a comma gets the hint when read with tabs and none when read
        // with commas.
        char delimiter = ',';  // the header was read with
    } cases[] = {
        {"the own names: nothing to say",
         {"line1", "line2", "city", "state", "zip"},
         MatchRule::Street,
         {},
         {0, 1, 2, 3, 4, -1},
         "",
         nullptr},
        {"names of an export",
         {"Zip Code", "Street Address"},
         MatchRule::Address,
         {{"city", ""}},
         {1, -1, -1, -1, 0, -1},
         "columns keyed: line1 from 'Street Address' and zip from 'Zip Code'; no column for line2 and state: keyed "
         "as empty (name them with --line2 and --state, or give \"\" for none)",
         nullptr},
        {"a given name", {"Who", "name"}, MatchRule::Name, {{"name", "Who"}}, {-1, -1, -1, -1, -1, 0}, "", nullptr},
        {"person reads both",
         {"Full Name", "line1", "line2", "city", "state", "zip"},
         MatchRule::Person,
         {},
         {1, 2, 3, 4, 5, 0},
         "columns keyed: line1 from 'line1', line2 from 'line2', city from 'city', state from 'state', zip from "
         "'zip' and name from 'Full Name'",
         nullptr},
        {"no line1",
         {"road", "zip"},
         MatchRule::Street,
         {},
         {},
         nullptr,
         "the input has no column 'line1' (its columns are: road, zip); name it with --line1"},
        {"a given optional column missing",
         {"line1"},
         MatchRule::Street,
         {{"zip", "Postcode"}},
         {},
         nullptr,
         "the input has no column 'Postcode' (its columns are: line1); name it with --zip"},
        {"line1 said to be none",
         {"line1"},
         MatchRule::Street,
         {{"line1", ""}},
         {},
         nullptr,
         "--line1 needs a column: the line1 is what is keyed"},
        {"two alike",
         {"Name", "NAME"},
         MatchRule::Name,
         {},
         {},
         nullptr,
         "the input has two columns that could be name: 'Name' (column 1) and 'NAME' (column 2); name one with "
         "--name"},
        {"two of one name, which no option tells apart",
         {"name", "line1", "line1"},
         MatchRule::Street,
         {{"line1", "line1"}},
         {},
         nullptr,
         "the input has two columns named 'line1' (columns 2 and 3), and its line1 could be either: rename one in "
         "the header row"},
        {"a tab-separated export read as CSV",
         {"name\tline1\tzip"},
         MatchRule::Street,
         {},
         {},
         nullptr,
         "the input has no column 'line1' (its columns are: name\\tline1\\tzip); name it with --line1; the header "
         "row is one column that holds tabs: if that separates the fields, give --tsv"},
        {"a semicolon-separated export, its names holding commas",
         {"Name;Street, Line 1;Zip"},
         MatchRule::Street,
         {},
         {},
         nullptr,
         "the input has no column 'line1' (its columns are: Name;Street, Line 1;Zip); name it with --line1; the "
         "header row is one column that holds ';': if that separates the fields, give --delimiter ';'"},
        {"a comma-separated export read with --tsv",
         {"name,Zip"},
         MatchRule::Name,
         {{"name", "Name"}},
         {},
         nullptr,
         "the input has no column 'Name' (its columns are: name,Zip); name it with --name; the header row is one "
         "column that holds ',': if that separates the fields, give --delimiter ,",
         '\t'},
        {"one quoted name holding the delimiter read with: no hint to give it",
         {"Last, First"},
         MatchRule::Name,
         {},
         {},
         nullptr,
         "the input has no column 'name' (its columns are: Last, First); name it with --name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so that a message left by one cannot pass for the next one's.
        std::string error;
        const auto choice = Choose_Columns(c.header, c.rule, c.given, c.delimiter, error);
        if (c.notice == nullptr) {
            EXPECT_FALSE(choice);
            EXPECT_EQ(error, c.error);
            // A refusal has no columns or notice to compare.
            continue;
        }
        // Ends the test on a refusal, since the lines below read choice; the error is printed to
        // say why.
        ASSERT_TRUE(choice) << error;
        const KeyColumns& k = choice->Columns;
        // Compared as two lists of six numbers, so that a failure prints all the positions
        // together.
        EXPECT_EQ((std::vector<int>{k.Line1, k.Line2, k.City, k.State, k.Zip, k.Name}),
                  (std::vector<int>{c.columns.Line1, c.columns.Line2, c.columns.City, c.columns.State, c.columns.Zip,
                                    c.columns.Name}));
        // An empty notice is checked as well: own names and given ones are used without a word.
        // One column found under another name, as Full Name in the person case, makes the notice
        // list all that are keyed.
        EXPECT_EQ(choice->Notice, c.notice);
    }
}

}  // namespace
