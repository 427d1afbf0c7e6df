#include "matchkey/word_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matchkey/address_key.h"
#include "matchkey/name_key.h"

namespace {

std::vector<std::string> Table_Words() {
    std::vector<std::string> words;
    for (std::uint8_t i = 1; i <= WordTable.Count; ++i) words.push_back(Word_At(i).Str());
    return words;
}

class WordTableTest : public ::testing::Test {
  protected:
    void SetUp() override { Take_Word_Table(); }
    void TearDown() override { Give_Back_Word_Table(); }
    void Load(const std::string& text) {
        Text t(text);
        Load_Word_Table(t);
    }
};

TEST(CountWords, CountsBlankSeparatedWords) {
    const struct { const char* text; int words; } cases[] = {
        {"", 0},
        {"   ", 0},
        {"  12  MAIN   ST ", 3},
        {"A  B", 2},
        {"AB CD EF  ", 3},
        {"ST, \t X", 3},  // tabs and commas belong to words
    };
    for (const auto& c : cases) EXPECT_EQ(Count_Words(Text(c.text)), c.words) << c.text;
}

TEST(CountWords, FullTextOfSingleLetters) {
    std::string text;
    while (text.size() < 255) text += "A ";
    text.resize(255);
    EXPECT_EQ(Count_Words(Text(text)), 128);
}

TEST(NthWord, FindsTheNthWordOrNothing) {
    const struct { int n; const char* text; const char* word; } cases[] = {
        {2, "  12  MAIN   ST ", "MAIN"},
        {3, "  12  MAIN   ST ", "ST"},
        {4, "  12  MAIN   ST ", ""},
        {0, "  12  MAIN   ST ", ""},
        {1, "", ""},
        {1, "    ", ""},
        {1, "one", "one"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Nth_Word(static_cast<std::uint8_t>(c.n), Text(c.text)).Str(), c.word)
            << c.n << " of '" << c.text << "'";
    }
}

TEST(UpperCaseText, UpperCasesOnlyAsciiLetters) {
    EXPECT_EQ(Upper_Case_Text(Text("o'Brien 3rd")).Str(), "O'BRIEN 3RD");
    const std::string high = "\x82\xe9\xff{`";
    EXPECT_EQ(Upper_Case_Text(Text(high)).Str(), high);
}

TEST(RemovePunctuation, DropsExactlyFiveCharacters) {
    EXPECT_EQ(Remove_Punctuation(Text("Main St., Apt 4")).Str(), "Main St, Apt 4");
    EXPECT_EQ(Remove_Punctuation(Text("\"#'-.")).Str(), "");
    EXPECT_EQ(Remove_Punctuation(Text("a,b/c%d|e")).Str(), "a,b/c%d|e");
}

TEST_F(WordTableTest, LoadCutsAtBarAndUpperCases) {
    Text text("12 Main St|rear door");
    Load_Word_Table(text);
    EXPECT_EQ(text.Str(), "12 Main St");
    EXPECT_EQ(Table_Words(), (std::vector<std::string>{"12", "MAIN", "ST"}));
}

TEST_F(WordTableTest, LoadKeepsEightCharactersAndFiftyWords) {
    Load("Washington");
    EXPECT_EQ(Table_Words(), std::vector<std::string>{"WASHINGT"});

    std::string text;
    for (int i = 1; i <= 55; ++i) text += "w" + std::to_string(i) + " ";
    Load(text);
    ASSERT_EQ(WordTable.Count, 50);
    EXPECT_EQ(Word_At(1).Str(), "W1");
    EXPECT_EQ(Word_At(50).Str(), "W50");
    EXPECT_EQ(Word_At(51).Str(), "");
}

TEST_F(WordTableTest, LoadWithoutWordsResetsCount) {
    Load("A B C");
    ASSERT_EQ(WordTable.Count, 3);
    Load("   ");
    EXPECT_EQ(WordTable.Count, 0);
    Load("|A B");
    EXPECT_EQ(WordTable.Count, 0);
}

TEST_F(WordTableTest, DeleteWord) {
    const struct {
        const char* text;
        int index;
        std::vector<std::string> after;
    } cases[] = {
        {"A B C", 1, {"B", "C"}},
        {"A B C", 2, {"A", "C"}},
        {"A B C", 3, {"A", "B"}},
        {"A B", 3, {"A", "B"}},
        {"A B", 0, {"A", "B"}},
        {"", 1, {}},
    };
    for (const auto& c : cases) {
        Load(c.text);
        Delete_Word(static_cast<std::uint8_t>(c.index));
        EXPECT_EQ(Table_Words(), c.after) << c.text << " less " << c.index;
    }
    Load("A B C");
    Delete_Word(2);
    EXPECT_EQ(Word_At(3).Str(), "");  // the old slot is no longer part of the table
    EXPECT_EQ(Word_At(0).Str(), "");
}

struct NamedTable {
    const char* name;
    KeywordTable table;
};

const NamedTable AllKeywordTables[] = {
    {"StreetWords", StreetWords},
    {"UnitDesignators", UnitDesignators},
    {"Titles", Titles},
    {"NameSuffixes", NameSuffixes},
};

TEST(FindKeyword, TablesAreSortedAndFindEveryEntry) {
    for (const auto& [name, table] : AllKeywordTables) {
        const auto n = static_cast<std::int16_t>(table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (i > 0) {
                EXPECT_LT(table[i - 1].View(), table[i].View()) << name;
            }
            EXPECT_TRUE(Find_Keyword(table[i], table, n)) << name << " " << table[i].Str();
            // An entry's prefix and an entry with one more character are not entries
            // (unless the table happens to hold them as well).
            const std::string entry = table[i].Str();
            for (const std::string& near : {entry.substr(0, entry.size() - 1), entry + "S", entry + "\xff"}) {
                bool listed = false;
                for (const Word& w : table) listed = listed || w == near;
                EXPECT_EQ(Find_Keyword(near, table, n), listed) << name << " '" << near << "'";
            }
        }
        EXPECT_FALSE(Find_Keyword("", table, n)) << name;
        EXPECT_FALSE(Find_Keyword("\xff\xff", table, n)) << name;
    }
}

TEST(FindKeyword, TableSizes) {
    EXPECT_EQ(std::size(StreetWords), 107u);
    EXPECT_EQ(std::size(UnitDesignators), 8u);
    EXPECT_EQ(std::size(Titles), 62u);
    EXPECT_EQ(std::size(NameSuffixes), 39u);
}

TEST(FindKeyword, NearMissesOfStreetWords) {
    EXPECT_TRUE(Find_Keyword("TPKE", StreetWords, StreetWordCount));
    EXPECT_FALSE(Find_Keyword("TPK", StreetWords, StreetWordCount));
    EXPECT_FALSE(Find_Keyword("TPKES", StreetWords, StreetWordCount));
    EXPECT_FALSE(Find_Keyword("st", StreetWords, StreetWordCount));  // no case folding
    EXPECT_FALSE(Find_Keyword("STREET", StreetWords, StreetWordCount));
}

TEST(FindKeyword, CountBeyondTheTableIsClamped) {
    EXPECT_TRUE(Find_Keyword("XING", StreetWords, 30000));
    EXPECT_FALSE(Find_Keyword("XINGS", StreetWords, 30000));
    EXPECT_FALSE(Find_Keyword("APT", KeywordTable{}, 5));
}

TEST(MinInt, ReturnsTheSmaller) {
    EXPECT_EQ(Min_Int(-1, 50), -1);
    EXPECT_EQ(Min_Int(50, 50), 50);
    EXPECT_EQ(Min_Int(51, 50), 50);
}

}  // namespace
