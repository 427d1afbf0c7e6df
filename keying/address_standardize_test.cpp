/*
 * Checks address standardization from outside: raw address fields go in, and the lines, city, zip
 * and unit identifier that come out are compared with text written by hand. One table drives the
 * line, city and zip checks, and a smaller one the unit checks; both loops pass the same output
 * object to each call, so a value left from the row before shows up as a mismatch. Very long and
 * punctuation-only input is tried apart from the tables. The address-word lookup is tested on its
 * own, its padded form against its plain form.
 */
#include "keying/address_standardize.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "keying/address_words.h"

using namespace matchkey;

namespace {

// One row of the table: the fields to standardize and the text expected back. The expected strings
// are compared byte for byte, so they must be spelled as the output is, in upper case where ASCII
// and with the short forms. No state is held here, so a row about a state shows its effect on the
// other fields only.
struct StandardCase {
    const char* what;
    // Filled in the order Line1, Line2, City, State, Zip; a value put one place off still
    // compiles, and the row then tests something else.
    AddressFields in;
    const char* line1;
    const char* line2;
    // Empty where no city field was given and none was taken from a line with a state and zip.
    // "123 Main Street Chicago" loses CHICAGO from its line, yet this stays empty.
    const char* city;
    const char* zip;
};

const StandardCase Cases[] = {
    // Street types, spelled out or not, with or without a full stop.
    {"street", {"123 Main Street", "", "", "", "60601"}, "123 MAIN ST", "", "", "60601"},
    {"avenue", {"456 Oak Avenue", "", "", "", ""}, "456 OAK AVE", "", "", ""},
    {"boulevard, and BLV.", {"435 S. La Cienega Blv.", "", "", "", ""}, "435 S LA CIENEGA BLVD", "", "", ""},
    {"drive", {"9 Elm Drive", "", "", "", ""}, "9 ELM DR", "", "", ""},
    {"place", {"12 Willow Place", "", "", "", ""}, "12 WILLOW PL", "", "", ""},
    {"a type not in the key's own word list", {"8 Deer Crossing", "", "", "", ""}, "8 DEER XING", "", "", ""},
    // Directions.
    {"before the name", {"100 North Main St", "", "", "", ""}, "100 N MAIN ST", "", "", ""},
    {"after the type", {"100 Main Street South", "", "", "", ""}, "100 MAIN ST S", "", "", ""},
    {"with a full stop", {"3401 W. Jackson Blvd.", "", "", "", ""}, "3401 W JACKSON BLVD", "", "", ""},
    {"a direction that is the name stays spelled out", {"12 North St", "", "", "", ""}, "12 NORTH ST", "", "", ""},
    {"and is spelled out where abbreviated", {"12 W St", "", "", "", ""}, "12 WEST ST", "", "", ""},
    // Units and floors.
    {"#4B", {"123 Main St #4B", "", "", "", ""}, "123 MAIN ST APT 4B", "", "", ""},
    {"# 4B", {"123 Main St # 4B", "", "", "", ""}, "123 MAIN ST APT 4B", "", "", ""},
    {"Apt #4B on line 2", {"123 Main St", "Apt #4B", "", "", ""}, "123 MAIN ST", "APT 4B", "", ""},
    {"STE", {"200 Park Ave Ste 200", "", "", "", ""}, "200 PARK AVE SUITE 200", "", "", ""},
    {"14th Floor", {"1 Wall St 14th Floor", "", "", "", ""}, "1 WALL ST FLOOR 14", "", "", ""},
    {"1st Fl after a comma", {"1 Wall St, 1st Fl", "", "", "", ""}, "1 WALL ST FLOOR 1", "", "", ""},
    {"a suite before a floor", {"1 Wall St", "14th Floor, Suite 1400", "", "", ""}, "1 WALL ST", "SUITE 1400", "", ""},
    {"a unit first on the line", {"Apt 3 55 Elm St", "", "", "", ""}, "55 ELM ST APT 3", "", "", ""},
    {"an apartment before a building", {"9 Oak Ln Bldg 5 Apt 3", "", "", "", ""}, "9 OAK LN APT 3", "", "", ""},
    {"a number after the type is a unit", {"123 Main St 4B", "", "", "", ""}, "123 MAIN ST APT 4B", "", "", ""},
    // City, state and zip on the address line.
    {"without commas, the zip field empty",
     {"27 Washington Oak Park IL 60302", "", "", "", ""},
     "27 WASHINGTON",
     "",
     "OAK PARK",
     "60302"},
    {"with commas and ZIP+4",
     {"123 Main St, Springfield, IL 62704-1234", "", "", "", ""},
     "123 MAIN ST",
     "",
     "SPRINGFIELD",
     "62704"},
    {"the city field given",
     {"9 Elm Ave Apt 2 Fort Wayne IN 46802", "", "Fort Wayne", "IN", "46802"},
     "9 ELM AVE APT 2",
     "",
     "FT WAYNE",
     "46802"},
    {"a city of two words, one a street type",
     {"9386 Highland Trl Fort Wayne IN 46867", "", "", "", ""},
     "9386 HIGHLAND TRL",
     "",
     "FT WAYNE",
     "46867"},
    {"a unit after a comma, then the city",
     {"5529 Center Ter, Apt 30 Atlanta GA 30345", "", "", "", ""},
     "5529 CENTER TER APT 30",
     "",
     "ATLANTA",
     "30345"},
    {"a floor before the city",
     {"9682 W Archer St 6th Floor Evanston IL 60287", "", "", "", ""},
     "9682 W ARCHER ST FLOOR 6",
     "",
     "EVANSTON",
     "60287"},
    {"a city after the type, without a state", {"123 Main Street Chicago", "", "", "", ""}, "123 MAIN ST", "", "", ""},
    {"on line 2",
     {"Acme Corp", "400 S State St Chicago IL 60605", "", "", ""},
     "",
     "400 S STATE ST",
     "CHICAGO",
     "60605"},
    // Zips.
    {"ZIP+4", {"1 Elm St", "", "", "", "60601-1234"}, "1 ELM ST", "", "", "60601"},
    {"nine digits", {"1 Elm St", "", "", "", "606011234"}, "1 ELM ST", "", "", "60601"},
    {"leading zero lost", {"1 Elm St", "", "", "", "2134"}, "1 ELM ST", "", "", "02134"},
    {"two zeros lost", {"1 Elm St", "", "", "", "501"}, "1 ELM ST", "", "", "00501"},
    {"not a zip", {"1 Elm St", "", "", "", "K1A 0B1"}, "1 ELM ST", "", "", "K1A 0B1"},
    // Boxes, routes, care-of lines, names.
    {"P.O. Box", {"P.O. Box 123", "", "", "", ""}, "PO BOX 123", "", "", ""},
    {"Post Office Box", {"Post Office Box 77", "", "", "", ""}, "PO BOX 77", "", "", ""},
    {"POB", {"POB 5", "", "", "", ""}, "PO BOX 5", "", "", ""},
    {"rural route", {"Rural Route 2 Box 45", "", "", "", ""}, "RR 2 BOX 45", "", "", ""},
    {"attention line", {"Attention: Billing", "PO Box 77", "", "", ""}, "ATTN BILLING", "PO BOX 77", "", ""},
    {"care of on line 2 goes", {"45 Elm Ave", "Care of John Smith", "", "", ""}, "45 ELM AVE", "", "", ""},
    {"a site before the number", {"Acme Corp 123 Main St", "", "", "", ""}, "123 MAIN ST", "", "", ""},
    {"a name on line 2 goes", {"123 Main St", "Accounts Payable", "", "", ""}, "123 MAIN ST", "", "", ""},
    {"line breaks in a field", {"123 Main St\r\nApt 4", "", "", "", ""}, "123 MAIN ST APT 4", "", "", ""},
    {"ordinal names", {"10 First Avenue", "", "", "", ""}, "10 1ST AVE", "", "", ""},
    // Words that stay.
    {"ST as a saint", {"12 St Johns Ave", "", "", "", ""}, "12 ST JOHNS AVE", "", "", ""},
    {"ST JOHNS without a type", {"12 St Johns", "", "", "", ""}, "12 ST JOHNS", "", "", ""},
    {"COURT as the name", {"5 Court St", "", "", "", ""}, "5 COURT ST", "", "", ""},
    {"COURT alone", {"5 Court", "", "", "", ""}, "5 COURT", "", "", ""},
    {"PARK as the name", {"1 Park Avenue", "", "", "", ""}, "1 PARK AVE", "", "", ""},
    {"no house number", {"One Main Plaza", "", "", "", ""}, "ONE MAIN PLZ", "", "", ""},
    {"a space that is no unit", {"2101 Space Center Blvd", "", "", "", ""}, "2101 SPACE CENTER BLVD", "", "", ""},
    {"a state code that is no state here", {"5 Elm St", "", "", "", "IN"}, "5 ELM ST", "", "", "IN"},
    {"letters outside ASCII pass",
     {"12 Rue de l'\xC3\x89glise", "",
      "Montr\xC3\xA9"
      "al",
      "", ""},
     "12 RUE DE L\xC3\x89GLISE",
     "",
     "MONTR\xC3\xA9"
     "AL",
     ""},
    {"empty", {"", "", "", "", ""}, "", "", "", ""},
};

TEST(StandardizeAddress, EachKindOfVariation) {
    // Shared by the rows on purpose. The first row leaves zip 60601 and the second expects an
    // empty zip, so a field not cleared between calls fails the test.
    StandardAddress out;
    for (const StandardCase& c : Cases) {
        Standardize_Address(c.in, out);
        // EXPECT rather than ASSERT, so a failing row does not stop the later ones; the label
        // tells which row it was.
        EXPECT_EQ(out.Line1, c.line1) << c.what;
        EXPECT_EQ(out.Line2, c.line2) << c.what;
        EXPECT_EQ(out.City, c.city) << c.what;
        EXPECT_EQ(out.Zip, c.zip) << c.what;
    }
}

TEST(StandardizeAddress, LongAndHostileTextStaysBounded) {
    StandardAddress out;
    // A single word of 5000 letters with no blank to split it; it has to come back whole, not cut
    // to some limit.
    const std::string words(5000, 'A');
    std::string many;
    // Eleven bytes a turn, 5500 in all, with a "#", an apartment and a floor in each, so that
    // units compete 500 times on one line.
    for (int i = 0; i < 500; ++i) many += "# Apt 1 Fl ";
    Standardize_Address({words, many, many, many, many}, out);
    EXPECT_EQ(out.Line1, words);
    // A bound rather than an exact text: writing "#" as a designator makes a line longer, and
    // dropping all units but one must more than make up for it.
    EXPECT_LE(out.Line2.size(), many.size());
    // Fields with no letter or digit, and a zip of twenty digits. The line before left 5000
    // letters in Line1, so the empty result also shows that they were replaced.
    Standardize_Address({std::string(300, '#'), std::string(300, ','), "", "", std::string(20, '9')}, out);
    EXPECT_EQ(out.Line1, "");
}

// A word read with the bytes after it as padding is the word it would be
// alone, whatever those bytes are: a word of the tables that more letters
// make another word (AV, AVE), words of every length up to the longest, and
// words of no table.
TEST(AddressWords, BytesAfterAPaddedWordDoNotCount) {
    const char* const words[] = {"N",         "AV",         "AVE",        "APT",  "NORTH", "STREET",          "AVENUE",
                                 "BOULEVARD", "EXPRESSWAY", "CROSSROADS", "MAIN", "X",     "ABCDEFGHIJKLMNOP"};
    for (std::string_view word : words) {
        // E and S are letters that could lengthen a word: AV followed by E has the bytes of AVE in
        // front, and a lookup that read past the given length would find the wrong entry. The zero
        // byte and 0xFF are the two ends of the byte range.
        for (const char pad : {'\0', 'E', 'S', '\xff'}) {
            std::string padded(word);
            // Puts PaddedWordBytes bytes after the word whatever its length, so that many can be
            // read from the word's start without leaving the string.
            padded.append(PaddedWordBytes, pad);
            // The substr is taken on a string_view, which keeps the pad bytes in memory right
            // behind the word; std::string's own substr would copy the word without them and the
            // test would prove nothing. The cast prints 0xFF as 255 also where char is signed.
            EXPECT_EQ(Find_Padded_Address_Word(std::string_view(padded).substr(0, word.size())),
                      Find_Address_Word(word))
                << word << " before byte " << int{static_cast<unsigned char>(pad)};
        }
    }
    // Without these two checks the loop above would pass as well if both lookups found nothing for
    // every word.
    EXPECT_NE(Find_Address_Word("AVENUE"), nullptr);
    EXPECT_EQ(Find_Address_Word("MAIN"), nullptr);
}

}  // namespace

