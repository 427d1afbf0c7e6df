/*
 * Scores how likely two records are one. Score_Levels compares the fields a rule uses and gives
 * each a level, from equal to different; Pair_Weight adds up the weights a MatchModel gives those
 * levels. Pair_Matches joins the two: Strongly_Disagree can refuse a pair whatever its weight, and
 * otherwise the weight has to reach the model's threshold. A model comes from Default_Model or
 * from text through Read_Model, which starts from the defaults of the rule named, and Model_Text
 * writes one in the same form. Scored_Fields decides which fields count in all of this.
 */
#include "keying/match_score.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "keying/match_compare.h"
#include "keying/name_compare.h"
#include "keying/string_similarity.h"

namespace matchkey {

namespace {

// Indexed by the number of a ScoreField, so the order must be that of the enum. The names are also
// the words of the model text: when one is changed, Read_Model refuses models written with the old
// one.
constexpr std::array<std::string_view, ScoreFieldCount> FieldNames = {
    "given", "surname", "middle", "generation", "house", "street", "type", "direction", "unit", "zip", "city", "state"};
// Indexed by the number of a ScoreLevel, in the enum's order. "missing" has a name here but is not
// part of the model text, since it carries no weight.
constexpr std::array<std::string_view, ScoreLevelCount> LevelNames = {"equal", "close", "similar", "missing",
                                                                      "different"};

using F = ScoreField;
// The fields of each rule, in the order Model_Text writes them. Scored_Fields hands out spans of
// these arrays, so they have to live as long as the program.
constexpr std::array AddressScored = {F::House, F::Street, F::Type, F::Direction, F::Unit, F::Zip, F::City, F::State};
constexpr std::array NameScored = {F::Given, F::Surname, F::Middle, F::Generation};
constexpr std::array PersonScored = {F::Given, F::Surname,   F::Middle, F::Generation, F::House, F::Street,
                                     F::Type,  F::Direction, F::Unit,   F::Zip,        F::City,  F::State};
// No given name, middle name or generation: the people of one household differ in these.
constexpr std::array HouseholdScored = {F::Surname, F::House, F::Street, F::Type, F::Direction,
                                        F::Unit,    F::Zip,   F::City,   F::State};

// The exact comparison has no level for Similar, so none comes from here; Graded is what adds it.
ScoreLevel From(Level level) {
    switch (level) {
        case Level::Equal: return ScoreLevel::Equal;
        case Level::Close: return ScoreLevel::Close;
        case Level::Missing: return ScoreLevel::Missing;
        case Level::Different: break;
    }
    return ScoreLevel::Different;
}

// Where the exact comparison finds two names different, how alike they are.
ScoreLevel Graded(Level level, std::string_view a, std::string_view b) {
    // Only a finding of Different is looked at again. What the exact comparison calls equal, close
    // or missing is kept, so grading can raise a level but not lower it.
    if (level != Level::Different) return From(level);
    const double similarity = Jaro_Winkler(a, b);
    // Both limits belong to the better level: 0.92 is Close, 0.85 is Similar, 0.79 stays
    // Different.
    if (similarity >= 0.92) return ScoreLevel::Close;
    if (similarity >= 0.8) return ScoreLevel::Similar;
    return ScoreLevel::Different;
}

// Absence is tested first, because two absent values are often equal as well: two middle names of
// 0 compare equal, yet they say nothing and must give Missing.
ScoreLevel Optional_Level(bool a_has, bool b_has, bool equal) {
    if (!a_has || !b_has) return ScoreLevel::Missing;
    return equal ? ScoreLevel::Equal : ScoreLevel::Different;
}

// Two numbers one typing error apart in their digits: one changed, two
// swapped, one left out or added (123 and 132, 123 and 13).
bool One_Digit_Error(std::uint32_t a, std::uint32_t b) {
    // A 32-bit number has at most 10 digits, so 16 characters are enough and to_chars cannot run
    // out of room. It writes no terminating zero, so the lengths come from the returned pointers.
    char x[16], y[16];
    const std::size_t nx = static_cast<std::size_t>(std::to_chars(x, x + sizeof x, a).ptr - x);
    const std::size_t ny = static_cast<std::size_t>(std::to_chars(y, y + sizeof y, b).ptr - y);
    const std::string_view s(x, nx), t(y, ny);
    // With equal lengths, i is the first place where the digits differ. Either the rest after it
    // agrees (one digit changed), or the digits at i and i + 1 are crossed and the rest after them
    // agrees. 123 and 132 differ first at i = 1, where 2 and 3 are crossed and nothing follows.
    if (s.size() == t.size()) {
        std::size_t i = 0;
        while (i < s.size() && s[i] == t[i]) ++i;
        if (i == s.size()) return true;
        if (s.substr(i + 1) == t.substr(i + 1)) return true;
        // The test of i + 1 comes first: it keeps the indexes inside the digits and i + 2 within
        // what substr accepts, which throws for a start beyond the end.
        return i + 1 < s.size() && s[i] == t[i + 1] && s[i + 1] == t[i] && s.substr(i + 2) == t.substr(i + 2);
    }
    const std::string_view shorter = s.size() < t.size() ? s : t, longer = s.size() < t.size() ? t : s;
    if (longer.size() != shorter.size() + 1) return false;
    std::size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i]) ++i;
    // Skips one digit of the longer number where the two part. For 13 and 123 that is i = 1: "3"
    // is left of the shorter, and "3" of the longer after its 2.
    return shorter.substr(i) == longer.substr(i + 1);
}

