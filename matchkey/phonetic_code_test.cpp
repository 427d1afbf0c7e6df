#include "matchkey/phonetic_code.h"

#include <gtest/gtest.h>

namespace {

TEST(PhoneticCode, WorkedExamplesAndEdgeCases) {
    const struct { const char* word; const char* len5; const char* len4; } cases[] = {
        {"ROBERT", "6163 ", "6163"},
        {"RUPERT", "6163 ", "6163"},
        {"SMITH", "253  ", "253 "},
        {"SCHMIDT", "253  ", "253 "},
        {"MCDONALD", "52354", "5235"},
        {"JOHNSON", "2525 ", "2525"},
        {"MILLER", "5446 ", "5446"},
        {"JACKSON", "25   ", "25  "},
        {"", "     ", "    "},
        {"A", "     ", "    "},
        {"HWY", "     ", "    "},
        {"smith", "     ", "    "},  // lower case is not coded
        {"LL", "44   ", "44  "},
        {"DAD", "3    ", "3   "},
        {"DLD", "34   ", "34  "},
        {"TOTAL", "34   ", "34  "},
        {"BRR", "166  ", "166 "},
        {"RL", "64   ", "64  "},
        {"1ST", "23   ", "23  "},
        {"\x80\xff-D", "3    ", "3   "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Phonetic_Code(Text(c.word), 5).Str(), c.len5) << c.word;
        EXPECT_EQ(Phonetic_Code(Text(c.word), 4).Str(), c.len4) << c.word;
    }
}

TEST(PhoneticCode, LengthIsCutOrPadded) {
    EXPECT_EQ(Phonetic_Code(Text("MCDONALD"), 0).Str(), "");
    EXPECT_EQ(Phonetic_Code(Text("MCDONALD"), -3).Str(), "");
    EXPECT_EQ(Phonetic_Code(Text("MCDONALD"), 20).Str(), "523543     ");
}

TEST(PhoneticCode, LongTextStaysWithinCapacity) {
    const Text code = Phonetic_Code(Text(std::string(255, 'L')), 300);
    EXPECT_EQ(code.Length, 255);
    EXPECT_EQ(code.Str(), std::string(255, '4'));
}

}  // namespace
