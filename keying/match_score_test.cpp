/*
 * Checks the scoring of record pairs from string similarity up to whole groups. Short literal
 * records are turned into match values, which go through field levels, summed weights and finally
 * group numbers, so a failure in an early test usually explains failures in later ones. Weights
 * are checked against a small model written as text, and the reading and writing of that text has
 * tests of its own. Estimation and independence of order are checked on generated lists from
 * seeded generators, where the true share of errors is known beforehand.
 */
#include "keying/match_score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "keying/match_estimate.h"
#include "keying/score_groups.h"
#include "keying/string_similarity.h"

using namespace matchkey;

namespace {

// Holds bare pointers and owns nothing, so the strings behind them must outlive the record. City
// and suffix come last with empty defaults, which lets a case stop after the zip.
struct Record {
    const char* first;
    const char* last;
    const char* line1;
    const char* zip;
    const char* city = "";
    const char* suffix = "";
};

// Builds the value the scoring functions take. Under the name rule the address parts are left out
// altogether, so cases for that rule can leave line1 and zip empty.
MatchValue Value_Of(MatchRule rule, const Record& r) {
    AddressMatch match;
    NameFields name;
    name.First = r.first;
    name.Last = r.last;
    name.Suffix = r.suffix;
    if (rule == MatchRule::Name) return Name_Match_Value(name, match.Name);
    return Address_Match_Value(rule, {r.line1, "", r.city, "", r.zip}, name, match);
}

// The expected numbers are rounded to three places, hence the tolerance. MARTHA and MARHTA share
// six letters with one transposition: (1 + 1 + 5/6) / 3 = 0.944, and the common prefix of three
// adds 3 * 0.1 * 0.056, giving 0.961.
TEST(JaroWinklerTest, KnownValues) {
    const struct {
        const char *a, *b;
        double similarity;
    } cases[] = {{"MARTHA", "MARHTA", 0.961}, {"DWAYNE", "DUANE", 0.84}, {"DIXON", "DICKSONX", 0.813},
                 {"SMITH", "SMITH", 1.0},     {"", "SMITH", 0.0},        {"ABC", "XYZ", 0.0}};
    for (const auto& c : cases) {
        EXPECT_NEAR(Jaro_Winkler(c.a, c.b), c.similarity, 0.001) << c.a << " " << c.b;
        // The similarity must not depend on which string comes first, or a pair's level would
        // change with the order of its records.
        EXPECT_NEAR(Jaro_Winkler(c.b, c.a), c.similarity, 0.001) << c.b << " " << c.a;
    }
}

TEST(ScoreLevelsTest, EachFieldAtItsLevel) {
    using F = ScoreField;
    using L = ScoreLevel;
    const Record base{"Robert", "Matthews", "15 Oxley St", "31530"};
    // Each case changes one field of the base record and looks at that field's level alone.
    // Matthas is two edits from Matthews (e to a, w dropped) and still Close; Mathis is three
    // edits away, but its Jaro-Winkler similarity of about 0.87 is over 0.8, so it is Similar.
    const struct {
        const char* what;
        Record other;
        F field;
        L level;
    } cases[] = {
        {"the same", base, F::Surname, L::Equal},
        {"a nickname", {"Bob", "Matthews", "15 Oxley St", "31530"}, F::Given, L::Close},
        {"an initial", {"R", "Matthews", "15 Oxley St", "31530"}, F::Given, L::Close},
        {"two known names", {"Richard", "Matthews", "15 Oxley St", "31530"}, F::Given, L::Different},
        {"one typing error", {"Robert", "Mathews", "15 Oxley St", "31530"}, F::Surname, L::Close},
        {"two typing errors", {"Robert", "Matthas", "15 Oxley St", "31530"}, F::Surname, L::Close},
        {"alike, but more than errors", {"Robert", "Mathis", "15 Oxley St", "31530"}, F::Surname, L::Similar},
        {"another surname", {"Robert", "Brown", "15 Oxley St", "31530"}, F::Surname, L::Different},
        {"no surname", {"Robert", "", "15 Oxley St", "31530"}, F::Surname, L::Missing},
        {"digits swapped in the house", {"Robert", "Matthews", "51 Oxley St", "31530"}, F::House, L::Close},
        {"another house", {"Robert", "Matthews", "87 Oxley St", "31530"}, F::House, L::Different},
        {"a street's typing error", {"Robert", "Matthews", "15 Oxely St", "31530"}, F::Street, L::Close},
        {"digits swapped in the zip", {"Robert", "Matthews", "15 Oxley St", "31350"}, F::Zip, L::Close},
        {"a zip one digit off", {"Robert", "Matthews", "15 Oxley St", "31630"}, F::Zip, L::Close},
        {"another zip", {"Robert", "Matthews", "15 Oxley St", "60601"}, F::Zip, L::Different},
        {"no zip", {"Robert", "Matthews", "15 Oxley St", ""}, F::Zip, L::Missing},
    };
    const MatchValue a = Value_Of(MatchRule::Person, base);
    for (const auto& c : cases) {
        const PairLevels levels =
            Score_Levels(MatchRule::Person, a.Fields, Value_Of(MatchRule::Person, c.other).Fields);
        // Names are compared instead of the enum values so that a failure prints the level as a
        // word.
        EXPECT_EQ(Score_Level_Name(levels[c.field]), Score_Level_Name(c.level)) << c.what;
    }
}

// A model of round chances, so that each weight is a whole number of bits.
MatchModel Round_Model() {
    // The ratios m / u are powers of two: surname equal is 0.5 / 0.0078125 = 64, so +6, and
    // surname different is 0.125 / 0.5, so -2. The Similar levels are not given and keep their
    // default chances, so a case that needs a whole-number weight must not reach one.
    const ModelRead read = Read_Model(
        "rule name\nthreshold 8\nreview-band 3\n"
        "given equal 0.8 0.1\ngiven close 0.1 0.025\ngiven different 0.1 0.8\n"
        "surname equal 0.5 0.0078125\nsurname close 0.25 0.015625\nsurname different 0.125 0.5\n"
        "middle equal 0.5 0.25\nmiddle different 0.5 1\n");
    EXPECT_TRUE(read.Model) << read.Error;
    return *read.Model;
}

// With the threshold at 8 and the band at 3, only the pair weighing 9 matches. A weight of 6 lies
// in the review band, from 5 up to 8, and Pair_Matches is still false for it. No case has a middle
// name, so that field is Missing and adds nothing.
TEST(PairWeightTest, SumOfTheFieldsLogOfMOverU) {
    const MatchModel model = Round_Model();
    const struct {
        Record a, b;
        double weight;
        bool matches;
    } cases[] = {
        // given +3, surname +6
        {{"John", "Smith", "", ""}, {"John", "Smith", "", ""}, 9, true},
        // given +2 (a nickname), surname +4 (a typing error)
        {{"Bill", "Robertson", "", ""}, {"William", "Robertsen", "", ""}, 6, false},
        // given -3, surname +6: two known names, which never match
        {{"Maria", "Lopez", "", ""}, {"Mario", "Lopez", "", ""}, 3, false},
        // given missing (0), surname +6
        {{"", "Smith", "", ""}, {"John", "Smith", "", ""}, 6, false},
    };
    for (const auto& c : cases) {
        const MatchValue a = Value_Of(MatchRule::Name, c.a), b = Value_Of(MatchRule::Name, c.b);
        EXPECT_DOUBLE_EQ(Score_Pair(model, a.Fields, b.Fields), c.weight) << c.a.first << " " << c.b.first;
        EXPECT_EQ(Pair_Matches(model, a.Fields, b.Fields), c.matches) << c.a.first << " " << c.b.first;
    }
    // A value's frequency in the list takes u's place for Equal: a surname a
    // quarter of the list holds weighs log2(0.5 / 0.25) = 1.
    EXPECT_DOUBLE_EQ(Level_Weight(model, ScoreField::Surname, ScoreLevel::Equal, 0.25), 1);
    EXPECT_DOUBLE_EQ(Level_Weight(model, ScoreField::Surname, ScoreLevel::Missing), 0);
}

// The chances are compared exactly, so the text must carry enough digits for each double to read
// back unchanged, including ones such as 0.1 that have no exact binary form. The levels
// Round_Model leaves at their defaults have to survive the trip too.
TEST(ModelTextTest, ReadsWhatItWrites) {
    const MatchModel model = Round_Model();
    const ModelRead again = Read_Model(Model_Text(model));
    ASSERT_TRUE(again.Model) << again.Error;
    EXPECT_EQ(again.Model->M, model.M);
    EXPECT_EQ(again.Model->U, model.U);
    EXPECT_EQ(again.Model->Threshold, 8);
    EXPECT_EQ(again.Model->ReviewBand, 3);
    EXPECT_EQ(again.Model->Rule, MatchRule::Name);
}

TEST(ModelTextTest, WhatItLeavesOutIsTheDefault) {
    // The text starts with a UTF-8 byte order mark and ends its lines with CR LF, as some editors
    // save files. Neither may hide the word "rule" or spoil the last number of a line.
    const ModelRead read = Read_Model("\xEF\xBB\xBFrule person\r\ngiven equal 0.5 0.25\r\n");
    ASSERT_TRUE(read.Model) << read.Error;
    EXPECT_EQ(read.Model->Threshold, DefaultThreshold);
    EXPECT_EQ(read.Model->ReviewBand, DefaultReviewBand);
    EXPECT_DOUBLE_EQ(Level_Weight(*read.Model, ScoreField::Given, ScoreLevel::Equal), 1);
    const MatchModel typical = Default_Model(MatchRule::Person);
    // The whole surname row is compared, since the text sets only a level of the given name.
    EXPECT_EQ(read.Model->M[static_cast<std::size_t>(ScoreField::Surname)],
              typical.M[static_cast<std::size_t>(ScoreField::Surname)]);
}

// Lines count from 1, and a text with no rule line at all gets a message without a line number.
TEST(ModelTextTest, ErrorsSayTheLine) {
    const struct {
        const char *text, *error;
    } cases[] = {
        {"", "no 'rule' line: not a match model"},
        {"rule street\n", "line 1: no scored rule 'street'"},
        {"given equal 0.5 0.5\n", "line 1: the rule comes before the levels"},
        {"rule person\ngiven equal 2 0.5\n", "line 2: m and u are chances from 0 to 1"},
        {"rule person\ngiven missing 0.5 0.5\n", "line 2: no scored level 'missing'"},
        {"rule person\nshoe equal 0.5 0.5\n", "line 2: no field 'shoe'"},
        {"rule person\nthreshold twelve\n", "line 2: 'twelve' is not a number"},
        {"rule person\nreview-band -1\n", "line 2: the review band is not negative"},
        {"rule person\nthe end\n", "line 2: expected"},
    };
    for (const auto& c : cases) {
        const ModelRead read = Read_Model(c.text);
        EXPECT_FALSE(read.Model) << c.text;
        // Only the start of the message is compared, so its tail may say more, as after
        // "expected".
        EXPECT_TRUE(read.Error.starts_with(c.error)) << c.text << ": " << read.Error;
    }
}

// A list of people, each at an address of their own, half of them twice;
// the second record's surname has one letter swapped with the chance given.
std::vector<MatchValue> People_List(std::size_t people, double surname_typos, std::mt19937& random) {
    static const char* const given_names[] = {"JOHN", "MARY", "ANNA", "PAUL", "LINDA", "GEORGE", "SUSAN", "FRANK"};
    static const char* const streets[] = {"OAK", "ELM", "PINE", "MAPLE", "CEDAR", "BIRCH", "ASPEN", "WILLOW"};
    std::vector<MatchValue> values;
    std::uniform_real_distribution<double> chance(0, 1);
    for (std::size_t p = 0; p < people; ++p) {
        std::string surname = "SUR";
        // Writes p in base 26, lowest digit first, padded with A to at least three letters: 0
        // gives SURAAA and 27 gives SURBBA. No two people get the same surname.
        for (std::size_t n = p; n > 0 || surname.size() < 6; n /= 26) surname += static_cast<char>('A' + n % 26);
        const std::string given = given_names[random() % 8];
        const std::string line1 = std::to_string(1 + random() % 9000) + " " + streets[random() % 8] + " ST";
        const std::string zip = std::to_string(10000 + random() % 50);
        values.push_back(Value_Of(MatchRule::Person, {given.c_str(), surname.c_str(), line1.c_str(), zip.c_str()}));
        // People with an odd number have one record, those with an even number two in a row, so
        // 4000 people make 6000 records.
        if (p % 2 == 1) continue;
        std::string copy = surname;
        // Swaps the first two letters after SUR. Where they are the same letter, about one time in
        // 26, the copy stays equal, so the real share of errors is slightly below the chance
        // given.
        if (chance(random) < surname_typos) std::swap(copy[3], copy[4]);
        values.push_back(Value_Of(MatchRule::Person, {given.c_str(), copy.c_str(), line1.c_str(), zip.c_str()}));
    }
    return values;
}

TEST(EstimateModelTest, RecoversTheChancesOfAGeneratedList) {
    std::mt19937 random(7);
    const std::vector<MatchValue> values = People_List(4000, 0.25, random);
    EstimateCounts counts;
    const MatchModel model = Estimate_Model(Default_Model(MatchRule::Person), values, DefaultMaxBlockRows, counts);
    // The checks below mean something only if the chances were really estimated and are not the
    // defaults passed in.
    ASSERT_TRUE(counts.Estimated);
    const auto s = static_cast<std::size_t>(ScoreField::Surname);
    const auto equal = static_cast<std::size_t>(ScoreLevel::Equal), close = static_cast<std::size_t>(ScoreLevel::Close);
    // Among the copies a quarter has the typing error.
    EXPECT_NEAR(model.M[s][close], 0.25, 0.06);
    EXPECT_NEAR(model.M[s][equal], 0.75, 0.06);
    // Surnames are the person's own: two records drawn at random rarely share one.
    EXPECT_LT(model.U[s][equal], 0.001);
    // One of eight given names: random pairs share one an eighth of the time.
    const auto g = static_cast<std::size_t>(ScoreField::Given);
    EXPECT_NEAR(model.U[g][equal], 0.125, 0.02);
    // A second run on the same list must give exactly the same chances, with no tolerance.
    EXPECT_EQ(Estimate_Model(Default_Model(MatchRule::Person), values, DefaultMaxBlockRows, counts).M, model.M);
}

// Returns the group number of each record in the order given, under the default options of
// Score_Groups.
std::vector<std::uint64_t> Scored_Groups_Of(MatchRule rule, const std::vector<Record>& records) {
    std::vector<MatchValue> values;
    for (const Record& r : records) values.push_back(Value_Of(rule, r));
    const ScoredGroups scored = Score_Groups(rule, values, {});
    std::vector<std::uint64_t> groups;
    for (const RowGroup& g : scored.Groups) groups.push_back(g.Group);
    return groups;
}

// Equal numbers mean one group. In the case of the middle initials, the record without one could
// go with either neighbour, but Q and R strongly disagree, so joining all three would put two such
// records together; the expected result keeps all three apart.
TEST(ScoreGroupsTest, JoinsWhatTheExactRuleMissesAndNeverChains) {
    const struct {
        const char* what;
        std::vector<Record> records;
        std::vector<std::uint64_t> groups;
    } cases[] = {
        {"typing errors in three fields at once",
         {{"Andrew", "Matthews", "15 Oxley St", "31530", "Campsie"},
          {"Andsew", "Matthas", "15 Oxley St", "31350", "Campsie"}},
         {0, 0}},
        {"middle initials that differ, through one without",
         {{"Lee Q", "Tran", "4 Elm St", "60601"},
          {"Lee", "Tran", "4 Elm St", "60601"},
          {"Lee R", "Tran", "4 Elm St", "60601"}},
         {0, 1, 2}},
        {"father and son",
         {{"Frank", "Hill", "4 Elm St", "60601", "", "Jr"}, {"Frank", "Hill", "4 Elm St", "60601", "", "Sr"}},
         {0, 1}},
        {"names that sound alike",
         {{"Maria", "Lopez", "4 Elm St", "60601"}, {"Mario", "Lopez", "4 Elm St", "60601"}},
         {0, 1}},
        {"two houses", {{"John", "Smith", "4 Elm St", "60601"}, {"John", "Smith", "87 Elm St", "60601"}}, {0, 1}},
        {"a nickname", {{"Bob", "Jones", "9 Oak Ave", "60601"}, {"Robert", "Jones", "9 Oak Avenue", ""}}, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Scored_Groups_Of(MatchRule::Person, c.records), c.groups) << c.what;
}

// A record that matches two records which strongly disagree joins neither,
// whichever comes first.
TEST(ScoreGroupsTest, WhatSaysTooLittleToChooseJoinsNeither) {
    // The first two differ in house, street and zip and can never be one, while the third has only
    // the name they share and so fits both equally well.
    const std::vector<Record> records = {{"John", "Smith", "12 Main St", "01970", "Salem"},
                                         {"John", "Smith", "99 Oak Ave", "78701", "Austin"},
                                         {"John", "Smith", "", ""}};
    // The record with only a name comes last, first and in the middle in turn, so the result
    // cannot hang on which neighbour it meets first.
    for (const auto& order : {std::vector<std::size_t>{0, 1, 2}, {2, 1, 0}, {1, 2, 0}}) {
        std::vector<Record> in_order;
        for (const std::size_t i : order) in_order.push_back(records[i]);
        const auto groups = Scored_Groups_Of(MatchRule::Person, in_order);
        EXPECT_EQ(groups, (std::vector<std::uint64_t>{0, 1, 2}));
    }
}

TEST(ScoreGroupsTest, TheSameGroupsInAnyOrder) {
    std::mt19937 random(3);
    std::vector<MatchValue> values = People_List(600, 0.5, random);
    const ScoredGroups first = Score_Groups(MatchRule::Person, values, {});
    std::vector<std::size_t> order(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<MatchValue> shuffled;
    // Position i of the shuffled list holds values[order[i]], which is how the comparison below
    // finds the same record in both results.
    for (const std::size_t i : order) shuffled.push_back(values[i]);
    const ScoredGroups second = Score_Groups(MatchRule::Person, shuffled, {});
    EXPECT_EQ(second.Model.M, first.Model.M);  // estimated on the same pairs in any order
    EXPECT_EQ(second.Model.U, first.Model.U);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Group numbers may change with the order, so what is compared is whether two records are
        // together. Looking only at the next 39 positions keeps this to 34,320 pairs of the
        // 404,550 that 900 records make.
        for (std::size_t j = i + 1; j < std::min(order.size(), i + 40); ++j) {
            const bool together = first.Groups[order[i]].Group == first.Groups[order[j]].Group;
            EXPECT_EQ(second.Groups[i].Group == second.Groups[j].Group, together) << i << " " << j;
        }
    }
}

}  // namespace
