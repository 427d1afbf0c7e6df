// A match model estimated from a list itself, without labels: u, the
// chance of each level among records that are two, from pairs drawn at
// random (nearly all of them are two records); m, its chance among records
// that are one, by expectation maximisation, whose weights part pairs into
// the likely matches and the rest.
//
// Over all candidate pairs at once, expectation maximisation finds the
// strongest likeness in them, which need not be the one sought: on a list
// of families it takes "same address" for the match and learns households,
// not people. So m is estimated in two sessions, each over the pairs of one
// blocking key: pairs at one house and street, whose matches are told
// apart by the name, estimate the name's fields; pairs of one full name,
// told apart by the address, estimate the address's fields. A field a
// session's key holds is left out of that session.
#pragma once

#include <cstdint>
#include <span>

#include "keying/match_candidates.h"
#include "keying/match_score.h"

namespace matchkey {

struct EstimateCounts {
    std::uint64_t Pairs = 0;        // pairs the sessions read
    std::uint64_t RandomPairs = 0;  // random pairs u was counted on
    unsigned Iterations = 0;        // of expectation maximisation
    bool Estimated = false;         // false: the list is too small, and the typical chances stand
};

// Lists of fewer rows, or sessions of fewer pairs, keep the typical chances.
inline constexpr std::size_t LeastRowsToEstimate = 200;
inline constexpr std::size_t LeastPairsToEstimate = 100;

// The model of start (its rule and thresholds) with m and u estimated on
// values. The same values give the same model; given each row's hash of
// what it holds (content), the same in any order of the rows.
// Given the candidate pairs (candidates, found with the same bound), a
// session's pairs are those of them that share its key, rather than its
// key's pairs found again.
MatchModel Estimate_Model(const MatchModel& start, std::span<const MatchValue> values, std::size_t max_block_rows,
                          EstimateCounts& counts, unsigned threads = 1, std::span<const std::uint64_t> content = {},
                          std::span<const CandidatePair> candidates = {});

}  // namespace matchkey
