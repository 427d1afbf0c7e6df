#include "keying/match_estimate.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "keying/parallel_parts.h"

namespace matchkey {

namespace {

constexpr std::uint64_t MostRandomPairs = 200000;
constexpr std::size_t MostRandomRows = 50000;
constexpr std::uint64_t MostEstimatePairs = 1000000;
constexpr unsigned MostIterations = 60;
// Added to every count of a level a field uses, so no chance is 0.
constexpr double Smoothing = 0.5;
// The matches the typical chances of m count as, beside those estimated.
constexpr double TypicalPairs = 10;

std::uint64_t Split_Mix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The levels a field uses: those the typical chances give a chance.
bool Used(const MatchModel& typical, std::size_t f, std::size_t l) {
    return static_cast<ScoreLevel>(l) != ScoreLevel::Missing && (typical.M[f][l] > 0 || typical.U[f][l] > 0);
}

struct Pattern {
    PairLevels Levels;
    double Count = 0;
};

// A session: the pairs of one key, the field whose typical chances anchor
// its match class to the one sought, and the fields whose m it estimates.
struct Session {
    std::uint8_t Key;
    ScoreField Anchor;
    std::vector<ScoreField> Estimates;
};
using F = ScoreField;
namespace kp = key_part;
const std::vector<ScoreField> AddressPart = {F::House, F::Street, F::Type, F::Direction,
                                             F::Unit,  F::Zip,    F::City, F::State};

std::vector<Session> Sessions_Of(MatchRule rule) {
    switch (rule) {
        case MatchRule::Person:
            // At one house the given name tells a person from the family; of
            // one name, the house tells the person from a namesake.
            return {{kp::House | kp::Street, F::Given, {F::Surname, F::Middle, F::Generation}},
                    {kp::Given | kp::Surname,
                     F::House,
                     {F::Street, F::Type, F::Direction, F::Unit, F::Zip, F::City, F::State}}};
        case MatchRule::Household:
            return {{kp::Surname | kp::House, F::Street, {F::Type, F::Direction, F::Unit, F::Zip, F::City, F::State}}};
        case MatchRule::Address:
            return {{kp::House | kp::Zip, F::Street, {F::Type, F::Direction, F::Unit}},
                    {kp::House | kp::Street, F::Zip, {F::City, F::State}}};
        case MatchRule::Name:
            return {{kp::Surname | kp::Initial, F::Given, {F::Middle, F::Generation}},
                    {kp::Given | kp::Initial, F::Given, {F::Surname}}};
        case MatchRule::Street: break;
    }
    return {};
}

// Expectation maximisation over the patterns of a session's pairs: m of the
// fields estimated, u and the other fields' m held.
void Estimate_M(MatchModel& model, const MatchModel& typical, std::span<const Pattern> patterns, ScoreField anchor,
                const std::vector<ScoreField>& fields, EstimateCounts& counts) {
    double prior = 0.1;
    for (unsigned iteration = 0; iteration < MostIterations; ++iteration) {
        counts.Iterations += 1;
        std::array<std::array<double, ScoreLevelCount>, ScoreFieldCount> m_counts{};
        double matches = 0, total = 0;
        for (const Pattern& p : patterns) {
            double log_ratio = std::log2(prior / (1 - prior)) + Level_Weight(model, anchor, p.Levels[anchor]);
            for (const ScoreField field : fields) log_ratio += Level_Weight(model, field, p.Levels[field]);
            const double chance = 1 / (1 + std::exp2(-std::clamp(log_ratio, -60.0, 60.0)));
            matches += chance * p.Count;
            total += p.Count;
            for (const ScoreField field : fields) {
                m_counts[static_cast<std::size_t>(field)][static_cast<std::size_t>(p.Levels[field])] +=
                    chance * p.Count;
            }
        }
        double change = std::abs(matches / total - prior);
        prior = std::clamp(matches / total, 1e-6, 1 - 1e-6);
        for (const ScoreField field : fields) {
            const auto f = static_cast<std::size_t>(field);
            double sum = 0;
            for (std::size_t l = 0; l < ScoreLevelCount; ++l) {
                if (Used(typical, f, l)) sum += m_counts[f][l];
            }
            for (std::size_t l = 0; l < ScoreLevelCount; ++l) {
                if (!Used(typical, f, l)) continue;
                // As if TypicalPairs matches more had shown the typical
                // chances: a level no match showed keeps some chance, and
                // weighs no more against a pair than the typical one does.
                const double m = (m_counts[f][l] + TypicalPairs * typical.M[f][l]) / (sum + TypicalPairs);
                change = std::max(change, std::abs(m - model.M[f][l]));
                model.M[f][l] = m;
            }
        }
        if (change < 1e-5) break;
    }
}

}  // namespace

MatchModel Estimate_Model(const MatchModel& start, std::span<const MatchValue> values, std::size_t max_block_rows,
                          EstimateCounts& counts, unsigned threads, std::span<const std::uint64_t> content,
                          std::span<const CandidatePair> candidates) {
    const std::size_t parts = std::max(1u, threads);
    counts = {};
    MatchModel model = start;
    const MatchModel typical = Default_Model(start.Rule);
    if (values.size() < LeastRowsToEstimate) return model;
    const std::span<const ScoreField> fields = Scored_Fields(start.Rule);

    // u from random pairs.
    const std::uint64_t n = values.size();
    counts.RandomPairs = std::min<std::uint64_t>(MostRandomPairs, n * (n - 1) / 2);
    // Drawn among the MostRandomRows rows of the least hashes of what they
    // hold (a random sample, the same in any order of the rows), in that
    // order; where the hashes are not known, among the first rows.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> drawn(values.size());
    for (std::uint32_t row = 0; row < values.size(); ++row) {
        drawn[row] = {content.size() == values.size() ? content[row] : row, row};
    }
    const std::size_t kept = std::min<std::size_t>(drawn.size(), MostRandomRows);
    std::nth_element(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(kept - 1), drawn.end());
    drawn.resize(kept);
    std::sort(drawn.begin(), drawn.end());
    const std::uint64_t k = kept;
    counts.RandomPairs = std::min<std::uint64_t>(counts.RandomPairs, k * (k - 1) / 2);
    std::vector<CandidatePair> random_pairs(static_cast<std::size_t>(counts.RandomPairs));
    std::uint64_t state = 0x5eed;
    for (CandidatePair& p : random_pairs) {
        const std::uint64_t a = Split_Mix(state) % k;
        std::uint64_t b = Split_Mix(state) % (k - 1);
        if (b >= a) ++b;
        p = {drawn[static_cast<std::size_t>(a)].second, drawn[static_cast<std::size_t>(b)].second};
    }
    drawn = {};
    // Counts of whole pairs, so the sum is the same however the pairs are split.
    using LevelCounts = std::array<std::array<double, ScoreLevelCount>, ScoreFieldCount>;
    std::vector<LevelCounts> part_counts(parts, LevelCounts{});
    In_Parallel(parts, [&](std::size_t t) {
        const auto [begin, end] = Part_Range(random_pairs.size(), parts, t);
        for (std::size_t i = begin; i < end; ++i) {
            const PairLevels levels =
                Score_Levels(start.Rule, values[random_pairs[i].A].Fields, values[random_pairs[i].B].Fields);
            for (const ScoreField field : fields) {
                part_counts[t][static_cast<std::size_t>(field)][static_cast<std::size_t>(levels[field])] += 1;
            }
        }
    });
    LevelCounts u_counts{};
    for (const LevelCounts& c : part_counts) {
        for (std::size_t f = 0; f < ScoreFieldCount; ++f) {
            for (std::size_t l = 0; l < ScoreLevelCount; ++l) u_counts[f][l] += c[f][l];
        }
    }
    for (const ScoreField field : fields) {
        const auto f = static_cast<std::size_t>(field);
        double total = 0;
        for (std::size_t l = 0; l < ScoreLevelCount; ++l) {
            if (Used(typical, f, l)) total += u_counts[f][l] + Smoothing;
        }
        for (std::size_t l = 0; l < ScoreLevelCount; ++l) {
            model.U[f][l] = Used(typical, f, l) ? (u_counts[f][l] + Smoothing) / total : 0;
        }
    }

    // m, session by session, each from the typical chances.
    for (const Session& session : Sessions_Of(start.Rule)) {
        std::vector<CandidatePair> pairs;
        if (candidates.empty()) {
            CandidateCounts ignored;
            pairs = Key_Pairs(session.Key, values, max_block_rows, ignored, threads);
        } else {
            std::vector<std::vector<CandidatePair>> part_pairs(parts);
            In_Parallel(parts, [&](std::size_t t) {
                const auto [begin, end] = Part_Range(candidates.size(), parts, t);
                for (std::size_t i = begin; i < end; ++i) {
                    const CandidatePair& p = candidates[i];
                    if (Same_Key(session.Key, values[p.A], values[p.B])) part_pairs[t].push_back(p);
                }
            });
            for (const auto& part : part_pairs) pairs.insert(pairs.end(), part.begin(), part.end());
        }
        if (pairs.size() < LeastPairsToEstimate) continue;
        // A sample of one in step, chosen by what the two rows hold where that
        // is known (else by their place).
        const std::uint64_t step =
            std::max<std::uint64_t>(1, (pairs.size() + MostEstimatePairs - 1) / MostEstimatePairs);
        const auto sampled = [&](std::size_t i) {
            if (step == 1) return true;
            const CandidatePair& p = pairs[i];
            if (content.size() != values.size()) return i % step == 0;
            std::uint64_t h =
                std::min(content[p.A], content[p.B]) ^ (std::max(content[p.A], content[p.B]) * 0x9e3779b97f4a7c15ULL);
            h = Split_Mix(h);
            return h % step == 0;
        };
        std::vector<std::unordered_map<std::uint64_t, double>> part_patterns(parts);
        std::vector<std::uint64_t> part_sampled(parts, 0);
        In_Parallel(parts, [&](std::size_t t) {
            const auto [begin, end] = Part_Range(pairs.size(), parts, t);
            for (std::size_t i = begin; i < end; ++i) {
                if (!sampled(i)) continue;
                const CandidatePair& p = pairs[i];
                part_patterns[t][Score_Levels(start.Rule, values[p.A].Fields, values[p.B].Fields).Pattern()] += 1;
                ++part_sampled[t];
            }
        });
        for (const std::uint64_t c : part_sampled) counts.Pairs += c;
        std::unordered_map<std::uint64_t, double> by_pattern;
        for (const auto& part : part_patterns) {
            for (const auto& [pattern, count] : part) by_pattern[pattern] += count;
        }
        std::vector<Pattern> patterns;
        patterns.reserve(by_pattern.size());
        for (const auto& [pattern, count] : by_pattern) patterns.push_back({PairLevels::Of_Pattern(pattern), count});
        // In pattern order, so the sums are made in one order whatever the map's.
        std::sort(patterns.begin(), patterns.end(),
                  [](const Pattern& x, const Pattern& y) { return x.Levels.Pattern() < y.Levels.Pattern(); });
        MatchModel estimate = model;
        Estimate_M(estimate, typical, patterns, session.Anchor, session.Estimates, counts);
        for (const ScoreField field : session.Estimates) {
            estimate.M[static_cast<std::size_t>(field)].swap(model.M[static_cast<std::size_t>(field)]);
        }
        counts.Estimated = true;
    }
    return model;
}

}  // namespace matchkey