// 0 stands for no number. Zips come in with 100000 added, which makes five-digit zips six digits
// long and keeps their leading zeros. 01234 and 12345 are compared as 101234 and 112345 and are
// Different; as 1234 and 12345 they would look like one digit left out.
ScoreLevel Number_Level(std::uint32_t a, std::uint32_t b) {
    if (a == 0 || b == 0) return ScoreLevel::Missing;
    if (a == b) return ScoreLevel::Equal;
    return One_Digit_Error(a, b) ? ScoreLevel::Close : ScoreLevel::Different;
}

// Sets the surname and, with with_given, also the given name, middle name and generation. Without
// it those three are not touched and keep what the caller put there, so the caller has to fill the
// levels first.
void Name_Levels(const MatchFields& a, const MatchFields& b, bool with_given, PairLevels& levels) {
    // Asked before the names are compared in place, where a pair such as JOHN SMITH and SMITH JOHN
    // would come out as two names that differ. Close rather than Equal leaves such a pair a little
    // less sure.
    if (with_given && Swapped_Names(a, b)) {  // given name and surname in each other's place
        levels[F::Given] = levels[F::Surname] = ScoreLevel::Close;
    } else {
        levels[F::Surname] = a.Surname.Empty() || b.Surname.Empty()
                                 ? ScoreLevel::Missing
                                 : Graded(Compare_Surname(a, b), a.Surname.View(), b.Surname.View());
        if (with_given) {
            // Compared even when a name is empty; the emptiness test below then puts Missing in
            // place of the result.
            const Level given = Compare_Given(a, b);
            // Two known names are two people, however alike they look (MARIA, MARIO).
            const bool both_known = a.GivenGroup != 0 && b.GivenGroup != 0;
            levels[F::Given] = a.Given.Empty() || b.Given.Empty() ? ScoreLevel::Missing
                               : both_known                       ? From(given)
                                                                  : Graded(given, a.Given.View(), b.Given.View());
        }
    }
    if (!with_given) return;
    levels[F::Middle] = Optional_Level(a.Middle != 0, b.Middle != 0, a.Middle == b.Middle);
    levels[F::Generation] = Optional_Level(a.Generation != 0, b.Generation != 0, a.Generation == b.Generation);
}

