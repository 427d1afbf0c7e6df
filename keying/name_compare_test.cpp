#include "keying/name_compare.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "keying/name_parts.h"
#include "keying/nicknames.h"
#include "keying/word_lists.h"

using namespace matchkey;

namespace {

MatchFields Name(const char* full) {
    MatchFields f;
    Set_Name_Fields(Parse_Name({full, "", "", "", ""}), f);
    return f;
}

// A name from first and last name columns, as a list holds it.
MatchFields Columns(const char* first, const char* last) {
    MatchFields f;
    Set_Name_Fields(Parse_Name({"", first, "", last, ""}), f);
    return f;
}

struct PairCase {
    const char *a, *b;
    Level given, surname, middle, generation;
};

constexpr Level Eq = Level::Equal, Cl = Level::Close, Mi = Level::Missing, Di = Level::Different;

// clang-format off
const PairCase PairCases[] = {
    {"John Smith", "John Smith", Eq, Eq, Eq, Eq},
    {"Bob Jones", "Robert Jones", Cl, Eq, Eq, Eq},
    {"Dan Brown", "Daniel Brown", Cl, Eq, Eq, Eq},
    {"Peggy Hill", "Margaret Hill", Cl, Eq, Eq, Eq},
    {"Bill Ng", "William Ng", Cl, Eq, Eq, Eq},
    {"Bob Ng", "Rob Ng", Cl, Eq, Eq, Eq},            // both Robert's
    {"Al Ng", "Albert Ng", Cl, Eq, Eq, Eq},
    {"Al Ng", "Alan Ng", Cl, Eq, Eq, Eq},
    {"Albert Ng", "Alan Ng", Di, Eq, Eq, Eq},        // each Al, but two names
    {"Bill Ng", "Robert Ng", Di, Eq, Eq, Eq},        // a loose pair of the table, left out
    {"Robert Ng", "William Ng", Di, Eq, Eq, Eq},
    {"Maria Lopez", "Mario Lopez", Di, Eq, Eq, Eq},
    {"Jon Park", "Joan Park", Di, Eq, Eq, Eq},
    {"Paul Ng", "Paula Ng", Di, Eq, Eq, Eq},
    {"Daniel Ng", "Daniela Ng", Di, Eq, Eq, Eq},
    {"Francis Ng", "Frances Ng", Di, Eq, Eq, Eq},
    {"Jessica Ng", "Jesscia Ng", Cl, Eq, Eq, Eq},    // letters swapped in a known name
    {"Jessica Ng", "Jesica Ng", Cl, Eq, Eq, Eq},     // and one left out
    {"Brandt Ng", "Brnadt Ng", Cl, Eq, Eq, Eq},
    {"Kyla Ng", "Kyle Ng", Di, Eq, Eq, Eq},          // two known names
    {"Dylan Ng", "Dyan Ng", Cl, Eq, Eq, Eq},         // a letter left out
    {"Jayden Ng", "Jaden Ng", Cl, Eq, Eq, Eq},       // two spellings of one name
    {"Trye Ng", "Trey Ng", Cl, Eq, Eq, Eq},          // letters swapped
    {"Mark Ng", "Mara Ng", Di, Eq, Eq, Eq},          // a letter changed on four letters
    {"Kayla Ng", "Kayl Ng", Cl, Eq, Eq, Eq},         // the last letter of a known name lost
    {"Charlie Ng", "Charli Ng", Cl, Eq, Eq, Eq},
    {"Tyler Ng", "Tylee Ng", Cl, Eq, Eq, Eq},        // the last letter changed, no woman's ending
    {"Antonio Ng", "Antonia Ng", Di, Eq, Eq, Eq},    // a man's ending and a woman's
    {"Gabriel Ng", "Gabriele Ng", Di, Eq, Eq, Eq},   // a vowel added: a name no list knows
    {"Jon Ng", "Jno Ng", Di, Eq, Eq, Eq},            // too short
    {"J Smith", "John Smith", Cl, Eq, Eq, Eq},       // an initial
    {"J. Smith", "Mary Smith", Di, Eq, Eq, Eq},
    {"É Zola", "Émile Zola", Cl, Eq, Eq, Eq},
    {"É Zola", "Eve Zola", Cl, Eq, Eq, Eq},          // accents aside
    {"É Zola", "Anne Zola", Di, Eq, Eq, Eq},
    {"José Ng", "Jose Ng", Cl, Eq, Eq, Eq},
    {"Zoë Ng", "Zoe Ng", Cl, Eq, Eq, Eq},
    {"Anne Müller", "Anne Muller", Eq, Cl, Eq, Eq},
    {"Anne Müller", "Anne Mueller", Eq, Cl, Eq, Eq},  // and a letter added
    {"Anne Peñaloza", "Anne Penalosa", Eq, Cl, Eq, Eq},  // and a letter changed
    {"J Smith", "K Smith", Di, Eq, Eq, Eq},
    {"Smith", "John Smith", Mi, Eq, Eq, Eq},
    {"Jacob J. Graham", "Jacob Graham", Eq, Eq, Mi, Eq},
    {"Lee Q. Tran", "Lee R. Tran", Eq, Eq, Di, Eq},
    {"Jean É. Roy", "Jean E. Roy", Eq, Eq, Eq, Eq},
    {"Jean É. Roy", "Jean È. Roy", Eq, Eq, Eq, Eq},
    {"Jean É. Roy", "Jean Ö. Roy", Eq, Eq, Di, Eq},   // one first byte, two letters
    {"Frank Hill Jr.", "Frank Hill Sr.", Eq, Eq, Eq, Di},
    {"Frank Hill Jr.", "Frank Hill", Eq, Eq, Eq, Mi},
    {"Henry Ford II", "Henry Ford 2nd", Eq, Eq, Eq, Eq},
    {"Anne Smith", "Anne Smiht", Eq, Cl, Eq, Eq},    // a typing error
    {"Anne Johnson", "Anne Jonson", Eq, Cl, Eq, Eq},
    {"Anne Graham", "Anne Grahm", Eq, Cl, Eq, Eq},
    {"Anne Ford", "Anne Fard", Eq, Di, Eq, Eq},      // one letter changed on a short name
    {"Anne Lee", "Anne Lea", Eq, Di, Eq, Eq},        // too short
    {"Anne Grant", "Anne Grand", Eq, Di, Eq, Eq},    // one letter changed on a short name
    {"Maria Garcia Lopez", "Maria Garcia", Eq, Cl, Eq, Eq},
    {"Maria Garcia Lopez", "Maria Lopez", Eq, Cl, Eq, Eq},
    {"Anne Smith-Jones", "Anne Jones", Eq, Cl, Eq, Eq},
    {"Anne Kowalski-Jones", "Anne Kowalski Jones", Eq, Cl, Eq, Eq},
    {"Anne Smithson", "Anne Smith", Eq, Di, Eq, Eq},
    {"Anne Garcia Lopez", "Anne Garcia Perez", Eq, Di, Eq, Eq},
    {"John", "John Smith", Mi, Di, Eq, Eq},          // one word is the surname
    {"Smith, John", "", Mi, Mi, Eq, Eq},
};
// clang-format on

TEST(NameCompare, Levels) {
    for (const PairCase& c : PairCases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const MatchFields a = Name(c.a), b = Name(c.b);
        EXPECT_EQ(Level_Name(Compare_Given(a, b)), Level_Name(c.given));
        EXPECT_EQ(Level_Name(Compare_Surname(a, b)), Level_Name(c.surname));
        EXPECT_EQ(Level_Name(Compare_Middle(a, b)), Level_Name(c.middle));
        EXPECT_EQ(Level_Name(Compare_Generation(a, b)), Level_Name(c.generation));
        // Each comparison is the same either way round.
        EXPECT_EQ(Compare_Given(a, b), Compare_Given(b, a));
        EXPECT_EQ(Compare_Surname(a, b), Compare_Surname(b, a));
    }
}

TEST(NameCompare, SwappedNames) {
    EXPECT_TRUE(Swapped_Names(Name("John Smith"), Name("Smith John")));
    EXPECT_FALSE(Swapped_Names(Name("Christopher Wolfe"), Name("Wolfe, Christopher")));  // read alike
    EXPECT_TRUE(Swapped_Names(Name("Jack Nicoll"), Name("Nicoll Jadk")));                // and a typing error
    EXPECT_FALSE(Swapped_Names(Name("Jack Nicoll"), Name("Nicole Jadk")));               // two are too many
    EXPECT_FALSE(Swapped_Names(Name("John Smith"), Name("John Smith")));
    EXPECT_FALSE(Swapped_Names(Name("Smith Smith"), Name("Smith Smith")));
    EXPECT_FALSE(Swapped_Names(Name("J Smith"), Name("Smith J")));  // an initial is no surname
    EXPECT_FALSE(Swapped_Names(Name("John Smith"), Name("Smith Jones")));
    // A surname beyond a given name's room: the room's bytes.
    EXPECT_TRUE(Swapped_Names(Name("Ann Abercrombieson"), Columns("Abercrombieson", "Ann")));
    // Two given names one letter apart are two people, a nickname is one.
    EXPECT_FALSE(Swapped_Names(Name("Frances McDonald"), Columns("McDonald", "Francis")));
    EXPECT_TRUE(Swapped_Names(Name("Robert Brown"), Columns("Brown", "Bob")));
}

TEST(Nicknames, RelateNamesWithoutChaining) {
    struct {
        const char *a, *b;
        bool equal;
    } const cases[] = {
        // clang-format off
        {"ROBERT", "BOB", true},   {"BOB", "ROBERT", true},   {"BOB", "ROB", true},       {"MARGARET", "PEGGY", true},
        {"WILLIAM", "BILL", true}, {"WILL", "BILL", true},    {"AL", "ALFRED", true},     {"JIM", "JIMMY", true},
        {"JAYDEN", "JADEN", true}, {"SEAN", "SHAUN", true},   {"ZZZ", "ZZZ", true},
        {"ALBERT", "ALAN", false}, {"ALAN", "ALFRED", false}, {"JOHN", "JOAN", false},    {"MARY", "MARGARET", false},
        {"BOB", "BILL", false},    {"AARON", "ERIN", false},  {"ZZZ", "ROBERT", false},   {"", "", false},
        // Two clippings of one name are left apart: two people of a
        // household are likelier than one written two ways.
        {"JOHN", "NATHAN", false}, {"AL", "SANDY", false},    {"ROBBY", "BOB", false},    {"MEG", "PEGGY", false},
        {"BILL", "FRED", false},
        // clang-format on
    };
    for (const auto& c : cases) EXPECT_EQ(Nickname_Equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(Given_Name_Id("NOSUCHNAME"), 0);
    EXPECT_FALSE(Nickname_Equal(std::uint16_t{0}, std::uint16_t{0}));
    EXPECT_FALSE(Nickname_Equal(std::uint16_t{65535}, Given_Name_Id("BOB")));
}

TEST(Nicknames, OfSeveralNames) {
    for (const char* name : {"AL", "BILL", "PEGGY"}) EXPECT_TRUE(Nickname_Of_Several(Given_Name_Id(name))) << name;
    for (const char* name : {"BOB", "ROBERT", "ALBERT", "JAYDEN", "MARIO"})
        EXPECT_FALSE(Nickname_Of_Several(Given_Name_Id(name))) << name;
    EXPECT_FALSE(Nickname_Of_Several(0));
}

// A spelling on two lines of given_names.txt would make two names one.
TEST(Nicknames, GivenNamesSpelledOnce) {
    std::set<std::string_view> seen;
    for (std::string_view line : Word_List(WordList::GivenNames))
        For_Each_Form(line, [&](std::string_view name) { EXPECT_TRUE(seen.insert(name).second) << name; });
}

TEST(Nicknames, FitSixteenBits) {
    // A name's id and its lines' numbers are kept in 16 bits.
    std::size_t names = 0;
    for (std::string_view line : Word_List(WordList::Nicknames))
        For_Each_Form(line, [&](std::string_view) { ++names; });
    for (std::string_view line : Word_List(WordList::GivenNames))
        For_Each_Form(line, [&](std::string_view) { ++names; });
    EXPECT_LT(names, 65535u);
    EXPECT_LT(Word_List(WordList::Nicknames).size() + Word_List(WordList::GivenNames).size(), 65535u);
}

}  // namespace
