// A match score for a pair of records: each field the rule reads is
// compared at a graded level, and the pair's weight is the sum over fields
// of log2(m / u), where m is the chance of that level when the two are one
// record and u when they are two (Fellegi and Sunter's weights). A field
// missing on either side adds nothing. Pairs whose weight reaches the
// threshold match; those within the review band below it are doubtful,
// for a person to decide.
//
// The exact rules (keying/match_groups.h) ask every field to agree; the
// score lets a pair with two small errors match where the rest agrees
// strongly, and keeps a pair apart where only common values agree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "keying/match_fields.h"
#include "keying/match_values.h"

namespace matchkey {

// The fields a score compares, and their names in a model file and --explain.
enum class ScoreField : std::uint8_t {
    Given,
    Surname,
    Middle,
    Generation,
    House,
    Street,
    Type,
    Direction,
    Unit,
    Zip,
    City,
    State
};
inline constexpr std::size_t ScoreFieldCount = 12;
std::string_view Score_Field_Name(ScoreField field);

// A field's level, best first: equal; close (a typing error, a nickname or
// an initial, one digit of a zip); similar (alike, Jaro-Winkler 0.8 or
// more: two or three errors); missing on one side or both (weight 0);
// different.
enum class ScoreLevel : std::uint8_t { Equal, Close, Similar, Missing, Different };
inline constexpr std::size_t ScoreLevelCount = 5;
std::string_view Score_Level_Name(ScoreLevel level);

// The fields a rule scores: person all; household the address and surname;
// address the address; name the name alone. The street rule is the key
// alone and is not scored.
std::span<const ScoreField> Scored_Fields(MatchRule rule);
bool Rule_Is_Scored(MatchRule rule);

// The levels of a pair; a field the rule does not score is Missing.
struct PairLevels {
    std::array<ScoreLevel, ScoreFieldCount> Of{};
    ScoreLevel operator[](ScoreField f) const { return Of[static_cast<std::size_t>(f)]; }
    ScoreLevel& operator[](ScoreField f) { return Of[static_cast<std::size_t>(f)]; }
    // The levels as 3 bits a field, for counting the patterns of many pairs.
    std::uint64_t Pattern() const;
    static PairLevels Of_Pattern(std::uint64_t pattern);
};
PairLevels Score_Levels(MatchRule rule, const MatchFields& a, const MatchFields& b);

// Whether two records can never be one, whatever their weight: two given
// names that are not alike, two middle initials, two generations, two
// houses, units or zips more than a typing error apart; and where the rule
// is the address itself (address, household), two streets more than a
// typing error apart, two street types or two directions, houses or zips
// one digit apart, two states, or two cities where the zips are not equal;
// for a person or a household two surnames that are not alike. A group never
// holds two such records.
bool Strongly_Disagree(const PairLevels& levels, MatchRule rule = MatchRule::Person);

// The chances of each level among matches (M) and among non-matches (U), a
// field at a time, and the thresholds, as estimated or read from a model file.
struct MatchModel {
    MatchRule Rule = MatchRule::Person;
    std::array<std::array<double, ScoreLevelCount>, ScoreFieldCount> M{}, U{};
    double Threshold = 0;   // pairs weighing this much or more match
    double ReviewBand = 0;  // pairs weighing less, by no more than this, are doubtful
};

// The model for a rule before any estimate: chances typical of mailing
// lists, and the default thresholds.
MatchModel Default_Model(MatchRule rule);
inline constexpr double DefaultThreshold = 20;
inline constexpr double DefaultReviewBand = 8;

// The weight of one field at a level (0 for Missing or a field not scored),
// and of a pair. A field's weight for Equal takes the value's own frequency
// instead of U where one is given (Frequency > 0: the share of the list's
// records holding it), so a common surname weighs less than a rare one.
double Level_Weight(const MatchModel& model, ScoreField field, ScoreLevel level, double frequency = 0);
double Pair_Weight(const MatchModel& model, const PairLevels& levels);

// The weight of two records under a model (frequencies not known), and
// whether it matches (false also where they strongly disagree).
double Score_Pair(const MatchModel& model, const MatchFields& a, const MatchFields& b);
bool Pair_Matches(const MatchModel& model, const MatchFields& a, const MatchFields& b);

// A model as its text: lines of "rule NAME", "threshold W", "review-band W",
// "field level m u", "#" comments.
// Read, a threshold or review band it leaves out is the default, and a
// field or level it leaves out keeps its typical chances.
std::string Model_Text(const MatchModel& model);
// The model a text holds; an error message where it holds none.
struct ModelRead {
    std::optional<MatchModel> Model;
    std::string Error;
    bool OtherRule = false;  // the error is a model of another rule

    // What is wrong with the model named, for a message: "the model F cannot
    // be used: line 2: ..." or "the model F is for the rule address, not person".
    std::string Message(std::string_view name) const;
};
ModelRead Read_Model(std::string_view text);
// The same, for a model of the rule given: another rule's is an error
// ("is for the rule address, not person", OtherRule set).
ModelRead Read_Model(std::string_view text, MatchRule rule);

}  // namespace matchkey