// graded: a street's name alike but more than one typing error apart is
// close or similar; else, where the address is what is matched, such names
// are two streets (GRAND, GRANT), as the exact rule has them.
void Address_Levels(const MatchFields& a, const MatchFields& b, bool graded, PairLevels& levels) {
    // Supplies the street, type, direction and unit. The house, zip, city and state are compared
    // below, with levels of their own.
    const Comparison c = Compare_Address(a, b);
    const bool a_house = a.House != 0 || a.HouseLetter != 0, b_house = b.House != 0 || b.HouseLetter != 0;
    // The digits are compared only when letter and fraction agree. 12A and 12B both have a house
    // but fall to the other branch and are Different, not one digit apart.
    if (a_house && b_house && a.HouseLetter == b.HouseLetter && a.HouseFraction == b.HouseFraction) {
        levels[F::House] = Number_Level(a.House, b.House);
    } else {
        // Reached with two houses whose letter or fraction differs, or with a house lacking. The
        // false makes the first Different; the second is Missing.
        levels[F::House] = Optional_Level(a_house, b_house, false);
    }
    // The kinds are settled before the names, so a box and a street with like names are Different
    // and no similarity is worked out for them.
    if (a.Kind == StreetKind::None || b.Kind == StreetKind::None) {
        levels[F::Street] = ScoreLevel::Missing;
    } else if (a.Kind != b.Kind) {
        levels[F::Street] = ScoreLevel::Different;
    } else {
        // Numbered streets and routes whose numbers differ are two streets, however alike.
        const auto digit = [](std::string_view t) { return t.find_first_of("0123456789") != std::string_view::npos; };
        levels[F::Street] = !graded || digit(a.Street.View()) || digit(b.Street.View())
                                ? From(c.Street)
                                : Graded(c.Street, a.Street.View(), b.Street.View());
    }
    levels[F::Type] = From(c.Type);
    levels[F::Direction] = From(c.Direction);
    levels[F::Unit] = From(c.Unit);
    // These tests have to follow the assignments above, which they overrule. Two records without a
    // unit agree on nothing: taken as Equal they would gain log2(0.92 / 0.05), about 4.2, in the
    // default model. The type and the direction are treated the same way.
    if (a.Unit.Empty() && b.Unit.Empty()) levels[F::Unit] = ScoreLevel::Missing;
    if (a.Type == 0 && b.Type == 0) levels[F::Type] = ScoreLevel::Missing;
    if (a.PreDirection == 0 && a.PostDirection == 0 && b.PreDirection == 0 && b.PostDirection == 0) {
        levels[F::Direction] = ScoreLevel::Missing;
    }
    // A zip is kept plus one, 0 being none.
    levels[F::Zip] =
        a.Zip == 0 || b.Zip == 0 ? ScoreLevel::Missing : Number_Level(a.Zip - 1 + 100000, b.Zip - 1 + 100000);
    // A city has no Similar level: below 0.9 it is Different. The limit is its own, a little lower
    // than the 0.92 for names.
    levels[F::City] = a.City.Empty() || b.City.Empty()                    ? ScoreLevel::Missing
                      : a.City == b.City                                  ? ScoreLevel::Equal
                      : Jaro_Winkler(a.City.View(), b.City.View()) >= 0.9 ? ScoreLevel::Close
                                                                          : ScoreLevel::Different;
    levels[F::State] = Optional_Level(a.State != 0, b.State != 0, a.State == b.State);
}

