/*
 * Tests the match rules from address records down to place groups. The rule tests send fields
 * through Address_Value and Groups_Of, so standardizing, keying and grouping are checked together;
 * the value and text tests compare the ways to reach a MatchValue and pin its written form. The
 * last tests feed ready-made values and place groups straight to the grouping functions, where the
 * order and the splitting of rows can be varied. The random generators have fixed seeds, so a
 * failure can be repeated.
 */
#include "keying/match_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "keying/match_values.h"

using namespace matchkey;

namespace {

// The name is keyed even when empty, so the person and household rules have a key to read; the
// address rule does not look at it. Only the value is returned, and the parts are dropped.
MatchValue Address_Value(const AddressFields& fields, MatchRule rule = MatchRule::Address, std::string_view name = "") {
    NameKeyResult name_key;
    Key_Name(name, name_key);
    AddressMatch parts;
    return Address_Match_Value(rule, fields, name_key.Key.data(), parts);
}

// The result is sized first, because Group_Rows writes through a span and cannot grow it.
std::vector<RowGroup> Groups_Of(const std::vector<MatchValue>& values) {
    std::vector<RowGroup> groups(values.size());
    Group_Rows(values, groups);
    return groups;
}

// The two records are the whole list, so one without a zip finds at most one zip group here. In a
// longer list with a second zip at the same address, the same pair could stay apart.
bool Same(const AddressFields& a, const AddressFields& b) {
    const auto groups = Groups_Of({Address_Value(a), Address_Value(b)});
    return groups[0].Group == groups[1].Group;
}

struct PairCase {
    const char* what;
    AddressFields a, b;
    bool same;
};

const PairCase Pairs[] = {
    {"the zip missing in one", {"123 Main St", "", "", "", "60601"}, {"123 Main Street", "", "", "", ""}, true},
    {"a unit written two ways",
     {"123 Main St Apt 4B", "", "", "", "60601"},
     {"123 Main Street #4B", "", "", "", "60601"},
     true},
    {"the unit on either line",
     {"123 Main St", "Suite 200", "", "", "60601"},
     {"123 Main St Ste 200", "", "", "", "60601"},
     true},
    {"ZIP+4", {"1 Elm St", "", "", "", "60601-1234"}, {"1 Elm St", "", "", "", "60601"}, true},
    {"a lost leading zero", {"1 Elm St", "", "", "", "2134"}, {"1 Elm St", "", "", "", "02134"}, true},
    {"the place on the line",
     {"27 Washington St", "", "Oak Park", "IL", "60302"},
     {"27 Washington Oak Park IL 60302", "", "", "", ""},
     true},
    {"directions spelled out",
     {"100 N Main St", "", "", "", "60601"},
     {"100 North Main Street", "", "", "", "60601"},
     true},
    {"the fifth zip digit is not compared",
     {"5 Oak Ave", "", "", "", "60601"},
     {"5 Oak Ave", "", "", "", "60602"},
     true},
    {"both zips missing, one city",
     {"5 Oak Ave", "", "Springfield", "", ""},
     {"5 Oak Avenue", "", "SPRINGFIELD", "", ""},
     true},
    {"both zips and cities missing", {"5 Oak Ave", "", "", "", ""}, {"5 Oak Avenue", "", "", "", ""}, true},
    {"the zip missing, the city there",
     {"5 Oak Ave", "", "Springfield", "", "62704"},
     {"5 Oak Ave", "", "Springfield", "", ""},
     true},
    {"a different house", {"123 Main St", "", "", "", "60601"}, {"125 Main St", "", "", "", "60601"}, false},
    {"a different unit",
     {"123 Main St Apt 4B", "", "", "", "60601"},
     {"123 Main St Apt 5B", "", "", "", "60601"},
     false},
    {"units whose sums agree",
     {"123 Main St Apt 12", "", "", "", "60601"},
     {"123 Main St Apt 21", "", "", "", "60601"},
     false},
    {"one unit written with zeros and a hyphen",
     {"123 Main St Apt 04-B", "", "", "", "60601"},
     {"123 Main St Unit 4B", "", "", "", "60601"},
     true},
    {"a unit and none", {"123 Main St Apt 4B", "", "", "", "60601"}, {"123 Main St", "", "", "", "60601"}, false},
    {"a different zip", {"123 Main St", "", "", "", "60601"}, {"123 Main St", "", "", "", "60302"}, false},
    {"both zips missing, other cities",
     {"5 Oak Ave", "", "Springfield", "", ""},
     {"5 Oak Ave", "", "Chicago", "", ""},
     false},
    {"the zip missing, another city",
     {"5 Oak Ave", "", "Springfield", "", "62704"},
     {"5 Oak Ave", "", "Chicago", "", ""},
     false},
    {"both zips missing, one city in two states",
     {"5 Oak Ave", "", "Springfield", "IL", ""},
     {"5 Oak Ave", "", "Springfield", "MA", ""},
     false},
    {"other boxes on one rural route",
     {"RR 3 Box 904", "", "", "", "62704"},
     {"RR 3 Box 82", "", "", "", "62704"},
     false},
    {"one box on a rural route, written two ways",
     {"RR 3 Box 82", "", "", "", "62704"},
     {"Rural Route 3, Box 82", "", "", "", "62704"},
     true},
    {"another street", {"5 Oak Ave", "", "", "", "62704"}, {"5 Elm Ave", "", "", "", "62704"}, false},
};

TEST(AddressRule, PairsThatMatchAndPairsThatDoNot) {
    // EXPECT_EQ goes on after a failure, so one run reports every pair that fails, each by its
    // description.
    for (const PairCase& c : Pairs) EXPECT_EQ(Same(c.a, c.b), c.same) << c.what;
}

TEST(AddressRule, ARecordWithoutAZipNeverJoinsTwoZips) {
    const AddressFields in_60601{"9 Elm St", "", "", "", "60601"}, in_60302{"9 Elm St", "", "", "", "60302"},
        no_zip{"9 Elm St", "", "", "", ""};
    // Two zip groups make the count in Join_Places 2, so the record with neither zip nor city
    // stays alone and there are three groups. All three pairs are compared, since joining either
    // zip would be wrong.
    const auto groups = Groups_Of({Address_Value(in_60601), Address_Value(no_zip), Address_Value(in_60302)});
    EXPECT_NE(groups[0].Group, groups[2].Group);
    EXPECT_NE(groups[1].Group, groups[0].Group);
    EXPECT_NE(groups[1].Group, groups[2].Group);
    // With a city it joins the zip group of that city.
    const AddressFields chicago{"9 Elm St", "", "Chicago", "", "60601"},
        oak_park{"9 Elm St", "", "Oak Park", "", "60302"}, chicago_no_zip{"9 Elm St", "", "Chicago", "", ""};
    // The same house again, now with cities: the record without a zip finds exactly one zip group
    // of Chicago and joins it, which gives sizes 2 and 1.
    const auto by_city = Groups_Of({Address_Value(chicago), Address_Value(oak_park), Address_Value(chicago_no_zip)});
    EXPECT_EQ(by_city[2].Group, by_city[0].Group);
    EXPECT_EQ(by_city[0].Size, 2u);
    EXPECT_EQ(by_city[1].Size, 1u);
}

TEST(AddressRule, PersonAndHouseholdAddTheName) {
    // One address serves all the pairs, so only the name and the rule can change the outcome.
    const AddressFields home{"12 Oak Ln", "", "", "", "30301"};
    const auto person = [&](std::string_view a, std::string_view b, MatchRule rule) {
        const auto g = Groups_Of({Address_Value(home, rule, a), Address_Value(home, rule, b)});
        return g[0].Group == g[1].Group;
    };
    // The person rule takes the surname code, the given-name code and the middle initial; a title
    // or a suffix is expected to change none of them. The household rule takes the surname code
    // alone, so John and Mary Smith match, but Smith and Jones do not.
    EXPECT_TRUE(person("Mr. John Smith", "John Smith Jr", MatchRule::Person));
    EXPECT_FALSE(person("John Smith", "Mary Smith", MatchRule::Person));
    EXPECT_TRUE(person("John Smith", "Mary Smith", MatchRule::Household));
    EXPECT_FALSE(person("John Smith", "John Jones", MatchRule::Household));
}

// Where standardization leaves the lines as they were, their key parts are
// taken from the record's own key, and where it changes them they are worked
// out from its words (or keyed again, for lines the key reads otherwise):
// always the same value as keying the standardized lines, whether the lines
// are written out or not.
TEST(AddressMatchValue, TheOwnKeyGivesTheSameValue) {
    const std::vector<std::string> texts = {"123 Main St",
                                            "123 MAIN ST.",
                                            "12 N Oak Ave Apt 4",
                                            "PO Box 12",
                                            "9 Elm Street",
                                            "c/o Acme",
                                            "1 Wall St, Fl 3",
                                            "77 Old Mill Creek Blvd",
                                            "12-34 Oak Rd",
                                            "#5",
                                            "500 W 42nd St",
                                            "",
                                            "  ",
                                            "40000 Lake Shore Dr",
                                            std::string(38, 'X'),
                                            "1 Elm St  Suite 2\t",
                                            "27 Washington Oak Park IL 60302",
                                            "Apt 5",
                                            std::string(45, 'A') + " ST",
                                            "1234 North Washington Boulevard Apartment 5",
                                            "12 \xC3\x91"
                                            "and\xC3\xBA Street",
                                            "1 Main St: Rear"};
    // A plain zip, none, a ZIP+4, one that lost a digit, letters, and one too short to have four
    // digits.
    const char* const zips[] = {"12345", "", "60601-1234", "2134", "ABCDE", "12"};
    for (const std::string& line1 : texts) {
        for (const std::string& line2 : texts) {
            for (const char* zip : zips) {
                const AddressFields fields{line1, line2, "Springfield", "IL", zip};
                AddressMatch slow, fast, unshown;
                // The reference value: this overload keys the standardized lines afresh. The null
                // name key is allowed because the address rule does not read it.
                const MatchValue expected = Address_Match_Value(MatchRule::Address, fields, nullptr, slow);
                AddressKeyView own;
                Key_Address(fields, own);
                EXPECT_EQ(Address_Match_Value(MatchRule::Address, fields, nullptr, fast, own), expected)
                    << line1 << " / " << line2 << " / " << zip;
                // Equal values are not enough here: Match_Text is built from the parts, so the
                // written text has to agree too.
                EXPECT_EQ(fast.Standard.Line1, slow.Standard.Line1);
                EXPECT_EQ(fast.StreetPart, slow.StreetPart);
                Key_Address(fields, own);
                // With write_lines false the street part is left empty, so only the value is
                // compared.
                EXPECT_EQ(Address_Match_Value(MatchRule::Address, fields, nullptr, unshown, own, false), expected)
                    << line1 << " / " << line2 << " / " << zip << " (lines not written)";
            }
        }
    }
}

TEST(MatchText, OneTextForADatabase) {
    // One AddressMatch serves both addresses; the second call replaces the parts the first one
    // left.
    AddressMatch parts;
    NameKeyResult name;
    Key_Name("John Q Smith", name);
    Address_Match_Value(MatchRule::Address, {"123 Main Street", "Apt 4B", "", "", "60601-1234"}, nullptr, parts);
    // The zip is written as 10000 + 6060 without its first digit, which keeps leading zeros: 213
    // would give 0213. The city's place stays empty when there is a zip. The street part, house
    // number, unit sum and unit follow.
    EXPECT_EQ(Match_Text(MatchRule::Address, parts, nullptr), "6060||5    |123|5|4B");
    // The person rule adds all ten characters of the name key, blanks included, and the household
    // rule below only the first five.
    EXPECT_EQ(Match_Text(MatchRule::Person, parts, name.Key.data()), "6060||5    |123|5|4B|253  25  Q");
    EXPECT_EQ(Match_Text(MatchRule::Household, parts, name.Key.data()), "6060||5    |123|5|4B|253  ");
    Address_Match_Value(MatchRule::Address, {"123 Main St", "", "Oak Park", "IL", ""}, nullptr, parts);
    // Without a zip a dash stands in its place, and the city and state follow, joined by a blank.
    // The last bar stays though there is no unit, so the number of fields does not change.
    EXPECT_EQ(Match_Text(MatchRule::Address, parts, nullptr), "-|OAK PARK IL|5    |123|0|");
}

// The reference grouping: numbered from 1 by first row, sizes counted.
TEST(GroupRows, NumbersGroupsByFirstRow) {
    // Both values have the same place, so the core alone separates them.
    const MatchValue a{{1, 0}, place::Make(1234, "")}, b{{2, 0}, place::Make(1234, "")};
    // The group of b gets number 1 because its row comes first, although its core is the larger.
    // Rows 0 and 2 make a group of two, and rows 1, 3 and 4 one of three.
    const auto groups = Groups_Of({b, a, b, a, a});
    const std::vector<std::uint64_t> numbers = {1, 2, 1, 2, 2}, sizes = {2, 3, 2, 3, 3};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].Group, numbers[i]);
        EXPECT_EQ(groups[i].Size, sizes[i]);
    }
}

