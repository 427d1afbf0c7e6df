#include "keying/score_groups.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "keying/match_compare.h"
#include "keying/parallel_parts.h"

namespace matchkey {

namespace {

// Lists of fewer rows weigh values by the model alone: a value's share of
// a small list says little about how common it is.
constexpr std::size_t LeastRowsForFrequencies = 1000;
// Two groups join only after every pair across them is checked; beyond
// this many pairs they stay apart.
constexpr std::size_t MostChecksToJoin = std::size_t{1} << 16;

template <std::size_t N>
std::uint64_t Text_Hash(const FieldText<N>& text) {
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : text.View()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
}

// A row's share of the list for its given name, surname and street.
struct FieldFrequencies {
    double Given = 0, Surname = 0, Street = 0;
};

// Each row's frequencies, the three fields counted side by side.
std::vector<FieldFrequencies> Frequencies(std::span<const MatchValue> values, unsigned threads) {
    std::vector<FieldFrequencies> out(values.size());
    if (values.size() < LeastRowsForFrequencies) return out;
    auto count = [&](auto text_of, double FieldFrequencies::*into) {
        std::unordered_map<std::uint64_t, std::uint32_t> counts;
        counts.reserve(values.size());
        std::vector<std::uint64_t> hashes(values.size());
        for (std::size_t row = 0; row < values.size(); ++row) {
            hashes[row] = Text_Hash(text_of(values[row].Fields));
            ++counts[hashes[row]];
        }
        const double n = static_cast<double>(values.size());
        for (std::size_t row = 0; row < values.size(); ++row) out[row].*into = counts[hashes[row]] / n;
    };
    auto field = [&](std::size_t f) {
        if (f == 0)
            count([](const MatchFields& m) -> const FieldText<12>& { return m.Given; }, &FieldFrequencies::Given);
        if (f == 1) {
            count([](const MatchFields& m) -> const FieldText<16>& { return m.Surname; }, &FieldFrequencies::Surname);
        }
        if (f == 2)
            count([](const MatchFields& m) -> const FieldText<20>& { return m.Street; }, &FieldFrequencies::Street);
    };
    if (threads >= 3) {
        In_Parallel(3, field);
    } else {
        for (std::size_t f = 0; f < 3; ++f) field(f);
    }
    return out;
}

// The weight of every field and level, made once; for the fields weighed
// by frequency, each row's own weight of Equal. The same sums as
// Pair_Weight's, made without a logarithm a pair.
class Weigher {
  public:
    Weigher(const MatchModel& model, std::span<const FieldFrequencies> frequency) : fields_(Scored_Fields(model.Rule)) {
        for (const ScoreField field : fields_) {
            for (std::size_t l = 0; l < ScoreLevelCount; ++l) {
                of_[static_cast<std::size_t>(field)][l] = Level_Weight(model, field, static_cast<ScoreLevel>(l));
            }
        }
        equal_.resize(frequency.size());
        for (std::size_t row = 0; row < frequency.size(); ++row) {
            const FieldFrequencies& f = frequency[row];
            equal_[row] = {Level_Weight(model, ScoreField::Given, ScoreLevel::Equal, f.Given),
                           Level_Weight(model, ScoreField::Surname, ScoreLevel::Equal, f.Surname),
                           Level_Weight(model, ScoreField::Street, ScoreLevel::Equal, f.Street)};
        }
    }

    double Field_Weight(ScoreField field, ScoreLevel level, std::uint32_t row) const {
        if (level == ScoreLevel::Equal && field == ScoreField::Given) return equal_[row][0];
        if (level == ScoreLevel::Equal && field == ScoreField::Surname) return equal_[row][1];
        if (level == ScoreLevel::Equal && field == ScoreField::Street) return equal_[row][2];
        return of_[static_cast<std::size_t>(field)][static_cast<std::size_t>(level)];
    }

    double Weight(const PairLevels& levels, std::uint32_t row) const {
        double weight = 0;
        for (const ScoreField field : fields_) weight += Field_Weight(field, levels[field], row);
        return weight;
    }