// The unit's identifier, found on whichever line and from whichever step
// brought the unit's words there.
TEST(StandardizeAddress, UnitIdentifier) {
    // The identifier is expected without its dash and leading zeros, so "#04-B" gives 4B, but "Apt
    // 0" keeps its one zero, because empty means no unit. A box counts only on the same line as
    // its rural route, and then keeps the word BOX.
    const struct {
        AddressFields in;
        const char* unit;
    } cases[] = {
        {{"123 Main St Apt 4B", "", "", "", ""}, "4B"},        // kept where it stands
        {{"123 Main St #04-B", "", "", "", ""}, "4B"},         // a "#" made a designator
        {{"123 Main St 4B", "", "", "", ""}, "4B"},            // a designator put before it
        {{"Apt 3 55 Elm St", "", "", "", ""}, "3"},            // moved to the line's end
        {{"123 Main St", "Apt 0", "", "", ""}, "0"},           // on line 2, all zeros
        {{"Rural Route 2 Box 45", "", "", "", ""}, "BOX 45"},  // RR written for the route
        {{"R R 2 Box 45", "", "", "", ""}, "BOX 45"},
        {{"RR 2", "Box 45", "", "", ""}, ""},  // the box on another line than its route
        {{"PO Box 45", "", "", "", ""}, ""},
        {{"123 Main St #", "", "", "", ""}, ""},
        {{"123 Main St", "", "", "", ""}, ""},
    };
    StandardAddress out;
    for (const auto& c : cases) {
        Standardize_Address(c.in, out);
        // These rows have no label, so a failure prints the two input lines instead.
        EXPECT_EQ(out.Unit, c.unit) << c.in.Line1 << " / " << c.in.Line2;
    }
}
