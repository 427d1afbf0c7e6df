// Groups of records as the match score decides them: the candidate pairs
// (keying/match_candidates.h) are weighed under a model, estimated from the
// list (keying/match_estimate.h) unless one is given. The exact rule's
// groups come first; then the pairs that reach the threshold join their
// records' groups, strongest first. Two groups join only where no record
// of one strongly disagrees with a record of the other (two given names,
// two units, two zips), so a group never chains two such records together
// through others, and a record that matches two records which strongly
// disagree joins neither. Pairs within the review band below the threshold
// are doubtful: they join nothing and are told. The groups depend on the
// records alone, not on their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "keying/match_candidates.h"
#include "keying/match_estimate.h"
#include "keying/match_groups.h"
#include "keying/match_score.h"

namespace matchkey {

struct ScoreSettings {
    std::optional<MatchModel> Model;              // none: estimated from the list, with the thresholds below
    std::optional<double> Threshold, ReviewBand;  // given: these, over the model's
    std::size_t MaxBlockRows = DefaultMaxBlockRows;
    // What the scoring may hold; 0: no bound. Where the candidate pairs
    // found would take more (about ScoredPairBytes each, beside the rows'
    // values), no pair is weighed and Error says so.
    std::size_t MemoryBytes = 0;
    bool Weights = false;  // each row's weight against its group's first row (ScoredGroups::Weight)
    unsigned Threads = 1;  // threads that find, estimate and weigh the pairs; the groups are the same for any
};

inline constexpr std::size_t ScoredPairBytes = 26;
inline constexpr std::size_t ShownDoubtful = 10;

struct ScoredPair {
    std::uint32_t A = 0, B = 0;
    double Weight = 0;
};

// What a scoring did, for --stats.
struct ScoreCounts {
    CandidateCounts Candidates;
    EstimateCounts Estimate;
    std::uint64_t Matched = 0;      // pairs reaching the threshold
    std::uint64_t Disagreeing = 0;  // of those, pairs whose records strongly disagree
    std::uint64_t Refused = 0;      // of the rest, pairs whose groups could not join without such a pair
    std::uint64_t Doubtful = 0;     // pairs within the review band, in no one group
    // Seconds spent finding the candidates, estimating the model, weighing the pairs and joining the groups.
    double CandidateSeconds = 0, EstimateSeconds = 0, WeighSeconds = 0, JoinSeconds = 0;
    std::uint64_t KeptApartByLevels = 0;  // candidate pairs that strongly disagree, whatever their weight
    // The other candidate pairs by weight, in bins of HistogramWidth from HistogramLow.
    double HistogramLow = 0;
    std::vector<std::uint64_t> Histogram;
};
inline constexpr double HistogramWidth = 2;

struct ScoredGroups {
    std::vector<RowGroup> Groups;  // each row's group as its first row, and the group's size
    // With Weights: each row's weight against the first row of its group (0 for a first row).
    std::vector<double> Weight;
    std::vector<ScoredPair> Doubtful;  // strongest first
    // The first ShownDoubtful of them, each field's level and weight, strongest first.
    std::vector<std::string> DoubtfulWaterfalls;
    MatchModel Model;  // the model that decided
    ScoreCounts Counts;
    std::string Error;  // not empty: the scoring could not be done, and nothing else is set but Counts.Candidates
};

ScoredGroups Score_Groups(MatchRule rule, std::span<const MatchValue> values, const ScoreSettings& settings);

// Two records alone under the score: their weight, and whether they are one
// (the exact rule makes them one group, or the weight reaches the model's
// threshold and nothing strongly disagrees). Frequencies are not known: a
// pair alone cannot tell them.
struct PairScore {
    double Weight = 0;
    bool Matches = false;
};
PairScore Score_Two(const MatchModel& model, const MatchValue& a, const MatchValue& b);

// The model's text with the counts of a scoring: m and u of each level, and
// the histogram of the candidate pairs' weights.
std::string Score_Report(const ScoredGroups& scored);

}  // namespace matchkey
