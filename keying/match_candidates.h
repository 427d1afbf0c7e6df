// The pairs of records a score compares: those that share a blocking key.
// One key alone (the house number and street, say) hides every pair with a
// typing error in it, so several are taken together, each of other fields
// (house and zip; house and street; surname and zip; given name and
// surname; ...), and a pair is a candidate where any one of them agrees. A
// key's block larger than a bound (every John of a zip) gives no pairs: the
// other keys still find its pairs with more in common, and the rows left
// so are counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "keying/match_values.h"

namespace matchkey {

struct CandidatePair {
    std::uint32_t A = 0, B = 0;  // rows, A < B
    friend bool operator==(const CandidatePair&, const CandidatePair&) = default;
};

struct CandidateCounts {
    std::uint64_t Pairs = 0;            // candidate pairs, each once
    std::uint64_t BlocksOverBound = 0;  // blocks of a key left out for their size
    std::uint64_t PairsLeftOut = 0;     // the pairs those blocks held (some found by another key)
    std::uint64_t KeyPairs = 0;         // the keys' pairs, before those found by several are taken once
    bool OverBudget = false;            // the keys' pairs were more than the most asked for: none was made
};

inline constexpr std::size_t DefaultMaxBlockRows = 100;

// What a blocking key is made of, as bits; a row lacking one of its parts
// has no such key. Initial with Given is the surname's first letter, with
// Surname the given name's. Exact is the rule's own block.
namespace key_part {
inline constexpr std::uint8_t House = 1, Street = 2, Zip = 4, Surname = 8, Given = 16, Initial = 32, Exact = 64;
}

// The candidate pairs of the rule among values (row numbers are their
// indexes), in order of A then B, each once.
// most_key_pairs (0: no bound) bounds the keys' pairs before they are made:
// beyond it, none is made and OverBudget is set.
std::vector<CandidatePair> Candidate_Pairs(MatchRule rule, std::span<const MatchValue> values,
                                           std::size_t max_block_rows, CandidateCounts& counts, unsigned threads = 1,
                                           std::uint64_t most_key_pairs = 0);

// Whether two rows share the key of these parts (both have it, and it is
// the same).
bool Same_Key(std::uint8_t parts, const MatchValue& a, const MatchValue& b);

// The pairs of one key alone, in the same order; counts added to.
std::vector<CandidatePair> Key_Pairs(std::uint8_t parts, std::span<const MatchValue> values, std::size_t max_block_rows,
                                     CandidateCounts& counts, unsigned threads = 1);

}  // namespace matchkey
