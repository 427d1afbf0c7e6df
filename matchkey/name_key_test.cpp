/*
 * Checks the name match key against worked names and on random bytes. Match_Name drops titles and
 * suffixes before words are picked by position, so each expected key depends on which words are
 * left.
 */
#include "matchkey/name_key.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/program_services.h"

using namespace matchkey;

namespace {

// Ten readable key characters, then the character with code 0.
std::string Key(const char* ten) { return std::string(ten) + std::string(1, '\0'); }

// Smith-Jones loses its hyphen and gives 25325 as one word, Mary gives 56 and two blanks, and the
// A of Ann is the initial. A single word left, as in "Smith", serves as both surname and given
// name, and an initial needs at least three words.
TEST(MatchName, Examples) {
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"John Smith", "253  25   "},
        {"Dr John Smith", "253  25   "},
        {"John Smith Esq", "253  25   "},
        {"John Smith  ", "253  25   "},
        {"Mr. John Q. Public Jr.", "142  25  Q"},
        {"Smith", "253  253  "},
        {"Mary Ann Smith-Jones", "2532556  A"},
        {"Rev. Dr. Marvin Lester Kane Jr.", "25   5615L"},
        {"Gen. Gordon S. Pattison III", "1325 2635S"},
        {"Lt Col Oscar Nolan USMC", "252  26  N"},
        {"jane doe", "3    25   "},
        {"O'Brien Patrick", "1362 165  "},
        {"Smith, John", "25   253  "},
        {"James Maj", "252  252  "},
        {"James Major", "526  252  "},
        {"Sister Mary Catherine", "2365 56   "},
        {"Smith | note", "253  253  "},
        {"A B C D E F G H I J K L", "4        B"},
        {"MR JR", "          "},
        {"Chairman", "          "},
        {"", "          "},
        {"     ", "          "},
    };
    for (const auto& c : cases) EXPECT_EQ(Match_Name(Text(c.name)).Str(), Key(c.key)) << c.name;
}

TEST(MatchName, AnyBytesGiveAnElevenByteKeyAndFreeTheTable) {
    std::mt19937 random(777);
    const std::size_t free_before = Largest_Free_Block();
    for (int i = 0; i < 2000; ++i) {
        std::string name(random() % 256, '\0');
        for (char& c : name) c = static_cast<char>(random() % 256);
        const std::string key = Match_Name(Text(name)).Str();
        // Stops the test on a wrong size, so that key[10] is not read beyond the end.
        ASSERT_EQ(key.size(), 11u);
        EXPECT_EQ(key[10], '\0');
        EXPECT_EQ(Match_Name(Text(name)).Str(), key);
    }
    EXPECT_EQ(Largest_Free_Block(), free_before);
}

}  // namespace
