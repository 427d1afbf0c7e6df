#include "apps/matchkey/row_keyer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keying/record_keys.h"

using namespace matchkey;

namespace {

// The key columns of an address as the general path writes them: each
// column through Append_Csv_Field, from the strings of AddressKeyResult.
std::string Expected_Columns(const AddressFields& fields, char delimiter) {
    AddressKeyResult result;
    Key_Address(fields, result);
    std::string out;
    Append_Key_Hex(out, result.Key.data(), result.Key.size());
    for (const std::string& column :
         {result.ZipPart, result.StreetPart, std::to_string(result.HouseNumber), std::to_string(result.AptSum)}) {
        out += delimiter;
        Append_Csv_Field(out, column, delimiter);
    }
    return out;
}

// Rows of one address column, keyed with every delimiter that makes a part
// need quotes (a blank, a digit, a byte of a UTF-8 letter) and one that
// does not; kept for grouping and not.
TEST(RowKeyer, AddressColumnsWrittenDirectly) {
    const struct {
        const char* what;
        char delimiter;
        std::string line1, zip;
    } cases[] = {
        {"plain", ',', "123 Main St", "12345"},
        {"a blank delimiter and the blank zip part", ' ', "123 Main St", "12A"},
        {"a digit delimiter inside the zip", '5', "123 Main St", "12345"},
        {"the delimiter inside a letter of the street part", '\xC3', "12 1\xC3\x89ST St", "12345"},
        {"a box", ';', "PO Box 77", "9"},
        {"large and negative numbers", ',', "123456789 Main St Apt 99999", ""},
        {"a number past an int", ',', "99999999999 Main St", "1"},
    };
    for (const auto& c : cases) {
        for (const bool grouping : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (grouping ? ", for grouping" : ""));
            std::string input;
            Append_Csv_Field(input, c.line1, c.delimiter);
            input += c.delimiter;
            Append_Csv_Field(input, c.zip, c.delimiter);
            InputChunk chunk;
            chunk.Text = input + "\n";
            RowKeying keying;
            keying.Columns.Line1 = 0;
            keying.Columns.Zip = 1;
            keying.HeaderFields = 2;
            keying.Delimiter = c.delimiter;
            keying.ForGrouping = grouping;
            KeyedChunk result;
            Key_Chunk(chunk, keying, result);
            ASSERT_EQ(result.Rows, 1u);
            const std::string row = input + c.delimiter + Expected_Columns({c.line1, "", "", "", c.zip}, c.delimiter);
            if (!grouping) {
                EXPECT_EQ(result.Out, row + "\n");
                continue;
            }
            const std::string length{static_cast<char>(row.size()), '\0', '\0', '\0'};
            EXPECT_EQ(result.Out, length + row);
            AddressKeyResult key;
            Key_Address({c.line1, "", "", "", c.zip}, key);
            ASSERT_EQ(result.Values.size(), 1u);
            AddressMatch match;
            EXPECT_EQ(result.Values[0],
                      Address_Match_Value(MatchRule::Address, {c.line1, "", "", "", c.zip}, {}, match));
        }
    }
}

// Rows end as the header does; an empty line is a row in a list of one
// column and is noted, with its line, in others.
TEST(RowKeyer, LineEndsAndEmptyLines) {
    for (const bool grouping : {false, true}) {
        SCOPED_TRACE(grouping ? "for grouping" : "keyed");
        RowKeying address;
        address.Columns.Line1 = 0;
        address.Columns.Zip = 1;
        address.HeaderFields = 2;
        address.LineEnd = "\r\n";
        address.ForGrouping = grouping;
        InputChunk chunk;
        chunk.Text = "1 Elm,1\r\n\r\n2 Elm,2\r\n\n";
        KeyedChunk result;
        Key_Chunk(chunk, address, result);
        EXPECT_EQ(result.Rows, 2u);
        EXPECT_EQ(result.EmptyLines, (std::vector<long>{1, 3}));
        EXPECT_EQ(result.Lines, 4);
        if (!grouping) {
            EXPECT_EQ(result.Out.find('\n'), result.Out.find("\r\n") + 1);
            EXPECT_EQ(result.Out.size() - result.Out.rfind("\r\n"), 2u);
        }

        RowKeying name;
        name.Kind = KeyKind::Name;
        name.Columns.Name = 0;
        name.HeaderFields = 1;
        name.LineEnd = "\r";
        name.ForGrouping = grouping;
        chunk.Text = "Ann\r\rBob\r";
        Key_Chunk(chunk, name, result);
        EXPECT_EQ(result.Rows, 3u);
        EXPECT_TRUE(result.EmptyLines.empty());
        if (!grouping) {
            EXPECT_EQ(result.Out, "Ann,3520202020352020202000\r,2020202020202020202000\rBob,3120202020312020202000\r");
        }
    }
}

// Rows kept for grouping with less of their text: the input fields alone
// (link and purge), or nothing (link's reference); the match values stay
// those of the whole keying, and bad rows say how many good rows came before.
TEST(RowKeyer, RowTextForLinkAndPurge) {
    const struct {
        const char* what;
        KeyKind kind;
        MatchRule rule;
        bool explain;
    } cases[] = {
        {"address", KeyKind::Address, MatchRule::Address, false},
        {"person, whose name key is no column", KeyKind::Address, MatchRule::Person, false},
        {"address explained", KeyKind::Address, MatchRule::Address, true},
        {"street", KeyKind::Address, MatchRule::Street, false},
        {"name", KeyKind::Name, MatchRule::Name, false},
    };
    const std::string text = "Ann Lee,12 Oak Ln,30301\nbad,row,of,four\n\"Bo, Jr\",14 Oak Ln,\n";
    const auto with_length = [](const std::string& row) {
        return std::string{static_cast<char>(row.size()), '\0', '\0', '\0'} + row;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowKeying keying;
        keying.Kind = c.kind;
        keying.Columns = {1, -1, -1, -1, 2, 0};
        keying.HeaderFields = 3;
        keying.ForGrouping = true;
        keying.Rule = c.rule;
        keying.Explain = c.explain;
        InputChunk chunk;
        chunk.Text = text;
        KeyedChunk keyed, input_only, none;
        Key_Chunk(chunk, keying, keyed);
        keying.Text = RowText::Input;
        Key_Chunk(chunk, keying, input_only);
        keying.Text = RowText::None;
        Key_Chunk(chunk, keying, none);
        const std::string explained = c.explain ? ",12 OAK LN,12,,OAK,LN,,,,,,30301" : "";
        const std::string explained2 = c.explain ? ",14 OAK LN,14,,OAK,LN,,,,,," : "";
        EXPECT_EQ(input_only.Out, with_length("Ann Lee,12 Oak Ln,30301" + explained) +
                                      with_length("\"Bo, Jr\",14 Oak Ln," + explained2));
        EXPECT_EQ(none.Out, "");
        for (const KeyedChunk* result : {&input_only, &none}) {
            EXPECT_EQ(result->Rows, 2u);
            EXPECT_EQ(result->Values, keyed.Values);
            ASSERT_EQ(result->BadRows.size(), 1u);
            EXPECT_EQ(result->BadRows[0].RowsBefore, 1u);
        }
    }
}

}  // namespace