// Typical chances on mailing lists, by level: equal, close, similar, (missing), different.
struct Chances {
    // M holds the chances among pairs that are one record, U those among pairs that are two. Both
    // are indexed by level, so the fourth place, Missing, is 0 and is not used.
    F Field;
    std::array<double, ScoreLevelCount> M, U;
};
// Each row of chances adds up to 1, which a changed row should keep. The less often two different
// records share a value, the more agreement is worth: an equal surname weighs log2(0.88 / 0.002),
// about 8.8, an equal state log2(0.97 / 0.3), about 1.7. The rows may stand in any order, as
// Default_Model files them by Field, but each field needs its row.
constexpr std::array<Chances, ScoreFieldCount> Typical = {{
    {F::Given, {0.86, 0.07, 0.03, 0, 0.04}, {0.01, 0.004, 0.02, 0, 0.966}},
    {F::Surname, {0.88, 0.07, 0.03, 0, 0.02}, {0.002, 0.002, 0.01, 0, 0.986}},
    {F::Middle, {0.95, 0, 0, 0, 0.05}, {0.08, 0, 0, 0, 0.92}},
    {F::Generation, {0.97, 0, 0, 0, 0.03}, {0.5, 0, 0, 0, 0.5}},
    {F::House, {0.9, 0.04, 0, 0, 0.06}, {0.01, 0.004, 0, 0, 0.986}},
    {F::Street, {0.9, 0.05, 0.02, 0, 0.03}, {0.005, 0.002, 0.01, 0, 0.983}},
    {F::Type, {0.95, 0, 0, 0, 0.05}, {0.4, 0, 0, 0, 0.6}},
    {F::Direction, {0.95, 0, 0, 0, 0.05}, {0.5, 0, 0, 0, 0.5}},
    {F::Unit, {0.92, 0, 0, 0, 0.08}, {0.05, 0, 0, 0, 0.95}},
    {F::Zip, {0.92, 0.04, 0, 0, 0.04}, {0.01, 0.004, 0, 0, 0.986}},
    {F::City, {0.9, 0.05, 0, 0, 0.05}, {0.02, 0.004, 0, 0, 0.976}},
    {F::State, {0.97, 0, 0, 0, 0.03}, {0.3, 0, 0, 0, 0.7}},
}};

// A chance read or estimated is kept off 0 and 1, where weights would be infinite.
constexpr double Least = 1e-6;

// The whole text has to be one finite number. from_chars stops at the x of "3x" without an error,
// so the end is checked too; "inf" and "nan" are read but then refused by isfinite. The value
// counts only when ok is true.
double Number_Or(std::string_view text, bool& ok) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    ok = error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
    return value;
}

}  // namespace

std::string_view Score_Field_Name(ScoreField field) { return FieldNames[static_cast<std::size_t>(field)]; }
std::string_view Score_Level_Name(ScoreLevel level) { return LevelNames[static_cast<std::size_t>(level)]; }

// The street rule compares no fields and gets an empty span, which is how Rule_Is_Scored tells it
// from the others.
std::span<const ScoreField> Scored_Fields(MatchRule rule) {
    switch (rule) {
        case MatchRule::Address: return AddressScored;
        case MatchRule::Person: return PersonScored;
        case MatchRule::Household: return HouseholdScored;
        case MatchRule::Name: return NameScored;
        case MatchRule::Street: break;
    }
    return {};
}

bool Rule_Is_Scored(MatchRule rule) { return !Scored_Fields(rule).empty(); }

// Packs the levels into one number, three bits for each field, which is room for the values 0 to
// 7. Level 4 in field 1 adds 4 << 3 = 32. The cast comes before the shift because the later fields
// lie beyond 32 bits.
std::uint64_t PairLevels::Pattern() const {
    std::uint64_t p = 0;
    for (std::size_t f = 0; f < ScoreFieldCount; ++f) p |= static_cast<std::uint64_t>(Of[f]) << (3 * f);
    return p;
}

// The reverse of Pattern, for numbers made by it: three bits can also hold values that are no
// level, and these are not checked for.
PairLevels PairLevels::Of_Pattern(std::uint64_t pattern) {
    PairLevels levels;
    for (std::size_t f = 0; f < ScoreFieldCount; ++f) levels.Of[f] = static_cast<ScoreLevel>(pattern >> (3 * f) & 7);
    return levels;
}

