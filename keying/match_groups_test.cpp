/*
 * Tests how records fall into groups, under the exact rule and under the match score. Written
 * addresses and names become MatchValues through Value_Of; Groups_Of or Scored_Groups_Of then
 * groups a short list of them, and the group numbers are compared with the expected ones. Tables
 * hold the address cases, each with a text that is printed when it fails. Beyond single pairs, the
 * tests check that groups do not chain, that rows with nothing to match on stay apart, and that
 * neither the order of the rows nor a split by Block_Hash changes the groups.
 */
#include "keying/match_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "keying/match_values.h"
#include "keying/score_groups.h"

using namespace matchkey;

namespace {

// The name goes whole into the first of the five name parts and the other four stay empty, so a
// test can write a name as it stands on a list. The AddressMatch is asked for by the call but not
// looked at here, so each call can use a fresh one and throw it away.
MatchValue Value_Of(const AddressFields& fields, MatchRule rule = MatchRule::Address, std::string_view name = "") {
    AddressMatch match;
    return Address_Match_Value(rule, fields, {name, {}, {}, {}, {}}, match);
}

// The result is sized before the call because Group_Rows writes through a span, which cannot grow:
// one RowGroup for each value, at the same index.
std::vector<RowGroup> Groups_Of(const std::vector<MatchValue>& values) {
    std::vector<RowGroup> groups(values.size());
    Group_Rows(values, groups);
    return groups;
}

// The same under the match score, numbered as Group_Rows numbers them.
std::vector<RowGroup> Scored_Groups_Of(const std::vector<MatchValue>& values) {
    // The rule is read from the first value and used for the whole list, so the list must not be
    // empty (front() of an empty vector is undefined) and its values must all be made under one
    // rule.
    const auto rule = static_cast<MatchRule>(values.front().Fields.Rule);
    std::vector<RowGroup> groups = Score_Groups(rule, values, {}).Groups;
    // Without this step the numbers could not be held against the same expected list as those of
    // Groups_Of, which count from 1 by first row.
    Number_Groups(groups);
    return groups;
}

// The two records are a list of their own, so no third record can join or part them: the answer is
// that of the pair alone.
bool Same(const AddressFields& a, const AddressFields& b) {
    const auto groups = Groups_Of({Value_Of(a), Value_Of(b)});
    return groups[0].Group == groups[1].Group;
}

struct PairCase {
    const char* what;
    AddressFields a, b;
    bool same;
};

// Two tests read this table, one under the exact rule and one under the score, so a row added here
// has to hold under both. Several of the pairs that differ are picked to look alike to a weaker
// comparison. 65659 is 65536 + 123, so a house number cut to 16 bits would turn it into 123.
// Apartments 12 and 21 have the same digits, so a sum of them is 3 for both. A range 12-14 with
// its hyphen dropped would read as 1214.
const PairCase Pairs[] = {
    // Written differently, one address.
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
     {"27 Washington St Oak Park IL 60302", "", "", "", ""},
     true},
    {"directions spelled out",
     {"100 N Main St", "", "", "", "60601"},
     {"100 North Main Street", "", "", "", "60601"},
     true},
    {"both zips missing, one city",
     {"5 Oak Ave", "", "Springfield", "", ""},
     {"5 Oak Avenue", "", "SPRINGFIELD", "", ""},
     true},
    {"the zip missing, the city there",
     {"5 Oak Ave", "", "Springfield", "", "62704"},
     {"5 Oak Ave", "", "Springfield", "", ""},
     true},
    {"a unit on one record only",
     {"125 S Wacker Drive 14th Floor", "", "", "", "60606"},
     {"125 S Wacker Drive", "", "", "", "60606"},
     true},
    {"zeros and a hyphen in a unit",
     {"123 Main St Apt 04-B", "", "", "", "60601"},
     {"123 Main St Unit 4B", "", "", "", "60601"},
     true},
    {"one box on a rural route",
     {"RR 3 Box 82", "", "", "", "62704"},
     {"Rural Route 3, Box 82", "", "", "", "62704"},
     true},
    {"a numbered street without its ordinal",
     {"112 East 51 Street", "", "", "", "10022"},
     {"112 E 51st St", "", "", "", "10022"},
     true},
    {"an ordinal in capitals", {"124 E 113 ST", "", "", "", "10029"}, {"124 E 113th St", "", "", "", "10029"}, true},
    {"a period for a blank", {"431 N.Troy", "", "Chicago", "IL", ""}, {"431 N Troy", "", "Chicago", "IL", ""}, true},
    {"a house range",
     {"8938-40 S Cottage Grove", "", "Chicago", "IL", ""},
     {"8938 S Cottage Grove", "", "Chicago", "IL", ""},
     true},
    {"a street named like a type",
     {"3630 S. Wells Rm. 105", "", "Chicago", "IL", ""},
     {"3630 S Wells Ave Room 105", "", "Chicago", "IL", ""},
     true},
    {"a note after the address",
     {"2450 Broadway between 90th and 91st Sts.", "", "New York", "NY", ""},
     {"2450 Broadway", "", "New York", "NY", ""},
     true},
    {"a cross street",
     {"2 Harrison St. near Hudson St.", "", "New York", "NY", ""},
     {"2 Harrison Street", "", "New York", "NY", ""},
     true},
    {"a PO box on one line",
     {"Post Office Box 12 Salem MA 01970", "", "", "", ""},
     {"PO Box 12", "", "Salem", "MA", "01970"},
     true},
    {"a PO box with a comma",
     {"P.O. Box 12, Salem MA 1970", "", "", "", ""},
     {"PO Box 12", "", "Salem", "MA", "01970"},
     true},
    {"New York City", {"5 Oak St", "", "New York City", "NY", ""}, {"5 Oak St", "", "New York", "NY", ""}, true},
    {"NYC", {"5 Oak St", "", "NYC", "NY", ""}, {"5 Oak St", "", "New York", "NY", ""}, true},
    {"Saint Louis", {"5 Oak St", "", "St. Louis", "MO", ""}, {"5 Oak St", "", "Saint Louis", "MO", ""}, true},
    {"West Hollywood", {"5 Oak St", "", "W. Hollywood", "CA", ""}, {"5 Oak St", "", "West Hollywood", "CA", ""}, true},
    {"a letter swapped in the street", {"10 Mian St", "", "", "", "60601"}, {"10 Main St", "", "", "", "60601"}, true},
    {"a letter left out of the street",
     {"10 Washingtn Ave", "", "", "", "60601"},
     {"10 Washington Ave", "", "", "", "60601"},
     true},
    {"the type missing in one", {"10 Main", "", "", "", "60601"}, {"10 Main St", "", "", "", "60601"}, true},
    {"line 2 with unit and city",
     {"123 Main St", "Apt 4B Springfield IL 62704", "", "", ""},
     {"123 Main St Apt 4B", "", "Springfield", "IL", "62704"},
     true},
    {"a state spelled out",
     {"12 Oak Ave Springfield Illinois 62704", "", "", "", ""},
     {"12 Oak Ave", "", "Springfield", "IL", "62704"},
     true},
    {"a name like a type, its type left out",
     {"4060 Cottage Grove", "", "Salem", "MA", "01901"},
     {"4060 Cottage Grove Av", "", "Salem", "MA", "1901"},
     true},
    {"a typing error late in a long name",
     {"5430 Peachtrke Dr", "", "", "", "10026"},
     {"5430 Peachtree Dr.", "", "", "", "10026"},
     true},
    {"letters with and without accents",
     {"5852 Peñasco Pl", "", "Española", "NM", ""},
     {"5852 Penasco Pl", "", "Espanola", "NM", ""},
     true},
    {"ZIP+4 that lost its zero", {"5 Oak St", "", "", "", "1970-1234"}, {"5 Oak St", "", "", "", "01970"}, true},

