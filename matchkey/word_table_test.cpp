/*
 * Checks word scanning, the word table and keyword look-up, first with small fixed cases and then
 * with random texts. The random tests hold each one-pass or hashed routine to a plainer one that
 * must give the same answer: the loads to Nth_Word or to two separate steps, Drop_Words to
 * repeated Delete_Word, and KeywordIndex to Find_Keyword. Their seeds are fixed, so a failing text
 * turns up again on the next run. Tests that touch the table use the fixture, which holds slot
 * storage for the length of one test.
 */
#include "matchkey/word_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "matchkey/address_key.h"
#include "matchkey/name_key.h"

using namespace matchkey;

namespace {

// Copies the words out as strings, so a result stays good when the next load overwrites the slots.
// Word numbers start at 1.
std::vector<std::string> Table_Words() {
    std::vector<std::string> words;
    for (std::uint8_t i = 1; i <= WordTable.Count; ++i) words.push_back(Word_At(i).Str());
    return words;
}

class WordTableTest : public ::testing::Test {
  protected:
    // The loads write through WordTable.Words, which is null until storage is taken. Taking it
    // does not reset Count, so a test must load before it reads the table.
    void SetUp() override { Take_Word_Table(); }
    void TearDown() override { Give_Back_Word_Table(); }
    // Works on a Text of its own, because Load_Word_Table shortens its argument at the first bar.
    void Load(const std::string& text) {
        Text t(text);
        Load_Word_Table(t);
    }
};

TEST(CountWords, CountsBlankSeparatedWords) {
    const struct {
        const char* text;
        int words;
    } cases[] = {
        {"", 0},     {"   ", 0},        {"  12  MAIN   ST ", 3},
        {"A  B", 2}, {"AB CD EF  ", 3}, {"ST, \t X", 3},  // tabs and commas belong to words
    };
    for (const auto& c : cases) EXPECT_EQ(Count_Words(Text(c.text)), c.words) << c.text;
}

TEST(CountWords, FullTextOfSingleLetters) {
    std::string text;
    while (text.size() < 255) text += "A ";
    text.resize(255);
    // 255 characters are 127 times "A " and a last "A", so 128 words. Count_Words is not held to
    // the 50 words of the table.
    EXPECT_EQ(Count_Words(Text(text)), 128);
}

TEST(NthWord, FindsTheNthWordOrNothing) {
    const struct {
        int n;
        const char* text;
        const char* word;
    } cases[] = {
        {2, "  12  MAIN   ST ", "MAIN"},
        {3, "  12  MAIN   ST ", "ST"},
        {4, "  12  MAIN   ST ", ""},
        {0, "  12  MAIN   ST ", ""},
        {1, "", ""},
        {1, "    ", ""},
        {1, "one", "one"},
    };
    // The row with n = 0 needs Nth_Word's early return: without it, ++seen < 0 is false at the
    // first word, which would then be the answer.
    for (const auto& c : cases) {
        EXPECT_EQ(Nth_Word(static_cast<std::uint8_t>(c.n), Text(c.text)).Str(), c.word)
            << c.n << " of '" << c.text << "'";
    }
}

TEST(UpperCaseText, UpperCasesOnlyAsciiLetters) {
    EXPECT_EQ(Upper_Case_Text(Text("o'Brien 3rd")).Str(), "O'BRIEN 3RD");
    // The backquote and the brace stand just before "a" and just after "z", so they catch a range
    // that is one too wide; the other three bytes lie above ASCII.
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
    // Only the length of the text changes. Upper-casing happens in a working buffer, so the
    // caller's text keeps its small letters while the table has capitals.
    EXPECT_EQ(text.Str(), "12 Main St");
    EXPECT_EQ(Table_Words(), (std::vector<std::string>{"12", "MAIN", "ST"}));
}

TEST_F(WordTableTest, LoadKeepsEightCharactersAndFiftyWords) {
    // The slot takes eight letters and the scan passes over the remaining "ON", which must not
    // turn up as a second word.
    Load("Washington");
    EXPECT_EQ(Table_Words(), std::vector<std::string>{"WASHINGT"});

    std::string text;
    // The 55 words take 9 * 3 + 46 * 4 = 211 characters, so the limit met here is that of 50 words
    // and not the length of a Text.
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
    // A bar in first place leaves no characters to scan, yet Count must still be written, or the
    // words of the load before would remain.
    Load("|A B");
    EXPECT_EQ(WordTable.Count, 0);
}

TEST_F(WordTableTest, DeleteWord) {
    const struct {
        const char* text;
        int index;
        std::vector<std::string> after;
    } cases[] = {
        {"A B C", 1, {"B", "C"}}, {"A B C", 2, {"A", "C"}}, {"A B C", 3, {"A", "B"}},
        {"A B", 3, {"A", "B"}},   {"A B", 0, {"A", "B"}},   {"", 1, {}},
    };
    // Deleting moves the later words down one place; index 0 or one beyond Count must leave the
    // table as it was.
    for (const auto& c : cases) {
        Load(c.text);
        Delete_Word(static_cast<std::uint8_t>(c.index));
        EXPECT_EQ(Table_Words(), c.after) << c.text << " less " << c.index;
    }
    Load("A B C");
    Delete_Word(2);
    // Slot 3 still holds "C" after the move down; only the lowered Count keeps Word_At from
    // returning it.
    EXPECT_EQ(Word_At(3).Str(), "");  // the old slot is no longer part of the table
    EXPECT_EQ(Word_At(0).Str(), "");
}

struct NamedTable {
    const char* name;
    KeywordTable table;
};

// The order matters: the tag checks at the end pick their pairs of tables by position, 0 with 1
// and 2 with 3.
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
                // Strictly ascending, so this rules out duplicates as well as disorder. The binary
                // search relies on the order to discard half of the entries at each step.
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
        // The empty word sorts before every entry and the next one after them, driving the search
        // to either end. With 8 entries the middle goes 4, 2, 1 for the first and 4, 6, 7, 8 for
        // the second, so it never leaves 1..n.
        EXPECT_FALSE(Find_Keyword("", table, n)) << name;
        EXPECT_FALSE(Find_Keyword("\xff\xff", table, n)) << name;
    }
}

