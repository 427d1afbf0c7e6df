/*
 * Checks the address reader against a table of written addresses and what each must read as. The
 * table's addresses are read into fresh parts, into reused parts and with only the compared parts
 * written, and the three readings must agree. A second test reads them in reverse and then
 * hundreds of distinct cities twice over, because state kept on the thread must not show in a
 * result. A last test looks at the house number as a number, which the table holds only as text.
 */
#include "keying/address_parts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace matchkey;

namespace {

// One address and its reading. The table pins four texts; a part without a column of its own, such
// as Zip4, is compared only between one way of reading and another.
struct ParseCase {
    // Printed when a check fails, since the cases share the same few check lines and the line
    // number alone would not tell them apart.
    const char* what;
    AddressFields in;
    // The parts expected: the address on one line, then city, state, zip.
    std::string line, city, state, zip;
};

// An empty expected text is a check too: 100 State St Erie 16501 must give the city and zip and
// leave the state empty, not one worked out from the zip. Both tests that walk the table carry
// parts from one case into the next, so a new case also tests its neighbours.
const ParseCase ParseCases[] = {
    {"spelled out",
     {"123 Main Street", "Apartment 4B", "Springfield", "IL", "62704"},
     "123 MAIN ST APT 4B",
     "SPRINGFIELD",
     "IL",
     "62704"},
    {"hash unit and ZIP+4",
     {"123 MAIN ST.", "# 4B", "Springfield", "IL", "62704-1234"},
     "123 MAIN ST APT 4B",
     "SPRINGFIELD",
     "IL",
     "62704"},
    {"one line with the place",
     {"123 Main St Apt 4B Springfield IL 62704", "", "", "", ""},
     "123 MAIN ST APT 4B",
     "SPRINGFIELD",
     "IL",
     "62704"},
    {"line 2 with unit and city",
     {"123 Main St", "Apt 4B Springfield IL 62704", "", "", ""},
     "123 MAIN ST APT 4B",
     "SPRINGFIELD",
     "IL",
     "62704"},
    {"city and zip without a state", {"100 State St Erie 16501", "", "", "", ""}, "100 STATE ST", "ERIE", "", "16501"},
    {"state spelled out",
     {"12 Oak Ave Springfield Illinois 62704", "", "", "", ""},
     "12 OAK AVE",
     "SPRINGFIELD",
     "IL",
     "62704"},
    {"zip lost its zero", {"77 W. Elm Blvd", "", "Boston", "MA", "2134"}, "77 W ELM BLVD", "BOSTON", "MA", "02134"},
    {"ZIP+4 lost its zero", {"5 Oak St", "", "Salem", "MA", "1970-1234"}, "5 OAK ST", "SALEM", "MA", "01970"},
    {"a spreadsheet's number", {"5 Oak St", "", "Salem", "MA", "1970.0"}, "5 OAK ST", "SALEM", "MA", "01970"},
    {"numbered street without ordinal", {"112 East 51 Street", "", "", "", ""}, "112 E 51ST ST", "", "", ""},
    {"ordinal spelled out", {"10 Fifth Avenue", "", "", "", ""}, "10 5TH AVE", "", "", ""},
    {"a period for a blank", {"431 N.Troy", "", "", "", ""}, "431 N TROY", "", "", ""},
    {"house range", {"8938-40 S Cottage Grove", "", "", "", ""}, "8938-40 S COTTAGE GRV", "", "", ""},
    {"fraction", {"12 1/2 Oak St", "", "", "", ""}, "12 1/2 OAK ST", "", "", ""},
    {"house letter", {"12B Main St", "", "", "", ""}, "12B MAIN ST", "", "", ""},
    {"street named like a type", {"3630 S. Wells Rm. 105", "", "", "", ""}, "3630 S WELLS RM 105", "", "", ""},
    {"type after a type-like name", {"3630 S Wells Ave", "", "", "", ""}, "3630 S WELLS AVE", "", "", ""},
    {"note after the address",
     {"2450 Broadway between 90th and 91st Sts.", "", "", "", ""},
     "2450 BROADWAY",
     "",
     "",
     ""},
    {"near a cross street", {"2 Harrison St. near Hudson St.", "", "", "", ""}, "2 HARRISON ST", "", "", ""},
    {"a note in parentheses", {"12 Oak St (rear)", "", "", "", ""}, "12 OAK ST", "", "", ""},
    {"PO box on one line", {"Post Office Box 12 Salem MA 01970", "", "", "", ""}, "PO BOX 12", "SALEM", "MA", "01970"},
    {"PO box with a comma", {"P.O. Box 12, Salem MA 1970", "", "", "", ""}, "PO BOX 12", "SALEM", "MA", "01970"},
    {"rural route", {"RR 2 Box 45", "", "", "", ""}, "RR 2 BOX 45", "", "", ""},
    {"highway", {"100 Highway 9", "", "", "", ""}, "100 HWY 9", "", "", ""},
    {"state route", {"1 State Route 17", "", "", "", ""}, "1 STATE RTE 17", "", "", ""},
    {"county road", {"1 County Road 5", "", "", "", ""}, "1 COUNTY RD 5", "", "", ""},
    {"large house number", {"65659 Main St", "", "", "", ""}, "65659 MAIN ST", "", "", ""},
    {"unit without number", {"12 Main St Upper", "", "", "", ""}, "12 MAIN ST UPPR", "", "", ""},
    {"basement", {"12 Main St", "Bsmt", "", "", ""}, "12 MAIN ST BSMT", "", "", ""},
    {"third floor", {"12 Main St Third Floor", "", "", "", ""}, "12 MAIN ST FL 3", "", "", ""},
    {"floor in figures", {"125 S Wacker Drive 14th Floor", "", "", "", ""}, "125 S WACKER DR FL 14", "", "", ""},
    {"suite", {"9 Oak Ave Ste 200", "", "Chicago", "IL", ""}, "9 OAK AVE STE 200", "CHICAGO", "IL", ""},
    {"saint in the street", {"5 Saint Johns Ave", "", "", "", ""}, "5 ST JOHNS AVE", "", "", ""},
    {"words that stay", {"5 St Johns Ave", "", "", "", ""}, "5 ST JOHNS AVE", "", "", ""},
    {"court street", {"100 Court St", "", "", "", ""}, "100 COURT ST", "", "", ""},
    {"park avenue", {"100 Park Ave", "", "", "", ""}, "100 PARK AVE", "", "", ""},
    {"a direction that is the name", {"100 W St", "", "", "", ""}, "100 WEST ST", "", "", ""},
    {"a site before the street", {"Acme Corp", "100 Main St", "", "", ""}, "100 MAIN ST", "", "", ""},
    {"care of", {"c/o Jane Roe", "100 Main St", "", "", ""}, "100 MAIN ST", "", "", ""},
    {"city written two ways", {"1 Main St", "", "New York City", "NY", ""}, "1 MAIN ST", "NEW YORK", "NY", ""},
    {"city abbreviated", {"1 Main St", "", "St. Louis", "MO", ""}, "1 MAIN ST", "ST LOUIS", "MO", ""},
    {"city direction", {"1 Main St", "", "W. Hollywood", "CA", ""}, "1 MAIN ST", "WEST HOLLYWOOD", "CA", ""},
    {"an ordinal street before a unit", {"5039 W 67th Apt 28", "", "", "", ""}, "5039 W 67TH APT 28", "", "", ""},
    {"line 2 with unit, state and zip",
     {"8707 Oak Ave", "Apt 10  NY 10010", "", "", ""},
     "8707 OAK AVE APT 10",
     "",
     "NY",
     "10010"},
    {"a box, a spelled state and a short zip",
     {"P O Box 629, Boston Massachusetts 2110", "", "", "", ""},
     "PO BOX 629",
     "BOSTON",
     "MA",
     "02110"},
    {"a box and a city with a direction",
     {"POB 724 W. Hollywood 90001-1999", "", "", "", ""},
     "PO BOX 724",
     "WEST HOLLYWOOD",
     "",
     "90001"},
    {"a floor after a comma is no state",
     {"3842 Center Blv., 28th Fl", "", "", "", ""},
     "3842 CENTER BLVD FL 28",
     "",
     "",
     ""},
    {"a city that begins with a type",
     {"227 E Mill Creek St. Mount Vernon NY 10532", "", "", "", ""},
     "227 E MILL CREEK ST",
     "MT VERNON",
     "NY",
     "10532"},
    {"a city that begins with FT",
     {"2184 Lake Ft Wayne IN 46809", "", "", "", ""},
     "2184 LAKE",
     "FT WAYNE",
     "IN",
     "46809"},
    {"no type, the place on the line",
     {"27 Washington Oak Park IL 60302", "", "", "", ""},
     "27 WASHINGTON",
     "OAK PARK",
     "IL",
     "60302"},
    {"a type with a typing error", {"7 Bywaters Pilace", "", "", "", ""}, "7 BYWATERS PL", "", "", ""},
    {"name and type as one word", {"29 Blackburnstreet", "", "", "", ""}, "29 BLACKBURN ST", "", "", ""},
    {"letters beyond ASCII", {"12 rue Saint-André", "", "Montréal", "", ""}, "12 RUE SAINT-ANDRÉ", "MONTRÉAL", "", ""},
};

// Every part of a reading, the texts shown last.
std::vector<std::string> All_Of(const AddressParts& p) {
    // The order matters: Address, UnitLabel and BoxLabel must stay the last three, because the
    // test of the compared parts cuts three texts off the end. A part added to AddressParts goes
    // before them, or no comparison of whole readings sees it. No house letter becomes a string of
    // one zero byte, not an empty one, which does no harm as both sides are built here.
    return {p.HouseText,
            std::to_string(p.House),
            std::string(1, p.HouseLetter),
            p.HouseFraction,
            p.PreDirection,
            p.Street,
            p.Type,
            p.PostDirection,
            p.UnitDesignator,
            p.Unit,
            p.Box,
            p.Route,
            p.City,
            p.State,
            p.Zip,
            p.Zip4,
            p.Address,
            p.UnitLabel,
            p.BoxLabel};
}

TEST(AddressParts, Reads) {
    // One set of parts reused for every case, as the batch tool reuses them
    // row after row: nothing of one address is left in the next.
    AddressParts reused, compared;
    for (const ParseCase& c : ParseCases) {
        // The reading the other two are held against, made into parts that held nothing before.
        const AddressParts p = Parse_Address(c.in);
        // The call and the stored Address must both give the one expected text, so neither can
        // drift from the other.
        EXPECT_EQ(p.Line(), c.line) << c.what;
        EXPECT_EQ(p.Address, c.line) << c.what;
        EXPECT_EQ(p.City, c.city) << c.what;
        EXPECT_EQ(p.State, c.state) << c.what;
        EXPECT_EQ(p.Zip, c.zip) << c.what;
        // After P.O. Box 12, Salem MA 1970 comes RR 2 Box 45, which has no place: a SALEM, MA or
        // 01970 left in the parts would differ from the fresh reading.
        Parse_Address(c.in, reused);
        EXPECT_EQ(All_Of(reused), All_Of(p)) << c.what;
        // The compared parts alone: the same, and the texts shown empty.
        Parse_Address(c.in, compared, PartTexts::Compared);
        std::vector<std::string> expected = All_Of(p);
        // Of 19 texts the first 16 stay, and three empty ones take the place of those shown.
        expected.resize(expected.size() - 3);
        expected.insert(expected.end(), 3, "");
        EXPECT_EQ(All_Of(compared), expected) << c.what;
    }
}

// What one address reads as does not depend on the addresses read before
// it on the thread (the storage and the cities kept from one to the next):
// the cases read in the other order read the same, and so does each of
// more city fields than the cities kept, read after the others.
TEST(AddressParts, ReadAloneWhateverCameBefore) {
    std::vector<std::vector<std::string>> forward;
    // All_Of returns copies, so the later readings cannot alter what is stored here.
    for (const ParseCase& c : ParseCases) forward.push_back(All_Of(Parse_Address(c.in)));
    AddressParts parts;
    // The index is unsigned, so it is tested before it is lowered: the body runs from the last
    // case down to 0 and the loop ends without wrapping into it. Case 1 was read after case 0 the
    // first time and is read after case 2 now.
    for (std::size_t i = std::size(ParseCases); i-- > 0;) {
        Parse_Address(ParseCases[i].in, parts);
        EXPECT_EQ(All_Of(parts), forward[i]) << ParseCases[i].what;
    }
    std::vector<std::string> cities;
    // The number makes each city a different text, Oak Park 0 to Oak Park 599, while the words
    // before it stay alike, so one city given for another shows.
    for (int n = 0; n < 600; ++n) cities.push_back("Oak Park " + std::to_string(n));
    // In the second round 599 other cities have been read since the same one, so it may be found
    // among those kept or have to be read anew; both must give the same text.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& city : cities) {
            Parse_Address({"12 Main St", "", city, "IL", "60302"}, parts);
            std::string upper = city;
            // The inner cast keeps toupper within its range: a negative char passed to it is
            // undefined.
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(parts.City, upper);
        }
    }
}

TEST(AddressParts, KeepsNumbersWhole) {
    // 65659 does not fit in 16 bits; cut to them it would be 123.
    EXPECT_EQ(Parse_Address({"65659 Main St", "", "", "", ""}).House, 65659u);
    // Only the first number of the range counts: with the hyphen merely dropped this would be
    // 893840.
    EXPECT_EQ(Parse_Address({"8938-40 S Cottage Grove", "", "", "", ""}).House, 8938u);
    // Paired with the next check: 1214 and 12-14 have the same digits and must stay different
    // houses, 1214 and 12.
    EXPECT_EQ(Parse_Address({"1214 Main St", "", "", "", ""}).House, 1214u);
    EXPECT_EQ(Parse_Address({"12-14 Main St", "", "", "", ""}).House, 12u);
}

}  // namespace