    // Different addresses.
    {"a different house", {"123 Main St", "", "", "", "60601"}, {"125 Main St", "", "", "", "60601"}, false},
    {"a different unit",
     {"123 Main St Apt 4B", "", "", "", "60601"},
     {"123 Main St Apt 5B", "", "", "", "60601"},
     false},
    {"units whose sums agree",
     {"123 Main St Apt 12", "", "", "", "60601"},
     {"123 Main St Apt 21", "", "", "", "60601"},
     false},
    {"units with one hash",
     {"10 Oak St Apt 57925", "", "", "", "60601"},
     {"10 Oak St Apt 61858", "", "", "", "60601"},
     false},
    {"a different zip", {"123 Main St", "", "", "", "60601"}, {"123 Main St", "", "", "", "60302"}, false},
    {"the fifth zip digit", {"100 N State St", "", "", "", "60602"}, {"100 N State St", "", "", "", "60603"}, false},
    {"both zips missing, other cities",
     {"5 Oak Ave", "", "Springfield", "", ""},
     {"5 Oak Ave", "", "Chicago", "", ""},
     false},
    {"the zip missing, another city",
     {"5 Oak Ave", "", "Springfield", "", "62704"},
     {"5 Oak Ave", "", "Chicago", "", ""},
     false},
    {"one city in two states",
     {"5 Oak Ave", "", "Springfield", "IL", ""},
     {"5 Oak Ave", "", "Springfield", "MA", ""},
     false},
    {"other boxes on one rural route",
     {"RR 3 Box 904", "", "", "", "62704"},
     {"RR 3 Box 82", "", "", "", "62704"},
     false},
    {"another street", {"5 Oak Ave", "", "", "", "62704"}, {"5 Elm Ave", "", "", "", "62704"}, false},
    {"another type", {"10 Main St", "", "", "", "60601"}, {"10 Main Ave", "", "", "", "60601"}, false},
    {"a street that sounds alike", {"10 Main St", "", "", "", "60601"}, {"10 Moon St", "", "", "", "60601"}, false},
    {"two letters apart", {"10 Pine St", "", "", "", "60601"}, {"10 Penn St", "", "", "", "60601"}, false},
    {"a square, not a street",
     {"10 Washington St", "", "", "", "60601"},
     {"10 Washington Sq", "", "", "", "60601"},
     false},
    {"another direction", {"100 N State St", "", "", "", "60602"}, {"100 S State St", "", "", "", "60602"}, false},
    {"two highways", {"100 Highway 9", "", "", "", "60601"}, {"100 Highway 66", "", "", "", "60601"}, false},
    {"a highway and a route", {"100 Highway 9", "", "", "", "60601"}, {"100 Route 7", "", "", "", "60601"}, false},
    {"a street of street words", {"100 Park Ave", "", "", "", "60601"}, {"100 Court St", "", "", "", "60601"}, false},
    {"a box and a street", {"PO Box 100", "", "", "", "60601"}, {"100 Park St", "", "", "", "60601"}, false},
    {"a state route is no unit",
     {"1 State Route 17", "", "", "", "60601"},
     {"1 State Route 18", "", "", "", "60601"},
     false},
    {"house numbers beyond 16 bits",
     {"123 Main St", "", "", "", "60601"},
     {"65659 Main St", "", "", "", "60601"},
     false},
    {"two house letters", {"12A Main St", "", "", "", "60601"}, {"12B Main St", "", "", "", "60601"}, false},
    {"a house letter and none", {"12A Main St", "", "", "", "60601"}, {"12 Main St", "", "", "", "60601"}, false},
    {"a half house", {"12 1/2 Main St", "", "", "", "60601"}, {"12 Main St", "", "", "", "60601"}, false},
    {"upper and lower flats",
     {"12 Main St Upper", "", "", "", "60601"},
     {"12 Main St Lower", "", "", "", "60601"},
     false},
    {"rear and front", {"12 Main St Rear", "", "", "", "60601"}, {"12 Main St Front", "", "", "", "60601"}, false},
    {"a range is not a number", {"12-14 Main St", "", "", "", "60601"}, {"1214 Main St", "", "", "", "60601"}, false},
    {"floors in words and figures",
     {"12 Main St Third Floor", "", "", "", "60601"},
     {"12 Main St 4th Floor", "", "", "", "60601"},
     false},
    {"one town's look-alike streets",
     {"10 Maple St", "", "", "", "60601"},
     {"10 Mable St", "", "", "", "60601"},
     false},
};

