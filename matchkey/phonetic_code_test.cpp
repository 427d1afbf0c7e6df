/*
 * Checks the phonetic code in its two forms. The plain form is held to written-out codes and to
 * its length rules, and then serves as the reference for the form that codes eight byte lanes at
 * once.
 */
#include "matchkey/phonetic_code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace matchkey;

namespace {

// DLD gives 34 because L leaves the class alone, so the second D still repeats the first; LL gives
// 44 because L is coded every time.
TEST(PhoneticCode, WorkedExamplesAndEdgeCases) {
    const struct {
        const char* word;
        const char* len5;
        const char* len4;
    } cases[] = {
        {"ROBERT", "6163 ", "6163"},   {"RUPERT", "6163 ", "6163"},
        {"SMITH", "253  ", "253 "},    {"SCHMIDT", "253  ", "253 "},
        {"MCDONALD", "52354", "5235"}, {"JOHNSON", "2525 ", "2525"},
        {"MILLER", "5446 ", "5446"},   {"JACKSON", "25   ", "25  "},
        {"", "     ", "    "},         {"A", "     ", "    "},
        {"HWY", "     ", "    "},      {"smith", "     ", "    "},  // lower case is not coded
        {"LL", "44   ", "44  "},       {"DAD", "3    ", "3   "},
        {"DLD", "34   ", "34  "},      {"TOTAL", "34   ", "34  "},
        {"BRR", "166  ", "166 "},      {"RL", "64   ", "64  "},
        {"1ST", "23   ", "23  "},      {"\x80\xff-D", "3    ", "3   "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Phonetic_Code(Text(c.word), 5).Str(), c.len5) << c.word;
        EXPECT_EQ(Phonetic_Code(Text(c.word), 4).Str(), c.len4) << c.word;
    }
}

// At most five blanks follow the digits, so the six digits of MCDONALD end at 11 characters even
// when 20 are asked for. A negative length counts as 0.
TEST(PhoneticCode, LengthIsCutOrPadded) {
    EXPECT_EQ(Phonetic_Code(Text("MCDONALD"), 0).Str(), "");
    EXPECT_EQ(Phonetic_Code(Text("MCDONALD"), -3).Str(), "");
    EXPECT_EQ(Phonetic_Code(Text("MCDONALD"), 20).Str(), "523543     ");
}

// Here 255 digits fill the text completely, so no blank is added and the length stops at 255
// although 300 is asked for.
TEST(PhoneticCode, LongTextStaysWithinCapacity) {
    const Text code = Phonetic_Code(Text(std::string(255, 'L')), 300);
    EXPECT_EQ(code.Length, 255);
    EXPECT_EQ(code.Str(), std::string(255, '4'));
}

}  // namespace

namespace {

// Takes at most eight characters. The lanes start as zero so that those after the word code
// nothing.
std::uint64_t Lanes_Of(const std::string& word) {
    std::uint64_t lanes = 0;
    std::memcpy(&lanes, word.data(), word.size());
    return lanes;
}

std::string Chars_Of(std::uint64_t lanes) {
    std::string chars(8, '\0');
    std::memcpy(chars.data(), &lanes, 8);
    return chars;
}

// The lane version against the plain steps: every single byte, then random
// words of up to eight characters over letters of every class, runs of L, R
// and repeated classes, and bytes that code nothing (the zero byte included).
TEST(PhoneticCodeLanes, AnswersAsPhoneticCodeDoes) {
    std::vector<std::string> words;
    for (int c = 0; c < 256; ++c) words.emplace_back(1, static_cast<char>(c));
    std::mt19937 random(2718);
    const std::string alphabet = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZLLRRDTSCaz09 -\xff\x80", 42) + '\0';
    for (int i = 0; i < 20000; ++i) {
        std::string word(random() % 9, ' ');
        for (char& c : word) c = alphabet[random() % alphabet.size()];
        words.push_back(word);
    }
    for (const std::string& word : words) {
        std::string plain = Phonetic_Code(Text(word), 8).Str();
        // The plain code can be shorter than eight characters, such as five blanks for A, while
        // the lanes always hold eight.
        plain.resize(8, ' ');
        ASSERT_EQ(Chars_Of(Phonetic_Code_Lanes(Lanes_Of(word))), plain) << word;
    }
}

}  // namespace