    // Each field's level and weight, strongest first: "house equal +6.49, ...".
    std::string Waterfall(const PairLevels& levels, std::uint32_t row) const {
        std::vector<std::pair<double, ScoreField>> parts;
        for (const ScoreField field : fields_) {
            if (levels[field] != ScoreLevel::Missing)
                parts.emplace_back(Field_Weight(field, levels[field], row), field);
        }
        std::stable_sort(parts.begin(), parts.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        std::string text;
        char weight[32];
        for (const auto& [w, field] : parts) {
            std::snprintf(weight, sizeof weight, " %+.2f", w);
            if (!text.empty()) text += ", ";
            text += std::string(Score_Field_Name(field)) + " " + std::string(Score_Level_Name(levels[field])) + weight;
        }
        return text;
    }

  private:
    std::span<const ScoreField> fields_;
    std::array<std::array<double, ScoreLevelCount>, ScoreFieldCount> of_{};
    std::vector<std::array<double, 3>> equal_;
};

// Whether a pair's one strong disagreement is its surnames (for a person or
// a name; for a household it is the rule).
bool Only_The_Surname_Disagrees(const PairLevels& levels, MatchRule rule) {
    if (rule == MatchRule::Household || levels[ScoreField::Surname] != ScoreLevel::Different) return false;
    PairLevels without = levels;
    without[ScoreField::Surname] = ScoreLevel::Missing;
    return !Strongly_Disagree(without, rule);
}

bool Rows_Disagree(MatchRule rule, std::span<const MatchValue> values, std::uint32_t a, std::uint32_t b) {
    return Strongly_Disagree(Score_Levels(rule, values[a].Fields, values[b].Fields), rule);
}

// A hash of everything a record's match value holds.
std::uint64_t Content_Hash(const MatchValue& value) {
    std::uint64_t words[MatchValueWords];
    std::memcpy(words, &value, sizeof value);
    std::uint64_t h = 0x243f6a8885a308d3ULL;
    for (const std::uint64_t w : words) {
        h = (h ^ w) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 29;
    }
    return h;
}

// The rows whose matched partners (up to the strongest MostPartners)
// include two that strongly disagree with each other.
constexpr std::size_t MostPartners = 32;
std::vector<std::uint8_t> Ambiguous_Rows(MatchRule rule, std::span<const MatchValue> values,
                                         std::span<const ScoredPair> matched, std::size_t threads) {
    // Each row's partners, strongest first, as one list cut at offsets.
    std::vector<std::uint32_t> count(values.size(), 0);
    for (const ScoredPair& p : matched) {
        ++count[p.A];
        ++count[p.B];
    }
    std::vector<std::uint32_t> start(values.size() + 1, 0);
    for (std::size_t row = 0; row < values.size(); ++row) {
        start[row + 1] = start[row] + std::min<std::uint32_t>(count[row], MostPartners);
    }
    std::vector<std::uint32_t> partners(start[values.size()]);
    std::fill(count.begin(), count.end(), 0);
    for (const ScoredPair& p : matched) {
        for (const auto& [row, other] : {std::pair{p.A, p.B}, std::pair{p.B, p.A}}) {
            if (count[row] < MostPartners) partners[start[row] + count[row]++] = other;
        }
    }
    std::vector<std::uint8_t> ambiguous(values.size(), 0);
    In_Parallel(threads, [&](std::size_t t) {
        const auto [begin, end] = Part_Range(values.size(), threads, t);
        for (std::size_t row = begin; row < end; ++row) {
            const std::uint32_t* list = partners.data() + start[row];
            const std::size_t size = start[row + 1] - start[row];
            for (std::size_t i = 0; i + 1 < size && ambiguous[row] == 0; ++i) {
                for (std::size_t j = i + 1; j < size; ++j) {
                    if (Rows_Disagree(rule, values, list[i], list[j])) {
                        ambiguous[row] = 1;
                        break;
                    }
                }
            }
        }
    });
    return ambiguous;
}

// Groups as sets of rows, joined where nothing strongly disagrees.
class Joiner {
  public:
    Joiner(MatchRule rule, std::span<const MatchValue> values)
        : rule_(rule), values_(values), parent_(values.size()), next_(values.size(), None), size_(values.size(), 1) {
        std::iota(parent_.begin(), parent_.end(), 0u);
        last_ = parent_;
    }