// EXPECT rather than ASSERT lets the loop go on after a failure, so one run lists every pair that
// is decided wrongly.
TEST(AddressRule, PairsThatMatchAndPairsThatDoNot) {
    for (const PairCase& c : Pairs) EXPECT_EQ(Same(c.a, c.b), c.same) << c.what;
}

// The score decides the same pairs alike: where it joins more, it is where
// the exact rule cannot tell; none of these is such a pair.
TEST(AddressRule, TheScoreDecidesThePairsAlike) {
    // The groups are compared with each other and not with fixed numbers, so this loop needs no
    // renumbering by Number_Groups, unlike the tests that compare with a list of expected numbers.
    for (const PairCase& c : Pairs) {
        const std::vector<MatchValue> values = {Value_Of(c.a), Value_Of(c.b)};
        const ScoredGroups scored = Score_Groups(MatchRule::Address, values, {});
        EXPECT_EQ(scored.Groups[0].Group == scored.Groups[1].Group, c.same) << c.what;
    }
}

// What says less never joins what differs: a record without a zip, a unit
// or a direction joins the one group it agrees with, and none where there
// are two.
TEST(AddressRule, NothingChains) {
    // A list of records with the group expected for each. The two vectors run side by side, so
    // "groups" needs an entry for each record: the loop below indexes it by the record's position
    // without a check.
    struct ChainCase {
        const char* what;
        std::vector<AddressFields> records;
        std::vector<int> groups;  // the group of each record, from 1 by first record
    };
    // In the first case the record without a zip agrees with 60601 and with 60302. Those two
    // differ, so it joins neither and the numbers are 1, 2, 3. In the second case the zips differ
    // again, but the record without one names Chicago, which fits the first record alone, so the
    // numbers are 1, 2, 1. The last case lacks parts in two steps: one record has no zip, another
    // neither zip nor unit, and both fit the one full record, so all three are group 1.
    const ChainCase cases[] = {
        {"a record without a zip between two zips",
         {{"9 Elm St", "", "", "", "60601"}, {"9 Elm St", "", "", "", ""}, {"9 Elm St", "", "", "", "60302"}},
         {1, 2, 3}},
        {"a record without a zip joins its city's",
         {{"9 Elm St", "", "Chicago", "", "60601"},
          {"9 Elm St", "", "Oak Park", "", "60302"},
          {"9 Elm St", "", "Chicago", "", ""}},
         {1, 2, 1}},
        {"a zip without a city never takes in two cities",
         {{"5 Oak St", "", "", "", "01970"},
          {"5 Oak St", "", "Chicago", "IL", ""},
          {"5 Oak St", "", "Boston", "MA", ""}},
         {1, 2, 3}},
        {"a record without a unit between two units",
         {{"9 Oak Ave Ste 200", "", "", "", "60601"},
          {"9 Oak Ave", "", "", "", "60601"},
          {"9 Oak Ave Ste 300", "", "", "", "60601"}},
         {1, 2, 3}},
        {"a record without a unit joins the one unit",
         {{"9 Oak Ave Ste 200", "", "", "", "60601"},
          {"9 Oak Ave", "", "", "", "60601"},
          {"9 Oak Avenue Suite 200", "", "", "", "60601"}},
         {1, 1, 1}},
        {"a record without a direction between two",
         {{"100 N State St", "", "", "", "60602"},
          {"100 State St", "", "", "", "60602"},
          {"100 S State St", "", "", "", "60602"}},
         {1, 2, 3}},
        {"one zip, a city in one and a state in the other",
         {{"12 Main St", "", "Salem", "", "01970"}, {"12 Main St", "", "", "MA", "01970"}},
         {1, 1}},
        {"no zip and no unit under one full record",
         {{"9 Oak Ave", "", "Chicago", "IL", ""},
          {"9 Oak Ave Ste 200", "", "Chicago", "IL", "60601"},
          {"9 Oak Ave Ste 200", "", "Chicago", "IL", ""}},
         {1, 1, 1}},
    };
    for (const ChainCase& c : cases) {
        std::vector<MatchValue> values;
        for (const AddressFields& r : c.records) values.push_back(Value_Of(r));
        // Both ways of grouping get the same values and must give the same expected numbers, so a
        // case may not rest on something that only one of them would join.
        const auto groups = Groups_Of(values);
        const auto scored = Scored_Groups_Of(values);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            // The expected numbers are plain ints to keep the table short; the cast avoids a
            // comparison of signed with unsigned. Records are counted from 1 in the message, as
            // the groups are.
            EXPECT_EQ(groups[i].Group, static_cast<std::uint64_t>(c.groups[i])) << c.what << ", record " << i + 1;
            EXPECT_EQ(scored[i].Group, static_cast<std::uint64_t>(c.groups[i]))
                << c.what << ", scored, record " << i + 1;
        }
    }
}