// A KeywordIndex takes at most 128 different words. The pairs indexed together below have 107 + 8
// and 62 + 39 entries, so both fit; a table that grows may not.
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
    // The count is cut to the table's 107 entries before the search bounds are set; otherwise the
    // first middle would be entry 15000.
    EXPECT_TRUE(Find_Keyword("XING", StreetWords, 30000));
    EXPECT_FALSE(Find_Keyword("XINGS", StreetWords, 30000));
    // For an empty table the cut makes n 0, and the search returns before it reads an entry.
    EXPECT_FALSE(Find_Keyword("APT", KeywordTable{}, 5));
}

TEST(MinInt, ReturnsTheSmaller) {
    EXPECT_EQ(Min_Int(-1, 50), -1);
    EXPECT_EQ(Min_Int(50, 50), 50);
    EXPECT_EQ(Min_Int(51, 50), 50);
}

}  // namespace

namespace {

// Random texts over a small alphabet that makes blanks, bars, punctuation,
// table words and long words common.
std::string Random_Text(std::mt19937& random, std::size_t max_length) {
    // The zero byte is built with a count, since the literal "\0" would convert to an empty
    // string.
    static const std::vector<std::string> pieces = {
        " ",    "  ",  "|",  ".",  "-",  "'",          "#",  "\"", "a",    "St",
        "APT",  "BOX", "RR", "Mr", "jr", "WASHINGTON", "12", "4B", "\x82", std::string(1, '\0'),
        "\xff", ",",   "/",  "%"};
    std::string text;
    while (text.size() < max_length) text += pieces[random() % pieces.size()];
    // The text is at least max_length long here, so this only ever shortens it, to anything from 0
    // to max_length characters. It may cut a piece in two.
    text.resize(random() % (max_length + 1));
    return text;
}

TEST_F(WordTableTest, OnePassLoadWithoutPunctuationMatchesTheTwoSteps) {
    std::mt19937 random(4242);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = Random_Text(random, i % 10 == 0 ? 255 : 40);
        // Removing punctuation first does not move the cut, because the bar is not among the
        // characters dropped. Both ways therefore see the same words.
        Text copy = Remove_Punctuation(Text(text));
        Load_Word_Table(copy);
        const auto expected = Table_Words();
        Load_Word_Table_Without_Punctuation(text);
        ASSERT_EQ(Table_Words(), expected) << text;
    }
}