    std::uint32_t Root(std::uint32_t row) {
        while (parent_[row] != row) row = parent_[row] = parent_[parent_[row]];
        return row;
    }

    // Joins the groups of a and b, which the exact rule joined.
    void Join_Exact(std::uint32_t a, std::uint32_t b) {
        const std::uint32_t x = Root(a), y = Root(b);
        if (x != y) Merge(x, y);
    }

    // Joins the groups of a and b; false where they must stay apart.
    bool Join(std::uint32_t a, std::uint32_t b) {
        const std::uint32_t x = Root(a), y = Root(b);
        if (x == y) return true;
        if (std::uint64_t{size_[x]} * size_[y] > MostChecksToJoin) return false;
        for (std::uint32_t i = x; i != None; i = next_[i]) {
            for (std::uint32_t j = y; j != None; j = next_[j]) {
                if (Rows_Disagree(rule_, values_, i, j)) return false;
            }
        }
        Merge(x, y);
        return true;
    }

  private:
    static constexpr std::uint32_t None = UINT32_MAX;

    // Two groups' roots made one: the larger's stays, the other's members
    // chained after its own.
    void Merge(std::uint32_t x, std::uint32_t y) {
        if (size_[x] < size_[y]) std::swap(x, y);
        parent_[y] = x;
        next_[last_[x]] = y;
        last_[x] = last_[y];
        size_[x] += size_[y];
    }

