#include "common/latin_folding.h"

#include <gtest/gtest.h>

using namespace matchkey;

TEST(LatinFolding, TableIsSortedForTheSearch) {
    for (std::size_t i = 1; i < LatinFoldingCount; ++i)
        EXPECT_LT(LatinFoldings[i - 1].CodePoint, LatinFoldings[i].CodePoint) << i;
}

TEST(LatinFolding, ScreenShowsTheCodePageElseTheNearestLetterElseAQuestionMark) {
    struct Case {
        const char* utf8;
        const char* shown;  // code page 437 bytes
    } cases[] = {
        {"Springfield", "Springfield"},
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "L\242dz"},  // Łódź: ó is in the code page
        {"M\xC3\xBCller", "M\x81ller"},               // ü too
        {"\xC5\x92uvre", "OEuvre"},                   // Œ: two letters
        {"O\342\200\231Brien", "O'Brien"},            // ’
        {"\xE6\x9D\xB1\xE2\x82\xAC", "??"},           // 東 €: no letter near them
        {"a\377b", "a?b"},                            // no UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(Cp437_Nearest(c.utf8), c.shown) << c.utf8;
}

TEST(LatinFolding, SearchSetsAccentsAndCaseAside) {
    EXPECT_EQ(Search_Folded("M\xC3\xBCller"), "muller");
    EXPECT_EQ(Search_Folded("MULLER"), "muller");
    EXPECT_EQ(Search_Folded("\xC5\x81\xC3\x93\x44\xC5\xB9"), "lodz");  // ŁÓDŹ
    EXPECT_EQ(Search_Folded("Stra\303\237e"), "strasse");
    EXPECT_EQ(Search_Folded("\xE6\x9D\xB1x"), "\xE6\x9D\xB1x");  // kept as it is
    EXPECT_EQ(Search_Folded("a\377b"), "ab");
}