PairLevels Score_Levels(MatchRule rule, const MatchFields& a, const MatchFields& b) {
    PairLevels levels;
    // Whatever the rule does not compare stays Missing, so it weighs nothing and cannot disagree.
    levels.Of.fill(ScoreLevel::Missing);
    if (rule == MatchRule::Street) return levels;
    // The fields of the address and of the name do not overlap, so the two calls do not overwrite
    // each other. Street names are graded for a person only.
    if (rule != MatchRule::Name) Address_Levels(a, b, rule == MatchRule::Person, levels);
    if (rule != MatchRule::Address) Name_Levels(a, b, rule != MatchRule::Household, levels);
    return levels;
}

// A veto that no weight can outvote. A missing field does not count against a pair.
bool Strongly_Disagree(const PairLevels& levels, MatchRule rule) {
    // Under these rules houses 123 and 132 are Close and therefore two addresses. Under the person
    // rule the same pair passes, and in the default model even gains log2(0.04 / 0.004), about
    // 3.3. Different cities count only when the zips are not equal, since one zip can go under
    // several place names.
    if (rule == MatchRule::Address || rule == MatchRule::Household) {
        // The address is what is matched: a house or zip one digit off is the next house or zip.
        if (levels[F::Street] == ScoreLevel::Similar || levels[F::Street] == ScoreLevel::Different ||
            levels[F::Type] == ScoreLevel::Different || levels[F::Direction] == ScoreLevel::Different ||
            levels[F::House] == ScoreLevel::Close || levels[F::Zip] == ScoreLevel::Close ||
            levels[F::State] == ScoreLevel::Different ||
            (levels[F::City] == ScoreLevel::Different && levels[F::Zip] != ScoreLevel::Equal)) {
            return true;
        }
    }
    // A person is at one address: two directions (N and S State St) are two
    // addresses. (Two street names or types are not told apart here: lists
    // that change a street's name by typing it change its type too.)
    if (rule == MatchRule::Person && levels[F::Direction] == ScoreLevel::Different) {
        return true;
    }
    // A household is a surname shared, and a person keeps one: two surnames
    // not alike are two people (roommates of one given name at one address).
    if (rule != MatchRule::Address && levels[F::Surname] == ScoreLevel::Different) {
        return true;
    }
    // Holds for every rule without asking which: fields the rule leaves out are Missing and cannot
    // be Different.
    return levels[F::Given] == ScoreLevel::Different || levels[F::Middle] == ScoreLevel::Different ||
           levels[F::Generation] == ScoreLevel::Different || levels[F::House] == ScoreLevel::Different ||
           levels[F::Unit] == ScoreLevel::Different || levels[F::Zip] == ScoreLevel::Different;
}

// Fills in all fields, not just those of the rule. Those the rule leaves out do no harm, because
// weights are added over Scored_Fields alone.
MatchModel Default_Model(MatchRule rule) {
    MatchModel model;
    model.Rule = rule;
    for (const Chances& c : Typical) {
        model.M[static_cast<std::size_t>(c.Field)] = c.M;
        model.U[static_cast<std::size_t>(c.Field)] = c.U;
    }
    model.Threshold = DefaultThreshold;
    model.ReviewBand = DefaultReviewBand;
    return model;
}

// The weight is positive when a level is more common among pairs that are one, negative when it is
// more common among pairs that are two. A frequency above 0 takes the place of u for equal values:
// an equal surname with the frequency 0.01 weighs log2(0.88 / 0.01), about 6.5, instead of 8.8.
// Least bounds both chances: m = 0 with u = 0.5 gives about -18.9, and 0 for both gives 0.
double Level_Weight(const MatchModel& model, ScoreField field, ScoreLevel level, double frequency) {
    if (level == ScoreLevel::Missing) return 0;
    const auto f = static_cast<std::size_t>(field);
    const auto l = static_cast<std::size_t>(level);
    const double m = std::max(model.M[f][l], Least);
    const double u = std::max(level == ScoreLevel::Equal && frequency > 0 ? frequency : model.U[f][l], Least);
    return std::log2(m / u);
}