    MatchRule rule_;
    std::span<const MatchValue> values_;
    std::vector<std::uint32_t> parent_;
    // A group's members as a chain from its root: each row's next, and the root's last and size.
    std::vector<std::uint32_t> next_, last_, size_;
};

}  // namespace

ScoredGroups Score_Groups(MatchRule rule, std::span<const MatchValue> values, const ScoreSettings& settings) {
    ScoredGroups out;
    ScoreCounts& counts = out.Counts;
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
    Clock::time_point start = Clock::now();
    // A pair of a key takes 16 bytes until the pairs are taken once (its own
    // and its copy in its range); the values' room comes first.
    const std::size_t value_bytes = values.size() * sizeof(MatchValue);
    const std::uint64_t most_key_pairs =
        settings.MemoryBytes == 0
            ? 0
            : std::max<std::uint64_t>(1, (settings.MemoryBytes - std::min(settings.MemoryBytes, value_bytes)) / 16);
    const std::vector<CandidatePair> pairs =
        Candidate_Pairs(rule, values, settings.MaxBlockRows, counts.Candidates, settings.Threads, most_key_pairs);
    counts.CandidateSeconds = since(start);
    const std::size_t need = counts.Candidates.OverBudget
                                 ? static_cast<std::size_t>(counts.Candidates.KeyPairs * 16) + value_bytes
                                 : pairs.size() * ScoredPairBytes + value_bytes;
    if (settings.MemoryBytes > 0 && need > settings.MemoryBytes) {
        out.Error = "the match score's blocking keys give " + std::to_string(counts.Candidates.KeyPairs) +
                    " pairs among " + std::to_string(values.size()) + " rows, which need about " +
                    std::to_string(need >> 20) + " MiB, more than the " + std::to_string(settings.MemoryBytes >> 20) +
                    " MiB it may hold";
        return out;
    }
    // Each row's hash of what it holds: ties are broken by it rather than by
    // where a row stands, so nothing hangs on the rows' order.
    const std::size_t parts = std::max(1u, settings.Threads);
    std::vector<std::uint64_t> content(values.size());
    In_Parallel(parts, [&](std::size_t t) {
        const auto [begin, end] = Part_Range(values.size(), parts, t);
        for (std::size_t row = begin; row < end; ++row) content[row] = Content_Hash(values[row]);
    });
    start = Clock::now();
    if (settings.Model) {
        out.Model = *settings.Model;
    } else {
        // Estimated on pairs chosen by what their rows hold, so that the
        // model is the same whatever the list's order.
        out.Model = Estimate_Model(Default_Model(rule), values, settings.MaxBlockRows, counts.Estimate,
                                   settings.Threads, content, pairs);
    }
    counts.EstimateSeconds = since(start);
    start = Clock::now();
    if (settings.Threshold) out.Model.Threshold = *settings.Threshold;
    if (settings.ReviewBand) out.Model.ReviewBand = *settings.ReviewBand;
    const MatchModel& model = out.Model;

    const Weigher weigher(model, Frequencies(values, settings.Threads));
    // Each pair weighed on one of the threads; what it is (matched, doubtful,
    // or neither) kept beside its weight and read in pair order after.
    enum Verdict : std::uint8_t { Neither, Matched, Disagreeing, Doubtful };
    std::vector<double> weights(pairs.size());
    std::vector<std::uint8_t> verdicts(pairs.size());
    std::vector<std::uint8_t> apart(pairs.size());  // strongly disagreeing, whatever the weight
    In_Parallel(parts, [&](std::size_t t) {
        const auto [begin, end] = Part_Range(pairs.size(), parts, t);
        for (std::size_t i = begin; i < end; ++i) {
            const CandidatePair& p = pairs[i];
            const PairLevels levels = Score_Levels(rule, values[p.A].Fields, values[p.B].Fields);
            const double weight = weigher.Weight(levels, p.A);
            weights[i] = weight;
            const bool strong = Strongly_Disagree(levels, rule);
            apart[i] = strong;
            if (weight < model.Threshold - model.ReviewBand) continue;
            if (!strong) {
                verdicts[i] = weight >= model.Threshold ? Matched : Doubtful;
            } else if (Only_The_Surname_Disagrees(levels, rule)) {
                // One person whose surname changed, or two of one given
                // name at one address: a person's to decide.
                verdicts[i] = Doubtful;
            } else if (weight >= model.Threshold) {
                verdicts[i] = Disagreeing;
            }
        }
    });
    std::vector<ScoredPair> matched;
    std::vector<ScoredPair> doubtful;
    double low = 0, high = 0;
    bool any = false;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const double weight = weights[i];
        if (!apart[i]) {
            low = any ? std::min(low, weight) : weight;
            high = any ? std::max(high, weight) : weight;
            any = true;
        }
        counts.KeptApartByLevels += apart[i];
        const CandidatePair& p = pairs[i];
        switch (verdicts[i]) {
            case Matched: matched.push_back({p.A, p.B, weight}); [[fallthrough]];
            case Disagreeing:
                ++counts.Matched;
                counts.Disagreeing += verdicts[i] == Disagreeing ? 1 : 0;
                break;
            case Doubtful: doubtful.push_back({p.A, p.B, weight}); break;
            default: break;
        }
    }
    // The weights of the pairs the threshold decides: those no strong
    // disagreement keeps apart.
    counts.HistogramLow = std::floor(low / HistogramWidth) * HistogramWidth;
    if (any) {
        counts.Histogram.assign(static_cast<std::size_t>((high - counts.HistogramLow) / HistogramWidth) + 1, 0);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (!apart[i])
                ++counts.Histogram[static_cast<std::size_t>((weights[i] - counts.HistogramLow) / HistogramWidth)];
        }
    }

