// Both keys against their plain step-by-step form, on random records: the key
// routines prepare their text in one pass, look words up in hash indexes, drop
// words without branching and code words in byte lanes, and each of those must
// leave the keys and the address parts exactly as the plain steps do.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "matchkey/address_key.h"
#include "matchkey/name_key.h"
#include "matchkey/phonetic_code.h"

using namespace matchkey;

namespace {

Text First_Word_Cut(const Text& line) {
    const Text word = Upper_Case_Text(Nth_Word(1, line));
    return Text(word.View().substr(0, MaxWordLength));
}

// The table steps as plain operations: every word test a binary search,
// every removal a Delete_Word where the word stands.
void Plain_Remove_Street_Words() {
    for (std::uint8_t i = 1; i <= WordTable.Count;) {
        const Word w = Word_At(i);
        if (w == "BOX" || w == "RR") AddressKeyParts.StreetPart = w;
        if (Find_Keyword(w, StreetWords, StreetWordCount)) {
            Delete_Word(i);
        } else {
            ++i;
        }
    }
}

void Plain_Take_Apartment() {
    for (std::uint8_t i = 1; i <= WordTable.Count; ++i) {
        if (!Find_Keyword(Word_At(i), UnitDesignators, UnitDesignatorCount)) continue;
        Delete_Word(i);
        if (i <= WordTable.Count) {
            for (char ch : Word_At(i).Str()) {
                const auto c = static_cast<unsigned char>(ch);
                AddressKeyParts.AptSum =
                    static_cast<std::uint8_t>(AddressKeyParts.AptSum + c - (c >= '0' && c <= '9' ? 48 : 65));
            }
            Delete_Word(i);
        }
        break;
    }
}

void Plain_Remove_Titles() {
    for (std::uint8_t i = 1; i <= WordTable.Count;) {
        const Word w = Word_At(i);
        if (Find_Keyword(w, NameSuffixes, NameSuffixCount) || Find_Keyword(w, Titles, TitleCount)) {
            Delete_Word(i);
        } else {
            ++i;
        }
    }
}

NameKey Plain_Build_Name_Key() {
    const std::uint8_t count = WordTable.Count;
    NameKey key = Phonetic_Code(Word_At(count).View(), 5).View();
    key.Append(Phonetic_Code(Word_At(1).View(), 4).View());
    key.Append(count >= 3 ? Word_At(2).Chars[0] : ' ');
    key.Append('\0');
    return key;
}

// Match_Address as plain operations.
AddressKey Plain_Match_Address(const AddressRecord& record) {
    Take_Word_Table();
    if (All_Digits(record.Zip.View())) {
        AddressKeyParts.ZipPart = record.Zip;
    } else {
        AddressKeyParts.ZipPart = "    ";
    }
    AddressKeyParts.StreetPart = "     ";
    AddressKeyParts.HouseNumber = 0;
    AddressKeyParts.AptSum = 0;

    const Text l1 = Remove_Punctuation(Text(record.Line1));
    const Text l2 = Remove_Punctuation(Text(record.Line2));
    const Text f1 = First_Word_Cut(l1);
    const Text f2 = First_Word_Cut(l2);
    Text s;
    if ((!f1.Empty() && f1.Chars[0] == '%') || f1 == "CO" || f1 == "C/O" || f1 == "ATTN") {
        s = l2;
    } else if (f2 == "PO" || f2 == "BOX") {
        s = l1;
    } else {
        s = l1;
        s.Append(' ');
        s.Append(l2.View());
    }
    Load_Word_Table(s);

    Plain_Remove_Street_Words();
    Plain_Take_Apartment();
    if (WordTable.Count >= 1 && Mostly_Digits(Word_At(1).View())) {
        AddressKeyParts.HouseNumber = Digit_Value(Word_At(1).View());
        Delete_Word(1);
    }
    if (WordTable.Count == 1) {
        if (!(AddressKeyParts.StreetPart == "BOX" || AddressKeyParts.StreetPart == "RR")) {
            AddressKeyParts.StreetPart = Code_Street_Word(Word_At(1).View());
        }
    } else {
        AddressKeyParts.StreetPart = Code_Street_Word(Word_At(2).View());
    }
    Give_Back_Word_Table();
    return Build_Address_Key();
}

NameKey Plain_Match_Name(const Text& name) {
    Take_Word_Table();
    Text n = Remove_Punctuation(name);
    Load_Word_Table(n);
    Plain_Remove_Titles();
    const NameKey key = Plain_Build_Name_Key();
    Give_Back_Word_Table();
    return key;
}

// Text from pieces that make the interesting cases common: care-of and box
// lines, markers, table words in either case and with punctuation, ordinals,
// long words, bars, zero and high bytes (also right after a table word), in
// half the lines each piece a word; now and then bytes of any value.
std::string Random_Line(std::mt19937& random, std::size_t max_length) {
    // clang-format off
    static const std::vector<std::string> pieces = {
        " ", " ", " ", "  ", "|", ".", "-", "'", "#", "\"", ",", "/", "%", "c/o", "C/O", "C.O.",
        "co", "ATTN", "attn:", "PO", "P.O.", "po", "Box", "BOX", "RR", "R.R.", "rr", "Apt", "APT",
        "Unit", "Suite", "Floor", "Rm", "US", "1/2", "St", "ST.", "Ave", "Blvd", "N", "n.e.", "W",
        "42nd", "1st", "5TH", "3rd", "1000th", "12", "4B", "40000", "65536", "123", "12-34", "1A2B",
        "Main", "Elm", "Oak", "Washington", "Broadway", "MCDONALD", "Mr", "MRS.", "Dr", "Jr.", "III",
        "PhD", "Esq", "SR", "m/sgt", "Lt", "Col", "Sister", "Mary", "John", "Smith-Jones", "O'Brien",
        "l", "r", "a", "q", std::string(1, '\0'), std::string("CO\0 ", 4), std::string("BOX\0 ", 5),
        "\x82", "\xff"};
    // clang-format on
    std::string text;
    if (random() % 16 == 0) {
        text.resize(random() % (max_length + 1));
        for (char& c : text) c = static_cast<char>(random() % 256);
        return text;
    }
    const std::size_t length = random() % (max_length + 1);
    const bool spaced = random() % 2 == 0;  // pieces as words of their own
    while (text.size() < length) {
        text += pieces[random() % pieces.size()];
        if (spaced) text += ' ';
    }
    text.resize(length);
    return text;
}

TEST(PlainKeys, AddressKeyAndPartsAreThoseOfThePlainSteps) {
    std::mt19937 random(31337);
    const std::string zip_chars = "0123456789-A ";
    for (int i = 0; i < 20000; ++i) {
        AddressRecord r;
        r.Line1 = Random_Line(random, 44);
        r.Line2 = Random_Line(random, i % 3 == 0 ? 0 : 44);
        std::string zip(random() % 6, '0');
        for (char& c : zip) c = zip_chars[random() % (random() % 4 == 0 ? zip_chars.size() : 10)];
        r.Zip = zip;
        const std::string label = r.Line1.Str() + " / " + r.Line2.Str() + " / " + zip;

        const std::string plain = Plain_Match_Address(r).Str();
        const AddressKeyPartsState expected = AddressKeyParts;
        // A copy keeps only the characters within the length: all five count.
        const std::string expected_street(AddressKeyParts.StreetPart.Chars, 5);
        AddressKeyParts.StreetPart = "QQQQQ";  // nothing may be left from the plain run
        const std::string key = Match_Address(r).Str();
        ASSERT_EQ(key, plain) << label;
        ASSERT_EQ(std::string(AddressKeyParts.StreetPart.Chars, 5), expected_street) << label;
        ASSERT_EQ(AddressKeyParts.StreetPart.Length, expected.StreetPart.Length) << label;
        ASSERT_EQ(AddressKeyParts.ZipPart.Str(), expected.ZipPart.Str()) << label;
        ASSERT_EQ(AddressKeyParts.HouseNumber, expected.HouseNumber) << label;
        ASSERT_EQ(AddressKeyParts.AptSum, expected.AptSum) << label;
    }
}

// The public table steps, each on its own, against their plain form: the
// word table left behind and what they write to the address parts (all five
// positions of StreetPart, starting from any content).
TEST(PlainKeys, TableStepsAreThoseOfThePlainSteps) {
    struct Step {
        const char* name;
        void (*plain)();
        void (*step)();
    };
    const Step steps[] = {
        {"Remove_Street_Words", Plain_Remove_Street_Words, Remove_Street_Words},
        {"Take_Apartment", Plain_Take_Apartment, Take_Apartment},
        {"Remove_Titles", Plain_Remove_Titles, Remove_Titles},
    };
    auto table_words = [] {
        std::vector<std::string> words;
        for (std::uint8_t i = 1; i <= WordTable.Count; ++i) words.push_back(Word_At(i).Str());
        return words;
    };
    std::mt19937 random(99991);
    Take_Word_Table();
    for (int i = 0; i < 5000; ++i) {
        const std::string text = Upper_Case_Text(Text(Random_Line(random, i % 10 == 0 ? 255 : 60))).Str();
        const std::string street_before = i % 2 == 0 ? "     " : "ABCDE";
        const auto apt_before = static_cast<std::uint8_t>(random() % 256);
        for (const Step& step : steps) {
            auto run = [&](void (*f)()) {
                Text copy(text);
                Load_Word_Table(copy);
                AddressKeyParts.StreetPart = street_before;
                AddressKeyParts.AptSum = apt_before;
                f();
                return std::make_tuple(table_words(), std::string(AddressKeyParts.StreetPart.Chars, 5),
                                       AddressKeyParts.StreetPart.Length, AddressKeyParts.AptSum);
            };
            ASSERT_EQ(run(step.step), run(step.plain)) << step.name << ": " << text;
        }
        Text copy(text);
        Load_Word_Table(copy);
        const std::string plain = Plain_Build_Name_Key().Str();
        ASSERT_EQ(Build_Name_Key().Str(), plain) << text;
    }
    Give_Back_Word_Table();
}

TEST(PlainKeys, NameKeyIsThatOfThePlainSteps) {
    std::mt19937 random(4711);
    for (int i = 0; i < 20000; ++i) {
        const std::string name = Random_Line(random, i % 10 == 0 ? 300 : 45);
        ASSERT_EQ(Match_Name(Text(name)).Str(), Plain_Match_Name(Text(name)).Str()) << name;
    }
}

}  // namespace