// Adding logarithms multiplies the chances, which treats the fields as independent of each other.
double Pair_Weight(const MatchModel& model, const PairLevels& levels) {
    double weight = 0;
    for (const ScoreField field : Scored_Fields(model.Rule)) weight += Level_Weight(model, field, levels[field]);
    return weight;
}

// The weight alone, without the veto: a pair can score above the threshold here and still be
// refused by Pair_Matches.
double Score_Pair(const MatchModel& model, const MatchFields& a, const MatchFields& b) {
    return Pair_Weight(model, Score_Levels(model.Rule, a, b));
}

bool Pair_Matches(const MatchModel& model, const MatchFields& a, const MatchFields& b) {
    const PairLevels levels = Score_Levels(model.Rule, a, b);
    // A weight equal to the threshold is a match. The review band plays no part in this decision.
    return !Strongly_Disagree(levels, model.Rule) && Pair_Weight(model, levels) >= model.Threshold;
}

std::string Model_Text(const MatchModel& model) {
    std::string text =
        "# matchkey match model: the chance of each comparison level among records that are one (m) and\n"
        "# among records that are two (u); a pair's weight is the sum of log2(m/u) of its fields' levels.\n";
    char line[160];
    // The rule has to come before the levels, since Read_Model refuses a level line until it knows
    // the rule.
    text += "rule " + std::string(Match_Rule_Name(model.Rule)) + "\n";
    // Nine significant digits are written, so a value read back can differ from the original
    // beyond the ninth.
    std::snprintf(line, sizeof line, "threshold %.9g\nreview-band %.9g\n", model.Threshold, model.ReviewBand);
    text += line;
    text += "# field level m u\n";
    for (const ScoreField field : Scored_Fields(model.Rule)) {
        const auto f = static_cast<std::size_t>(field);
        for (std::size_t l = 0; l < ScoreLevelCount; ++l) {
            if (static_cast<ScoreLevel>(l) == ScoreLevel::Missing) continue;
            // Leaves out levels a field does not use, such as Similar for a house in the default
            // table.
            if (model.M[f][l] == 0 && model.U[f][l] == 0) continue;
            // The names are string_views, which promise no terminating zero, so they are copied
            // into strings for %s.
            std::snprintf(line, sizeof line, "%s %s %.9g %.9g\n", std::string(FieldNames[f]).c_str(),
                          std::string(LevelNames[l]).c_str(), model.M[f][l], model.U[f][l]);
            text += line;
        }
    }
    return text;
}