    counts.WeighSeconds = since(start);
    start = Clock::now();
    // Strongest first; pairs of one weight in the order of what they hold,
    // not of where they stand in the list, so the groups are the same in
    // any order of the rows.
    auto stronger = [&content](const ScoredPair& x, const ScoredPair& y) {
        if (x.Weight != y.Weight) return x.Weight > y.Weight;
        const auto key = [&content](const ScoredPair& p) {
            return std::pair{std::min(content[p.A], content[p.B]), std::max(content[p.A], content[p.B])};
        };
        if (key(x) != key(y)) return key(x) < key(y);
        return x.A != y.A ? x.A < y.A : x.B < y.B;
    };
    std::sort(matched.begin(), matched.end(), stronger);
    // A record that matches two records which strongly disagree with each
    // other (John Smith without an address, and two John Smiths at two) says
    // too little to choose: it joins neither.
    const std::vector<std::uint8_t> ambiguous = Ambiguous_Rows(rule, values, matched, parts);
    Joiner joiner(rule, values);
    // The exact rule's groups first: where no component of two records is
    // different it has decided.
    {
        // Split by block, each part grouped on a thread of its own: a block's
        // rows all in one part give the groups of the whole list.
        std::vector<std::vector<std::uint32_t>> rows_of(parts);
        for (std::uint32_t row = 0; row < values.size(); ++row) {
            rows_of[parts == 1 ? 0 : Block_Hash(values[row]) % parts].push_back(row);
        }
        std::vector<RowGroup> exact(values.size());
        In_Parallel(parts, [&](std::size_t t) {
            std::vector<MatchValue> part_values;
            std::vector<std::uint64_t> ids;
            part_values.reserve(rows_of[t].size());
            ids.reserve(rows_of[t].size());
            for (const std::uint32_t row : rows_of[t]) {
                part_values.push_back(values[row]);
                ids.push_back(row);
            }
            std::vector<RowGroup> part_groups(ids.size());
            Find_Groups(part_values, ids, part_groups);
            for (std::size_t i = 0; i < ids.size(); ++i) exact[ids[i]] = part_groups[i];
        });
        for (std::uint32_t row = 0; row < values.size(); ++row) {
            if (exact[row].Group != row) joiner.Join_Exact(static_cast<std::uint32_t>(exact[row].Group), row);
        }
    }
    for (const ScoredPair& p : matched) {
        if (ambiguous[p.A] || ambiguous[p.B]) continue;
        if (!joiner.Join(p.A, p.B)) ++counts.Refused;
    }

    // Each group named by its first row.
    std::vector<std::uint32_t> first(values.size(), UINT32_MAX);
    std::vector<std::uint64_t> size(values.size(), 0);
    for (std::uint32_t row = 0; row < values.size(); ++row) {
        const std::uint32_t root = joiner.Root(row);
        first[root] = std::min(first[root], row);
        ++size[root];
    }
    out.Groups.resize(values.size());
    for (std::uint32_t row = 0; row < values.size(); ++row) {
        const std::uint32_t root = joiner.Root(row);
        out.Groups[row] = {first[root], size[root]};
    }
    if (settings.Weights) {
        out.Weight.assign(values.size(), 0);
        for (std::uint32_t row = 0; row < values.size(); ++row) {
            const std::uint32_t a = first[joiner.Root(row)];
            if (a != row) out.Weight[row] = weigher.Weight(Score_Levels(rule, values[a].Fields, values[row].Fields), a);
        }
    }
    for (const ScoredPair& p : doubtful) {
        if (joiner.Root(p.A) != joiner.Root(p.B)) out.Doubtful.push_back(p);
    }
    std::sort(out.Doubtful.begin(), out.Doubtful.end(), stronger);
    counts.Doubtful = out.Doubtful.size();
    for (std::size_t i = 0; i < std::min(out.Doubtful.size(), ShownDoubtful); ++i) {
        const ScoredPair& p = out.Doubtful[i];
        out.DoubtfulWaterfalls.push_back(
            weigher.Waterfall(Score_Levels(rule, values[p.A].Fields, values[p.B].Fields), p.A));
    }
    counts.JoinSeconds = since(start);
    return out;
}

PairScore Score_Two(const MatchModel& model, const MatchValue& a, const MatchValue& b) {
    const PairLevels levels = Score_Levels(model.Rule, a.Fields, b.Fields);
    PairScore score;
    score.Weight = Pair_Weight(model, levels);
    score.Matches =
        Exactly_One_Group(a, b) || (!Strongly_Disagree(levels, model.Rule) && score.Weight >= model.Threshold);
    return score;
}

