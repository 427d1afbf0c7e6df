/*
 * Checks how names are read into parts, first with a table of worked names, then with inputs
 * chosen for their limits. The table sends each name through Parse_Name alone; another test passes
 * the result on to Set_Name_Fields, where parts are cut to the room of the fields or turned into
 * numbers. The last test leaves parsing aside and looks up the spellings in the word lists that
 * the parser's decisions rest on, so a failure there can explain failures in the table. The
 * expected parts depend on those lists: a word added to the given names or titles may change how a
 * row reads. The tests share no state but the constant table.
 */
#include "keying/name_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp437.h"
#include "keying/name_words.h"
#include "keying/nicknames.h"
#include "keying/word_lists.h"

using namespace matchkey;

namespace {

// One name and the parts it must give. Rows are filled by position, and six strings stand in a row
// at the end, so two of them swapped still compile; keep to the order of the fields.
struct ParseCase {
    const char* what;
    // Holds views, not copies: the text must outlive the row, which the string literals of the
    // table do.
    NameFields in;
    NameKind kind;
    // Title, given, middle, surname, generation, the second person's given name.
    std::string title, given, middle, surname, generation, other;
};

// Puts the text in the full-name column and leaves SurnameFirst at its default, false. The result
// only points at the characters, so a temporary string may be passed only where the parse ends
// within the same statement. The pointer must not be null, as its length is found by reading to
// the terminating zero.
const NameFields Full(const char* name) { return {name, "", "", "", ""}; }

// clang-format off
const ParseCase ParseCases[] = {
    {"first last", Full("John Smith"), NameKind::Person, "", "JOHN", "", "SMITH", "", ""},
    {"middle initial", Full("Jacob J. Graham"), NameKind::Person, "", "JACOB", "J", "GRAHAM", "", ""},
    {"middle name", Full("Mary Ann Smith"), NameKind::Person, "", "MARY", "ANN", "SMITH", "", ""},
    {"initials run together", Full("J.R. Smith"), NameKind::Person, "", "J", "R", "SMITH", "", ""},
    {"surname alone", Full("Smith"), NameKind::Person, "", "", "", "SMITH", "", ""},
    {"last, first", Full("Smith, John"), NameKind::Person, "", "JOHN", "", "SMITH", "", ""},
    {"last, first m.", Full("Smith, John M."), NameKind::Person, "", "JOHN", "M", "SMITH", "", ""},
    {"last, title first", Full("Smith, Dr. John"), NameKind::Person, "DR", "JOHN", "", "SMITH", "", ""},
    {"semicolon for a comma", Full("SMITH; JOHN"), NameKind::Person, "", "JOHN", "", "SMITH", "", ""},
    {"last jr, first", Full("Hill Jr., Frank"), NameKind::Person, "", "FRANK", "", "HILL", "JR", ""},
    {"last, first, jr", Full("Hill, Frank, Jr."), NameKind::Person, "", "FRANK", "", "HILL", "JR", ""},
    {"title", Full("Mr. John Smith"), NameKind::Person, "MR", "JOHN", "", "SMITH", "", ""},
    {"two titles", Full("Rev. Dr. Martin King"), NameKind::Person, "REV", "MARTIN", "", "KING", "", ""},
    {"title spelled out", Full("Doctor Jane Roe"), NameKind::Person, "DR", "JANE", "", "ROE", "", ""},
    {"title with a surname alone", Full("Mrs Smith"), NameKind::Person, "MRS", "", "", "SMITH", "", ""},
    {"a title's word as the name", Full("Miss"), NameKind::Person, "", "", "", "MISS", "", ""},
    {"jr", Full("Frank Hill Jr."), NameKind::Person, "", "FRANK", "", "HILL", "JR", ""},
    {"sr after a comma", Full("Frank Hill, Sr."), NameKind::Person, "", "FRANK", "", "HILL", "SR", ""},
    {"roman numeral", Full("Henry Ford III"), NameKind::Person, "", "HENRY", "", "FORD", "III", ""},
    {"ordinal", Full("Henry Ford 2nd"), NameKind::Person, "", "HENRY", "", "FORD", "II", ""},
    {"junior spelled out", Full("Sammy Davis Junior"), NameKind::Person, "", "SAMMY", "", "DAVIS", "JR", ""},
    {"letters after the name", Full("Jane Roe, MD"), NameKind::Person, "", "JANE", "", "ROE", "", ""},
    {"letters that may be initials", Full("Smith, JD"), NameKind::Person, "", "JD", "", "SMITH", "", ""},
    {"letters after a comma", Full("Smith, John, PhD"), NameKind::Person, "", "JOHN", "", "SMITH", "", ""},
    {"generation and letters", Full("John Smith Jr. Esq."), NameKind::Person, "", "JOHN", "", "SMITH", "JR", ""},
    {"jr as a given name's place", Full("Jr Smith"), NameKind::Person, "", "JR", "", "SMITH", "", ""},
    {"hyphenated", Full("Anne Smith-Jones"), NameKind::Person, "", "ANNE", "", "SMITH-JONES", "", ""},
    {"two surnames", Full("Maria Garcia Lopez"), NameKind::Person, "", "MARIA", "", "GARCIA LOPEZ", "", ""},
    {"two surnames, a middle name", Full("Maria Elena Garcia Lopez"), NameKind::Person, "", "MARIA", "ELENA",
     "GARCIA LOPEZ", "", ""},
    {"particles", Full("Maria de la Cruz"), NameKind::Person, "", "MARIA", "", "DE LA CRUZ", "", ""},
    {"van der", Full("Pieter van der Berg"), NameKind::Person, "", "PIETER", "", "VAN DER BERG", "", ""},
    {"von", Full("Ludwig von Mises"), NameKind::Person, "", "LUDWIG", "", "VON MISES", "", ""},
    {"particle as a given name", Full("Van Morrison"), NameKind::Person, "", "VAN", "", "MORRISON", "", ""},
    {"saint", Full("Mary St. John"), NameKind::Person, "", "MARY", "", "ST JOHN", "", ""},
    {"mc apart", Full("Ann Mc Donald"), NameKind::Person, "", "ANN", "", "MCDONALD", "", ""},
    {"mc apart, last first", Full("Mc Donald, Ann"), NameKind::Person, "", "ANN", "", "MCDONALD", "", ""},
    {"apostrophe", Full("Sean O'Brien"), NameKind::Person, "", "SEAN", "", "OBRIEN", "", ""},
    {"curly apostrophe", Full("Sean O\u2019Brien"), NameKind::Person, "", "SEAN", "", "OBRIEN", "", ""},
    {"nickname in quotes", Full("Robert \"Bob\" Jones"), NameKind::Person, "", "ROBERT", "", "JONES", "", ""},
    {"nickname in parentheses", Full("Robert (Bob) Jones"), NameKind::Person, "", "ROBERT", "", "JONES", "", ""},
    {"a quote not closed", Full("Robert \"Bob Jones"), NameKind::Person, "", "ROBERT", "BOB", "JONES", "", ""},
    {"nothing but parentheses", Full("(Smith)"), NameKind::Person, "", "", "", "SMITH", "", ""},
    {"non-ASCII letters", Full("Zoë Ñúñez"), NameKind::Person, "", "ZOË", "", "ÑÚÑEZ", "", ""},
    {"non-ASCII initial", Full("Émile É. Zola"), NameKind::Person, "", "ÉMILE", "É", "ZOLA", "", ""},
    {"blanks and punctuation", Full("  john   q.  public!  "), NameKind::Person, "", "JOHN", "Q", "PUBLIC", "", ""},
    {"couple", Full("John and Mary Smith"), NameKind::Couple, "", "JOHN", "", "SMITH", "", "MARY"},
    {"couple with &", Full("John & Mary Smith"), NameKind::Couple, "", "JOHN", "", "SMITH", "", "MARY"},
    {"couple of titles", Full("Mr. and Mrs. John Smith"), NameKind::Couple, "MR", "JOHN", "", "SMITH", "", ""},
    {"titles and a surname", Full("Mr & Mrs Smith"), NameKind::Couple, "MR", "", "", "SMITH", "", ""},
    {"titles alone", Full("Mr. and Mrs."), NameKind::Couple, "MR", "", "", "", "", ""},
    {"couple, two surnames", Full("John Smith and Mary Jones"), NameKind::Couple, "", "JOHN", "", "SMITH", "",
     "MARY"},
    {"couple with a middle initial", Full("John Q and Mary Smith"), NameKind::Couple, "", "JOHN", "Q", "SMITH", "",
     "MARY"},
    {"couple with titles of their own", Full("Mr John Smith & Mrs Mary Smith"), NameKind::Couple, "MR", "JOHN", "",
     "SMITH", "", "MARY"},
    {"two given names", Full("Bob & Sue"), NameKind::Couple, "", "BOB", "", "", "", "SUE"},
    {"a blank inside the given name", Full("Jac Ob Lanyon"), NameKind::Person, "", "JACOB", "", "LANYON", "", ""},
    {"two names that stay two", Full("Jo Ann Smith"), NameKind::Person, "", "JO", "ANN", "SMITH", "", ""},
    {"surname first", {"Smith John M", "", "", "", "", true}, NameKind::Person, "", "JOHN", "M", "SMITH", "", ""},
    {"surname first with particles", {"De la Cruz Maria", "", "", "", "", true}, NameKind::Person, "", "MARIA", "",
     "DE LA CRUZ", "", ""},
    {"surname first and a comma", {"Smith, John", "", "", "", "", true}, NameKind::Person, "", "JOHN", "", "SMITH",
     "", ""},
    {"surname first, one word", {"Smith", "", "", "", "", true}, NameKind::Person, "", "", "", "SMITH", "", ""},
    {"couple, last first", Full("Smith, John and Mary"), NameKind::Couple, "", "JOHN", "", "SMITH", "", "MARY"},
    {"and at the end", Full("John Smith and"), NameKind::Person, "", "JOHN", "", "SMITH", "", ""},
    {"family", Full("The Smith Family"), NameKind::Family, "", "", "", "SMITH", "", ""},
    {"household", Full("Smith Household"), NameKind::Family, "", "", "", "SMITH", "", ""},
    {"the and a plural", Full("The Smiths"), NameKind::Family, "", "", "", "SMITHS", "", ""},
    {"family of a person", Full("The John Smith Family"), NameKind::Family, "", "JOHN", "", "SMITH", "", ""},
    {"the before a title", Full("The Rev. John Smith"), NameKind::Person, "REV", "JOHN", "", "SMITH", "", ""},
    {"organisation", Full("Acme Widgets, Inc."), NameKind::Organisation, "", "", "", "ACME WIDGETS INC", "", ""},
    {"church", Full("First Baptist Church"), NameKind::Organisation, "", "", "", "FIRST BAPTIST CHURCH", "", ""},
    {"organisation of two words", Full("City of Springfield"), NameKind::Organisation, "", "", "",
     "CITY OF SPRINGFIELD", "", ""},
    {"organisation with &", Full("Smith & Sons"), NameKind::Organisation, "", "", "", "SMITH AND SONS", "", ""},
    {"a family's trust", Full("The Smith Family Trust"), NameKind::Organisation, "", "", "",
     "THE SMITH FAMILY TRUST", "", ""},
    {"a surname that is an organisation's word", Full("Frank Church"), NameKind::Person, "", "FRANK", "", "CHURCH",
     "", ""},
    {"and last, first", Full("Temple, Shirley"), NameKind::Person, "", "SHIRLEY", "", "TEMPLE", "", ""},
    {"and a title", Full("Mr. Paul Co"), NameKind::Person, "MR", "PAUL", "", "CO", "", ""},
    {"and a middle initial and generation", Full("Frank J. Church Jr."), NameKind::Person, "", "FRANK", "J",
     "CHURCH", "JR", ""},
    {"after a known name and another word", Full("Grace Community Church"), NameKind::Organisation, "", "", "",
     "GRACE COMMUNITY CHURCH", "", ""},
    {"such a word alone", Full("Community Church"), NameKind::Organisation, "", "", "", "COMMUNITY CHURCH", "", ""},
    {"such a word after no known name", Full("Acme Supply Co."), NameKind::Organisation, "", "", "",
     "ACME SUPPLY CO", "", ""},
    {"the and more words", Full("The Home Depot"), NameKind::Organisation, "", "", "", "THE HOME DEPOT", "", ""},
    {"care of", Full("John Smith c/o Mary Jones"), NameKind::Person, "", "JOHN", "", "SMITH", "", ""},
    {"care of first", Full("C/O Mary Jones"), NameKind::Person, "", "MARY", "", "JONES", "", ""},
    {"attention after a comma", Full("Acme Inc., Attn: John Smith"), NameKind::Organisation, "", "", "", "ACME INC",
     "", ""},
    {"a slash between two names", Full("John/Mary Smith"), NameKind::Couple, "", "JOHN", "", "SMITH", "", "MARY"},
    {"figures", Full("John Smith 123"), NameKind::Person, "", "JOHN", "", "SMITH", "", ""},
    {"empty", Full(""), NameKind::None, "", "", "", "", "", ""},
    {"punctuation alone", Full(" ., - "), NameKind::None, "", "", "", "", "", ""},
    {"columns", {"ignored", "John", "", "Smith", ""}, NameKind::Person, "", "JOHN", "", "SMITH", "", ""},
    {"columns with middle and suffix", {"", "Frank", "Q.", "Hill", "Jr."}, NameKind::Person, "", "FRANK", "Q",
     "HILL", "JR", ""},
    {"middle name in the first column", {"", "Mary Ann", "", "Smith", ""}, NameKind::Person, "", "MARY", "ANN",
     "SMITH", "", ""},
    {"title in the first column", {"", "Dr. Jane", "", "Roe", ""}, NameKind::Person, "DR", "JANE", "", "ROE", "", ""},
    {"generation in the last column", {"", "Frank", "", "Hill Sr", ""}, NameKind::Person, "", "FRANK", "", "HILL",
     "SR", ""},
    {"two-word surname column", {"", "Maria", "", "Garcia Lopez", ""}, NameKind::Person, "", "MARIA", "",
     "GARCIA LOPEZ", "", ""},
    {"last column alone", {"", "", "", "Smith", ""}, NameKind::Person, "", "", "", "SMITH", "", ""},
    {"first column alone", {"", "John", "", "", ""}, NameKind::Person, "", "JOHN", "", "", "", ""},
    {"couple in the first column", {"", "John & Mary", "", "Smith", ""}, NameKind::Couple, "", "JOHN", "", "SMITH",
     "", "MARY"},
    {"titles in the first column", {"", "Mr and Mrs", "", "Smith", ""}, NameKind::Couple, "MR", "", "", "SMITH",
     "", ""},
    {"family in the last column", {"", "", "", "Smith Family", ""}, NameKind::Family, "", "", "", "SMITH", "", ""},
    {"a surname that is an organisation's word, in columns", {"", "Frank", "", "Church", ""}, NameKind::Person, "",
     "FRANK", "", "CHURCH", "", ""},
    {"organisation in columns", {"", "", "", "Acme LLC", ""}, NameKind::Organisation, "", "", "", "ACME LLC", "",
     ""},
    {"a full name and a suffix column", {"John Smith", "", "", "", "Jr"}, NameKind::Person, "", "JOHN", "",
     "SMITH", "JR", ""},
};
// clang-format on

TEST(NameParts, Reads) {
    // The checks are EXPECTs, so a row that fails doesn't keep the later rows from being tested.
    for (const ParseCase& c : ParseCases) {
        const NameParts p = Parse_Name(c.in);
        // Without this a failure would show only the two values, not which row they came from.
        SCOPED_TRACE(c.what);
        // As int, a mismatch prints as plain numbers. None is expected only where no words are
        // left, as for punctuation alone; FAMILY is set after the couple and person kinds and so
        // wins over them.
        EXPECT_EQ(static_cast<int>(p.Kind), static_cast<int>(c.kind));
        // The first title taken is the one kept, so "Rev. Dr. Martin King" gives REV, though DR is
        // removed as well. A title that is the whole name stays as the surname (MISS), but after
        // AND it is taken even if nothing follows, which leaves "Mr. and Mrs." with a title and no
        // name.
        EXPECT_EQ(p.Title, c.title);
        // JAC OB becomes JACOB because the two together are a known given name and at least one
        // half alone is not. A lone word goes to the surname, so the given name is empty for
        // "Smith".
        EXPECT_EQ(p.Given, c.given);
        EXPECT_EQ(p.Middle, c.middle);
        // MARIA ELENA GARCIA LOPEZ shows the search from the end: LOPEZ is the surname's last
        // word, GARCIA is no known given name and joins it, and then the search stops, as only one
        // such word may be added. That leaves ELENA as the middle name. Particles don't count
        // towards that one word.
        EXPECT_EQ(p.Surname, c.surname);
        // The standard form, not the spelling: 2ND gives II and JUNIOR gives JR. Letters such as
        // MD are removed from the name but recorded nowhere, so they leave this empty.
        EXPECT_EQ(p.Generation, c.generation);
        // May be empty for a couple too: MR AND MRS JOHN SMITH names only one of the two. For JOHN
        // SMITH AND MARY JONES only MARY is kept of the second person; JONES is dropped.
        EXPECT_EQ(p.OtherGiven, c.other);
    }
}

// One MatchFields is filled twice, first from a name with every part the fields hold, then from
// one without a middle name or generation, so that values left over from the first would show.
TEST(NameParts, SetsTheFieldsCompared) {
    MatchFields f;
    // The commas make three parts: SMITH, ROBERT Q and JR. JR is taken even as the first word of
    // its part, since a third part may hold nothing but suffixes; the emptied part is then dropped
    // and the other two read as surname and given names.
    Set_Name_Fields(Parse_Name(Full("Smith, Robert Q., Jr.")), f);
    EXPECT_EQ(f.Surname.View(), "SMITH");
    EXPECT_EQ(f.Given.View(), "ROBERT");
    // Compared with the lookup rather than a fixed number, so the nickname list can be reordered;
    // the next check rules out that both are 0, the value for an unknown name.
    EXPECT_EQ(f.GivenGroup, Given_Name_Id("ROBERT"));
    EXPECT_NE(f.GivenGroup, 0);
    EXPECT_EQ(f.Middle, 'Q');
    EXPECT_EQ(f.Generation, 1);  // JR, the first of generations.txt

    // Texts longer than their room keep their first bytes; an unknown given
    // name has no group; every field is set again.
    Set_Name_Fields(Parse_Name(Full("Maximiliankarl Wolfeschlegelsteinhausen")), f);
    // 14 letters are cut to 12 here, and the surname below from 24 to 16. Both words are well
    // under the parser's 64 bytes, so it is the fields that cut them. The group is looked up from
    // the whole given name, not from the cut one.
    EXPECT_EQ(f.Given.View(), "MAXIMILIANKA");
    EXPECT_EQ(f.Surname.View(), "WOLFESCHLEGELSTE");
    EXPECT_EQ(f.GivenGroup, 0);
    EXPECT_EQ(f.Middle, 0);
    EXPECT_EQ(f.Generation, 0);
}

// A name is read from its first 32 words, each of 64 bytes at most, cut
// between letters; what a hostile text holds beyond them is never looked at
// again and again (a hundred thousand unpaired brackets, JR after JR).
TEST(NameParts, LongTextsAreCut) {
    // 102 words, of which JOHN and 31 of the Qs fill the room of 32. SMITH is never reached, so
    // the last Q read becomes the surname.
    std::string many = "John";
    for (int i = 0; i < 100; ++i) many += " Q";
    many += " Smith";
    EXPECT_EQ(Parse_Name(Full(many.c_str())).Surname, "Q");

    // 40 letters of two bytes make 80 bytes. A letter is taken only if it fits whole, so 32 of
    // them fill the 64 bytes; the lead byte of the 33rd marks the word as full, and its second
    // byte is left out with it.
    std::string accents;
    for (int i = 0; i < 40; ++i) accents += "é";
    const NameParts long_word = Parse_Name(Full(("Ann " + accents).c_str()));
    EXPECT_EQ(long_word.Surname.size(), 64u);
    EXPECT_TRUE(Is_Utf8(long_word.Surname));

    // Each unit strains another step: brackets without a partner, quotes that pair up with nothing
    // between them, suffixes to take out, slashes within one endless word, titles joined by AND,
    // and a new part at each comma.
    for (const std::string unit : {"(", "\"", "JR ", "A/", "Mr and ", "Smith, "}) {
        std::string hostile;
        while (hostile.size() < 300000) hostile += unit;
        // With First and Last filled the columns are read and Full is ignored, so the whole-name
        // path needs its own call below. The views point into hostile, which lives until the end
        // of this round.
        const NameParts p = Parse_Name({hostile, hostile, hostile, hostile, hostile});
        // 32 words of 64 bytes, each with a blank, make 2080 bytes.
        EXPECT_LE(p.Surname.size() + p.Given.size() + p.Middle.size(), 32u * 65u) << unit;
        EXPECT_LE(Parse_Name(Full(hostile.c_str())).Surname.size(), 32u * 65u) << unit;
    }
}

// Guards the agreement between the word lists and the lookup: each line must keep its number and
// standard form, and each of its spellings must be found whole.
TEST(NameParts, EverySpellingReadsAsItsForm) {
    // Pairs each source list with the name the lookup knows it by. A list is checked only if it
    // has a row here, so a new one needs its own.
    const std::pair<WordList, NameList> lists[] = {
        {WordList::Titles, NameList::Title},
        {WordList::Generations, NameList::Generation},
        {WordList::NameLetters, NameList::Letters},
        {WordList::SurnameParticles, NameList::Particle},
        {WordList::SurnamePrefixes, NameList::Prefix},
        {WordList::FamilyWords, NameList::Family},
        {WordList::OrganisationWords, NameList::Organisation},
        {WordList::OrganisationOrSurname, NameList::OrganisationOrSurname},
        {WordList::NameCareOf, NameList::CareOf},
    };
    for (const auto& pair : lists) {
        const WordList list = pair.first;
        const NameList name_list = pair.second;
        // Numbers count from 1, as it is raised before use; 0 is thus never the number of a first
        // line. Eight bits hold up to 255 lines, after which the count would wrap to 0.
        std::uint8_t number = 0;
        for (std::string_view line : Word_List(list)) {
            ++number;
            // A line without a bar is its own standard form: find gives npos, and substr then
            // takes the whole line.
            const std::string_view standard = line.substr(0, line.find('|'));
            EXPECT_EQ(Name_List_Form(name_list, number), standard);
            For_Each_Form(line, [&](std::string_view form) {
                std::vector<std::string> words;
                // Splits the form at blanks, as the lookup takes separate words. For "DE LA", at
                // goes from 0 to 3 and then to 6, past the size of 5, which ends the loop. The min
                // below puts the end of the text in place of npos for the last word.
                for (std::size_t at = 0; at <= form.size();) {
                    const std::size_t blank = std::min(form.find(' ', at), form.size());
                    words.emplace_back(form.substr(at, blank - at));
                    at = blank + 1;
                }
                const NamePhrase found = Find_Name_Phrase(name_list, words);
                // A spelling that stood under two different standard forms of one list would fail
                // here for at least one of them, since the lookup gives a single answer.
                EXPECT_EQ(found.Standard, standard) << form;
                // Callers erase or skip this many words, so a count too short, such as 1 for DE
                // LA, would leave the rest of the phrase in the name.
                EXPECT_EQ(found.Words, words.size()) << form;
            });
        }
    }
}

}  // namespace