// A list cut into parts that each hold every row of their cores, rows in
// any order with their own numbers, gives the groups of the whole list.
TEST(FindGroups, PartsByCoreGiveTheWholeListsGroups) {
    std::mt19937_64 random(11);
    // The -1 and the empty city stand for a missing zip and a missing city, so records with both,
    // either or neither occur.
    const int zips[] = {6060, 6030, -1};
    const char* const cities[] = {"CHICAGO", "OAK PARK", ""};
    // With 200 cores this is about 15 rows a core over nine pairs of zip and city, enough for
    // cores with several place groups to join.
    std::vector<MatchValue> values(3000);
    for (MatchValue& v : values) {
        v.Core[0] = random() % 200;
        v.Place = place::Make(zips[random() % 3], cities[random() % 3]);
    }
    std::vector<RowGroup> whole(values.size());
    std::vector<std::uint64_t> ids(values.size());
    std::iota(ids.begin(), ids.end(), 0);
    // The ids are the row numbers here, so each Group in whole is the row number of its group's
    // first row.
    Find_Groups(values, ids, whole);
    for (int part = 0; part < 3; ++part) {
        std::vector<MatchValue> part_values;
        std::vector<std::uint64_t> part_ids;
        // The test comes before the decrement, so the body sees rows 2999 down to 0 and the
        // unsigned counter does not wrap inside it. Going backwards puts a group's smallest id
        // last, so taking the first row met as the group's first would fail.
        for (std::size_t row = values.size(); row-- > 0;) {  // backwards
            // The remainder depends on the core alone, so all rows of a core fall into the same
            // part.
            if (values[row].Core[0] % 3 != static_cast<std::uint64_t>(part)) continue;
            part_values.push_back(values[row]);
            part_ids.push_back(row * 10 + 7);  // numbers that keep the order, not the rows themselves
        }
        std::vector<RowGroup> found(part_values.size());
        Find_Groups(part_values, part_ids, found);
        for (std::size_t i = 0; i < found.size(); ++i) {
            // Undoes the numbering above: row 12 had id 127, and (127 - 7) / 10 is 12 again.
            const std::size_t row = (part_ids[i] - 7) / 10;
            // Group is an id, so the expected first row is put into the part's numbering: first
            // row 4 has to appear as 47.
            EXPECT_EQ(found[i].Group, whole[row].Group * 10 + 7) << "row " << row;
            EXPECT_EQ(found[i].Size, whole[row].Size) << "row " << row;
        }
    }
}