std::string Score_Report(const ScoredGroups& scored) {
    const ScoreCounts& c = scored.Counts;
    const MatchModel& model = scored.Model;
    std::string text;
    char line[200];
    std::snprintf(line, sizeof line, "candidate pairs %llu (blocks over the bound %llu, holding %llu pairs)\n",
                  static_cast<unsigned long long>(c.Candidates.Pairs),
                  static_cast<unsigned long long>(c.Candidates.BlocksOverBound),
                  static_cast<unsigned long long>(c.Candidates.PairsLeftOut));
    text += line;
    std::snprintf(line, sizeof line, "seconds: candidates %.2f, estimate %.2f, weighing %.2f, groups %.2f\n",
                  c.CandidateSeconds, c.EstimateSeconds, c.WeighSeconds, c.JoinSeconds);
    text += line;
    if (c.Estimate.Estimated) {
        std::snprintf(line, sizeof line, "model estimated on %llu pairs and %llu random pairs in %u iterations\n",
                      static_cast<unsigned long long>(c.Estimate.Pairs),
                      static_cast<unsigned long long>(c.Estimate.RandomPairs), c.Estimate.Iterations);
    } else {
        std::snprintf(line, sizeof line, "model as given or typical (not estimated)\n");
    }
    text += line;
    std::snprintf(line, sizeof line, "pairs matched %llu, strongly disagreeing %llu, kept apart %llu, doubtful %llu\n",
                  static_cast<unsigned long long>(c.Matched - c.Disagreeing - c.Refused),
                  static_cast<unsigned long long>(c.Disagreeing), static_cast<unsigned long long>(c.Refused),
                  static_cast<unsigned long long>(c.Doubtful));
    text += line;
    text += "field      level         m         u   weight\n";
    for (const ScoreField field : Scored_Fields(model.Rule)) {
        const auto f = static_cast<std::size_t>(field);
        for (std::size_t l = 0; l < ScoreLevelCount; ++l) {
            const auto level = static_cast<ScoreLevel>(l);
            if (level == ScoreLevel::Missing || (model.M[f][l] == 0 && model.U[f][l] == 0)) continue;
            std::snprintf(line, sizeof line, "%-10s %-9s %9.6f %9.6f %+8.2f\n",
                          std::string(Score_Field_Name(field)).c_str(), std::string(Score_Level_Name(level)).c_str(),
                          model.M[f][l], model.U[f][l], Level_Weight(model, field, level));
            text += line;
        }
    }
    if (!scored.DoubtfulWaterfalls.empty()) {
        text +=
            "the strongest doubtful pairs (rows in the order read, from 1; for link the reference's first), each "
            "field's level and weight:\n";
        for (std::size_t i = 0; i < scored.DoubtfulWaterfalls.size(); ++i) {
            const ScoredPair& p = scored.Doubtful[i];
            std::snprintf(line, sizeof line, "  %llu and %llu, weight %.2f: ", static_cast<unsigned long long>(p.A) + 1,
                          static_cast<unsigned long long>(p.B) + 1, p.Weight);
            text += line + scored.DoubtfulWaterfalls[i] + "\n";
        }
    }
    std::snprintf(line, sizeof line,
                  "weights of the candidate pairs no strong disagreement keeps apart (%llu are), threshold %.2f, "
                  "doubtful from %.2f:\n",
                  static_cast<unsigned long long>(c.KeptApartByLevels), model.Threshold,
                  model.Threshold - model.ReviewBand);
    text += line;
    std::uint64_t most = 1;
    for (const std::uint64_t n : c.Histogram) most = std::max(most, n);
    for (std::size_t i = 0; i < c.Histogram.size(); ++i) {
        const double from = c.HistogramLow + static_cast<double>(i) * HistogramWidth;
        const int bar = c.Histogram[i] == 0 ? 0 : std::max(1, static_cast<int>(40.0 * c.Histogram[i] / most));
        std::snprintf(line, sizeof line, "%+7.1f %10llu %s\n", from, static_cast<unsigned long long>(c.Histogram[i]),
                      std::string(static_cast<std::size_t>(bar), '#').c_str());
        text += line;
    }
    return text;
}

}  // namespace matchkey