// Typing errors that chain (JEFFERSON is one letter from JEFFERSOO and from
// JEFFERSNON, which are two apart) are parted the same in any order.
TEST(AddressRule, ChainedTypingErrorsPartedAlikeInAnyOrder) {
    // Record 0 is one typing error from each of the others, so it could go with either, while
    // records 1 and 2 are too far apart to be one. The test does not say which grouping is right,
    // only that it is the same one each time.
    const std::vector<AddressFields> records = {{"3287 Jefferson Blvd", "", "Austin", "TX", "78721"},
                                                {"3287 Jeffersoo Blvd", "", "Austin", "TX", "78721"},
                                                {"3287 Jeffersnon Blvd", "", "Austin", "TX", "78721"}};
    // next_permutation runs from the sorted order to the last and then returns false, so the start
    // has to be 0, 1, 2 for all six orders to be tried.
    std::vector<std::size_t> order = {0, 1, 2};
    std::vector<bool> first_together;
    do {
        std::vector<MatchValue> values;
        for (const std::size_t i : order) values.push_back(Value_Of(records[i]));
        const auto groups = Groups_Of(values);
        std::vector<std::uint64_t> group_of(3);
        // Puts the group numbers back under the records' own indexes. With the order 2, 0, 1 the
        // result at position 0 belongs to record 2, so it is stored in group_of[2].
        for (std::size_t k = 0; k < 3; ++k) group_of[order[k]] = groups[k].Group;
        // The numbers themselves change with the order, since whichever record comes first gets
        // group 1. What can be compared between orders is which pairs share a group, and three
        // records have three pairs.
        const std::vector<bool> together = {group_of[0] == group_of[1], group_of[0] == group_of[2],
                                            group_of[1] == group_of[2]};
        // The first order sets the pattern that the later ones are held against. The vector is
        // empty only before that, as each pattern has three entries.
        if (first_together.empty()) first_together = together;
        EXPECT_EQ(together, first_together);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Both records have the same address throughout, so the names alone decide, and the same pair of
// names can come out differently by rule.
TEST(AddressRule, PersonAndHouseholdAddTheName) {
    const AddressFields home{"12 Oak Ln", "", "", "", "30301"};
    // Groups one pair of names both ways, checks that the exact rule and the score agree, and
    // returns the exact rule's answer. Each expectation below therefore covers both ways of
    // grouping.
    const auto same = [&](std::string_view a, std::string_view b, MatchRule rule) {
        const std::vector<MatchValue> values = {Value_Of(home, rule, a), Value_Of(home, rule, b)};
        const auto g = Groups_Of(values), scored = Scored_Groups_Of(values);
        EXPECT_EQ(g[0].Group == g[1].Group, scored[0].Group == scored[1].Group) << a << " / " << b;
        return g[0].Group == g[1].Group;
    };
    EXPECT_TRUE(same("Mr. John Smith", "John Smith", MatchRule::Person));
    EXPECT_FALSE(same("John Smith", "Mary Smith", MatchRule::Person));
    // John and Mary Smith are two people but one household: that rule goes by the surname and
    // leaves the given name out. The next line turns it round, with one given name and two
    // surnames.
    EXPECT_TRUE(same("John Smith", "Mary Smith", MatchRule::Household));
    EXPECT_FALSE(same("John Smith", "John Jones", MatchRule::Household));
    // A surname written first with a comma is read as the same name as one written last.
    EXPECT_TRUE(same("Smith, John", "John Smith", MatchRule::Person));
    // The names are alike but for the generation, which is enough to make two people, such as a
    // father and son at one address.
    EXPECT_FALSE(same("Frank Hill Jr.", "Frank Hill Sr.", MatchRule::Person));
}

// Records with nothing to match on are never one, however alike: purge
// would drop all but one of a list's records without an address.
TEST(GroupRows, NothingToMatchOnIsAGroupOfItsOwn) {
    // One record has no address at all. The other has a city, state and zip but no street, which
    // must not be enough to match on, or everyone in one zip without a street would become one
    // group.
    const AddressFields none{"", "", "", "", ""}, no_street{"", "", "Salem", "MA", "01970"};
    for (const MatchRule rule : {MatchRule::Address, MatchRule::Person, MatchRule::Household}) {
        const auto groups = Groups_Of({Value_Of(none, rule, "Ann Lee"), Value_Of(none, rule, "Ann Lee"),
                                       Value_Of(no_street, rule, "Ann Lee"), Value_Of(no_street, rule, "Ann Lee")});
        // Four rows, four groups: row i is expected in group i + 1 although rows 0 and 1 are
        // written alike, and so are rows 2 and 3. The name is the same in all of them and must not
        // join them either, under the rules that use it.
        for (std::size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].Group, i + 1) << Match_Rule_Name(rule);
    }
    NameParts parts;
    const auto named = [&](std::string_view name) { return Name_Match_Value({name, {}, {}, {}, {}}, parts); };
    auto groups = Groups_Of({named(""), named(""), named("Ann Lee"), named("Ann Lee")});
    // The two empty names stay apart as groups 1 and 2, while the two rows of Ann Lee share group
    // 3. So the rows kept apart are those without a name, and equal names still join.
    const std::vector<std::uint64_t> by_name = {1, 2, 3, 3};
    for (std::size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].Group, by_name[i]) << "name, row " << i + 1;
    // the street rule's values are its key alone
    const std::uint8_t key[AddressKeyBytes] = {};
    groups = Groups_Of(
        {Key_Match_Value(MatchRule::Street, key, sizeof key), Key_Match_Value(MatchRule::Street, key, sizeof key)});
    // The second row carries the same key as the first and joins its group, number 1.
    EXPECT_EQ(groups[1].Group, 1u);
}