// Reads a model line by line and stops at the first line it cannot take. Levels that the text does
// not mention keep the defaults of its rule, so a model may list just the ones it changes.
ModelRead Read_Model(std::string_view text) {
    ModelRead read;
    MatchModel model;
    model.Threshold = DefaultThreshold;
    model.ReviewBand = DefaultReviewBand;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark an editor wrote
    bool has_rule = false;
    std::size_t line_number = 0;
    // Returns a copy of the result with the error set. Its Model is still empty, as that is filled
    // in only after the last line.
    auto fail = [&](const std::string& what) {
        read.Error = "line " + std::to_string(line_number) + ": " + what;
        return read;
    };
    while (!text.empty()) {
        ++line_number;
        // A last line without a newline gives npos: substr then takes all that is left, and the
        // text becomes empty, which ends the loop.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> words;
        // Splits at blanks and tabs. The words are views into the text and stay good while the
        // loop moves on, because the text itself is not changed. Blanks at the end leave stop
        // equal to at, so no empty word is added.
        for (std::size_t at = 0; at < line.size();) {
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
            std::size_t stop = at;
            while (stop < line.size() && line[stop] != ' ' && line[stop] != '\t') ++stop;
            if (stop > at) words.push_back(line.substr(at, stop - at));
            at = stop;
        }
        // A # makes a comment only at the start of the first word; after a value it counts as a
        // word and changes the number of words.
        if (words.empty() || words[0].starts_with('#')) continue;
        bool ok = true;
        if (words[0] == "rule" && words.size() == 2) {
            const auto rule = Match_Rule_Named(words[1]);
            if (!rule || !Rule_Is_Scored(*rule)) return fail("no scored rule '" + std::string(words[1]) + "'");
            // The defaults are loaded at the first rule line only, so a second one does not
            // overwrite levels read in between. Threshold and review band are not copied, so they
            // may stand before the rule line.
            if (!has_rule) {
                const MatchModel defaults = Default_Model(*rule);
                model.M = defaults.M;
                model.U = defaults.U;
            }
            model.Rule = *rule;
            has_rule = true;
        } else if ((words[0] == "threshold" || words[0] == "review-band") && words.size() == 2) {
            const double value = Number_Or(words[1], ok);
            if (!ok) return fail("'" + std::string(words[1]) + "' is not a number");
            if (words[0] == "threshold") {
                model.Threshold = value;
            } else {
                if (value < 0) return fail("the review band is not negative");
                model.ReviewBand = value;
            }
        } else if (words.size() == 4) {
            // Read earlier, the levels would be overwritten by the defaults that the rule line
            // loads.
            if (!has_rule) return fail("the rule comes before the levels");
            std::size_t f = 0, l = 0;
            while (f < ScoreFieldCount && FieldNames[f] != words[0]) ++f;
            while (l < ScoreLevelCount && LevelNames[l] != words[1]) ++l;
            // A search that ran to the end found no such name. This must be known before f and l
            // are used as indexes below.
            if (f == ScoreFieldCount) return fail("no field '" + std::string(words[0]) + "'");
            if (l == ScoreLevelCount || static_cast<ScoreLevel>(l) == ScoreLevel::Missing) {
                return fail("no scored level '" + std::string(words[1]) + "'");
            }
            const double m = Number_Or(words[2], ok);
            // The second number is read only if the first was good; otherwise its success would
            // set ok back to true and hide the failure.
            const double u = ok ? Number_Or(words[3], ok) : 0;
            if (!ok || m < 0 || m > 1 || u < 0 || u > 1) return fail("m and u are chances from 0 to 1");
            model.M[f][l] = m;
            model.U[f][l] = u;
        } else {
            return fail("expected 'rule NAME', 'threshold|review-band NUMBER' or 'FIELD LEVEL M U'");
        }
    }
    // An empty text, or one of comments alone, ends up here.
    if (!has_rule) {
        line_number = 0;
        read.Error = "no 'rule' line: not a match model";
        return read;
    }
    read.Model = model;
    return read;
}

// Reads the text and also demands the given rule. A model for another rule is dropped, so a caller
// that finds a Model can use it for its rule, and OtherRule tells this case from text that cannot
// be read.
ModelRead Read_Model(std::string_view text, MatchRule rule) {
    ModelRead read = Read_Model(text);
    if (read.Model && read.Model->Rule != rule) {
        read.Error = "is for the rule " + std::string(Match_Rule_Name(read.Model->Rule)) + ", not " +
                     std::string(Match_Rule_Name(rule));
        read.Model.reset();
        read.OtherRule = true;
    }
    return read;
}

// The error for another rule begins with "is for the rule" and follows the model's name directly;
// the other errors begin with a line or a complaint and need "cannot be used:" before them.
std::string ModelRead::Message(std::string_view name) const {
    const std::string model = name.empty() ? "the model" : "the model " + std::string(name);
    return model + (OtherRule ? " " : " cannot be used: ") + Error;
}

}  // namespace matchkey