TEST_F(WordTableTest, LoadMatchesNthWord) {
    std::mt19937 random(99);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = Random_Text(random, i % 10 == 0 ? 255 : 40);
        Text loaded(text);
        Load_Word_Table(loaded);
        const std::string before_bar =
            text.substr(0, std::min(text.find('|'), std::min<std::size_t>(text.size(), 255)));
        ASSERT_EQ(loaded.Str(), before_bar);
        // A full text can have up to 128 words, but the table stops at 50.
        const int words = std::min<int>(Count_Words(loaded), MaxWords);
        ASSERT_EQ(WordTable.Count, words) << text;
        for (int k = 1; k <= words; ++k) {
            // Nth_Word gives the word in its own case and at full length, so both are brought to
            // the table's form before comparing.
            const std::string nth = Upper_Case_Text(Nth_Word(static_cast<std::uint8_t>(k), loaded)).Str();
            ASSERT_EQ(Word_At(static_cast<std::uint8_t>(k)).Str(), nth.substr(0, 8)) << text;
        }
    }
}

TEST_F(WordTableTest, DropWordsMatchesDeletingEachWhereItStands) {
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
        const std::string text = Random_Text(random, 80);
        auto drop = [](const Word& w) { return w.Length <= 2; };
        Load(text);
        // After a deletion the next word stands at k, so k must stay; stepping on would skip the
        // second of two short words in a row. Count is read anew each time because it shrinks.
        for (std::uint8_t k = 1; k <= WordTable.Count;) {
            if (drop(Word_At(k))) {
                Delete_Word(k);
            } else {
                ++k;
            }
        }
        const auto expected = Table_Words();
        Load(text);
        Drop_Words(drop);
        ASSERT_EQ(Table_Words(), expected) << text;
    }
}

// The one-pass hold with a drop test against Load_Word_Table then
// Drop_Words: the same table, and the test shown the same words in the same
// order (the address key notes markers as it goes).
TEST_F(WordTableTest, PreparedHoldWithDropMatchesLoadThenDropWords) {
    std::mt19937 random(1234);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // Texts of over 50 words show that the limit counts words seen, not words kept: if 10 of
        // the first 50 are dropped, 40 remain and word 51 is not taken in.
        if (i % 4 == 0) {  // short words, over 50 of them in a full text
            while (text.size() < 255) text += Random_Text(random, 3) + " ";
        } else {
            text = Random_Text(random, i % 10 == 1 ? 255 : 60);
        }
        // Hold_Prepared_Words neither stops at a bar nor upper-cases, while Load_Word_Table does
        // both. Texts are prepared so that this makes no difference.
        std::replace(text.begin(), text.end(), '|', ' ');
        text = Upper_Case_Text(Text(text)).Str();
        std::vector<std::string> shown;
        // Records every word it is asked about, so a word tested twice, skipped or out of order
        // shows up even when the resulting tables agree. It sees "WASHINGT" because the slot is
        // already cut to eight characters.
        auto drop = [&](const Word& w) {
            shown.push_back(w.Str());
            return w.Length <= 2 || w == "WASHINGT";
        };
        Load(text);
        Drop_Words(drop);
        const auto expected = Table_Words();
        const auto expected_shown = shown;
        shown.clear();
        std::vector<char> work(text.begin(), text.end());
        // The hold writes ScanPadding blanks from the end of the text, so the buffer must have
        // that room behind it.
        work.resize(text.size() + ScanPadding);
        Hold_Prepared_Words(work.data(), text.size(), drop);
        ASSERT_EQ(Table_Words(), expected) << text;
        ASSERT_EQ(shown, expected_shown) << text;
    }
}