// Close names chain one into the next (JON, JOHN, JOAN); a group never
// holds two that differ.
TEST(PersonRule, CloseNamesDoNotChain) {
    // With one address for all three, the given names alone decide.
    const AddressFields home{"6505 N 1st Ln", "", "", "", "46881"};
    const auto groups =
        Groups_Of({Value_Of(home, MatchRule::Person, "Jon Brown"), Value_Of(home, MatchRule::Person, "John Brown"),
                   Value_Of(home, MatchRule::Person, "Joan Brown")});
    // Joan must be apart from both others. Whether Jon and John share a group is not checked here,
    // so a change that parts them would not fail this test.
    EXPECT_NE(groups[0].Group, groups[2].Group);
    EXPECT_NE(groups[1].Group, groups[2].Group);
    // The same three under the score, which may join more than the exact rule but must keep Joan
    // apart as well.
    const auto scored = Scored_Groups_Of({Value_Of(home, MatchRule::Person, "Jon Brown"),
                                          Value_Of(home, MatchRule::Person, "John Brown"),
                                          Value_Of(home, MatchRule::Person, "Joan Brown")});
    EXPECT_NE(scored[0].Group, scored[2].Group);
    EXPECT_NE(scored[1].Group, scored[2].Group);
}

TEST(MatchText, EqualForAnExactMatch) {
    const auto text = [](const AddressFields& f) { return Match_Text(MatchRule::Address, Value_Of(f)); };
    // With a zip the text leaves out the city and state and cuts the zip to five digits. The parts
    // are set off by bars, and a part the record lacks leaves its place empty, so the parts after
    // it do not shift.
    EXPECT_EQ(text({"123 MAIN ST.", "# 4B", "Springfield", "IL", "62704-1234"}), "62704|||123||MAIN|ST||4B");
    // One record names its city and the other does not, yet the texts are equal, because the zip
    // stands for the place.
    EXPECT_EQ(text({"123 Main Street", "Apt 4B", "", "", "62704"}),
              text({"123 MAIN ST.", "# 4B", "", "", "62704-1234"}));
    // Without a zip a hyphen takes its place and the city and state follow, so this text cannot
    // equal one that starts with a zip.
    EXPECT_EQ(text({"5 Oak Ave", "", "Springfield", "IL", ""}), "-|SPRINGFIELD IL||5||OAK|AVE||");
}