// Join_Places decides the same whatever the order of a core's place groups.
TEST(JoinPlaces, TheOrderOfPlaceGroupsDoesNotMatter) {
    // FirstRow is the group's index in this list and serves as its name once the order changes.
    std::vector<PlaceGroup> core = {
        {place::Make(6060, "CHICAGO"), 0, 3, 0}, {place::Make(6030, "OAK PARK"), 1, 2, 0},
        {place::Make(6040, ""), 2, 1, 0},        {place::Make(-1, "CHICAGO"), 3, 1, 0},
        {place::Make(-1, "EVANSTON"), 4, 2, 0},  {place::Make(-1, ""), 5, 1, 0},
    };
    // Place_Group_Key drops the city of a zip group, so it is put back, giving the form
    // Find_Groups hands to Join_Places.
    for (PlaceGroup& g : core)
        g.Place = Place_Group_Key(g.Place) | (place::Has_Zip(g.Place) ? place::City_Of(g.Place) : 0);
    // Into is an index in the current order and means nothing after a shuffle, so both ends are
    // translated to FirstRow. The groups are taken by value, which leaves core without any joins
    // for the next round.
    auto joined_first_rows = [](std::vector<PlaceGroup> groups) {
        Join_Places(groups);
        std::vector<std::uint64_t> into(groups.size());
        for (const PlaceGroup& g : groups) into[g.FirstRow] = groups[g.Into].FirstRow;
        return into;
    };
    const auto expected = joined_first_rows(core);
    // CHICAGO without a zip joins 6060; EVANSTON has no zip group of its city and
    // 6040 is the one without a city; the record with neither has many groups to choose from.
    EXPECT_EQ(expected, (std::vector<std::uint64_t>{0, 1, 2, 0, 2, 5}));
    std::mt19937 random(7);
    // Each round shuffles the order the last one left, trying up to 20 of the 720 possible orders.
    for (int round = 0; round < 20; ++round) {
        std::shuffle(core.begin(), core.end(), random);
        EXPECT_EQ(joined_first_rows(core), expected);
    }
}

}  // namespace