TEST(KeywordIndex, AnswersAsFindKeywordDoes) {
    std::mt19937 random(5);
    std::vector<std::string> words;
    for (const auto& [name, table] : AllKeywordTables) {
        for (const Word& w : table) {
            const std::string e = w.Str();
            // The variants with a zero byte matter most: "ST" and "ST" followed by a zero have the
            // same byte lanes, and only the test for a zero within the length tells them apart.
            words.insert(words.end(), {e, e.substr(1), e + "S", e.substr(0, e.size() - 1), e + std::string(1, '\0'),
                                       std::string(1, '\0') + e});
        }
    }
    // Up to nine characters, one more than a slot holds, so that the look-up's refusal of longer
    // words is tried too.
    for (int i = 0; i < 5000; ++i) words.push_back(Random_Text(random, 9));
    for (const auto& [name, table] : AllKeywordTables) {
        const KeywordIndex index(table);
        for (const std::string& w : words) {
            const bool expected = Find_Keyword(w, table, static_cast<std::int16_t>(table.size()));
            ASSERT_EQ(index.Contains(w), expected) << name << " '" << w << "'";
            // A Word has room for eight characters, so a longer string could not be put to this
            // overload whole.
            if (w.size() <= 8) {
                ASSERT_EQ(index.Contains(Word(w)), expected) << name << " '" << w << "'";
            }
        }
    }
    const KeywordIndex either(NameSuffixes, Titles);
    for (const std::string& w : words) {
        const bool expected = Find_Keyword(w, NameSuffixes, NameSuffixCount) || Find_Keyword(w, Titles, TitleCount);
        ASSERT_EQ(either.Contains(w), expected) << w;
    }
    // Tags: bit t for the t-th table, for words of both tables too ("US";
    // "DR" and six more).
    for (const auto& [first, second] : {std::pair{0, 1}, std::pair{2, 3}}) {
        const KeywordTable a = AllKeywordTables[first].table;
        const KeywordTable b = AllKeywordTables[second].table;
        // A word found in both tables is held once with both bits set, so its tags are 1 | 2 = 3.
        const KeywordIndex both({a, b});
        for (const std::string& w : words) {
            const unsigned expected = (Find_Keyword(w, a, static_cast<std::int16_t>(a.size())) ? 1u : 0u) |
                                      (Find_Keyword(w, b, static_cast<std::int16_t>(b.size())) ? 2u : 0u);
            ASSERT_EQ(both.Tags(w), expected) << w;
            if (w.size() <= 8) {
                ASSERT_EQ(both.Tags(Word(w)), expected) << w;
            }
        }
    }
}

// A word slot reused for a shorter word keeps old characters behind its
// length; the index must look at the length only.
TEST(KeywordIndex, IgnoresStorageBeyondTheLength) {
    const KeywordIndex index(StreetWords);
    Word w("STREET");
    w = "ST";
    EXPECT_TRUE(index.Contains(w));
    w = "STX";
    // Setting the length alone leaves the "X" in storage. Word_Lanes masks it off; unmasked, it
    // would change both the slot looked up and the comparison, and "ST" would not be found.
    w.Length = 2;
    EXPECT_TRUE(index.Contains(w));
}

}  // namespace