TEST(GroupRows, NumbersGroupsByFirstRow) {
    const MatchValue a = Value_Of({"1 Elm St", "", "", "", "60601"}), b = Value_Of({"2 Elm St", "", "", "", "60601"});
    // The value b is the higher house number but comes first, so its group is number 1: numbers
    // follow the rows, not the values. The size is repeated in each row of a group, 2 for the rows
    // of b and 3 for those of a.
    const auto groups = Groups_Of({b, a, b, a, a});
    const std::vector<std::uint64_t> numbers = {1, 2, 1, 2, 2}, sizes = {2, 3, 2, 3, 3};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].Group, numbers[i]);
        EXPECT_EQ(groups[i].Size, sizes[i]);
    }
}

// Rows split into parts by their block's hash, each part grouped on its own
// in any order with their own numbers, give the groups of the whole list;
// so does any order of the rows.
TEST(FindGroups, PartsByBlockGiveTheWholeListsGroups) {
    // A fixed seed makes the generated rows the same on each run, so a failure can be repeated.
    std::mt19937_64 random(11);
    const char* const zips[] = {"60601", "60302", ""};
    const char* const cities[] = {"Chicago", "Oak Park", ""};
    const char* const units[] = {"", "Apt 1", "Apt 2"};
    // 40 houses, 3 units, 3 cities and 3 zips make 40 * 27 = 1080 different records, so 3000 rows
    // hold many repeats. The empty entries in the lists give records that lack a zip, a city or a
    // unit, the ones whose group depends on the other rows of the block.
    std::vector<MatchValue> values(3000);
    for (MatchValue& v : values) {
        const std::string line = std::to_string(random() % 40) + " Elm St " + units[random() % 3];
        v = Value_Of({line, "", cities[random() % 3], "", zips[random() % 3]});
    }
    std::vector<RowGroup> whole(values.size());
    std::vector<std::uint64_t> ids(values.size());
    // Here the ids are the row numbers, so a Group in "whole" is the row number of the group's
    // first row. The checks below count on that.
    std::iota(ids.begin(), ids.end(), 0);
    Find_Groups(values, ids, whole);
    for (std::uint64_t part = 0; part < 3; ++part) {
        std::vector<MatchValue> part_values;
        std::vector<std::uint64_t> part_ids;
        // The count goes down inside the condition, so the body sees the last row first and row 0
        // last, without the unsigned index passing below zero in the body.
        for (std::size_t row = values.size(); row-- > 0;) {  // backwards
            // The part is chosen by the block's hash and not by the row, which keeps a block's
            // rows together. Split by row, a record could lose the rows that decide its group.
            if (Block_Hash(values[row]) % 3 != part) continue;
            part_values.push_back(values[row]);
            // Row 5 gets the id 57. The ids rise with the rows, so the smallest id of a group
            // still belongs to its first row, but an answer given as a position in the part would
            // not pass for an id.
            part_ids.push_back(row * 10 + 7);  // numbers that keep the order, not the rows themselves
        }
        std::vector<RowGroup> found(part_values.size());
        Find_Groups(part_values, part_ids, found);
        for (std::size_t i = 0; i < found.size(); ++i) {
            // Undoes the numbering: (57 - 7) / 10 is row 5 again.
            const std::size_t row = (part_ids[i] - 7) / 10;
            // Where the whole list names row 5 as the group's first, the part must name 57.
            EXPECT_EQ(found[i].Group, whole[row].Group * 10 + 7) << "row " << row;
            // Equal sizes show that no row of the group was left in another part.
            EXPECT_EQ(found[i].Size, whole[row].Size) << "row " << row;
        }
    }
    // The groups are the same sets in any order of the rows.
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), random);
    std::vector<MatchValue> shuffled;
    std::vector<std::uint64_t> shuffled_ids;
    for (std::size_t row : order) {
        shuffled.push_back(values[row]);
        // Each value keeps its own row number as its id, wherever the shuffle puts it.
        shuffled_ids.push_back(row);
    }
    std::vector<RowGroup> found(values.size());
    Find_Groups(shuffled, shuffled_ids, found);
    // Position i holds the value of row order[i], so that is the row to compare with. The numbers
    // can be compared directly because a group is named by its smallest id, which the order of the
    // rows does not touch.
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].Group, whole[order[i]].Group);
}

}  // namespace
