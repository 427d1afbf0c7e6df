#include "keying/score_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <unordered_map>

#include "keying/match_compare.h"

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

// Each row's share of the list for its given name, surname and street.
std::vector<FieldFrequencies> Frequencies(std::span<const MatchValue> values) {
    std::vector<FieldFrequencies> out(values.size());
    if (values.size() < LeastRowsForFrequencies) return out;
    auto count = [&](auto text_of, double FieldFrequencies::*into) {
        std::unordered_map<std::uint64_t, std::uint32_t> counts;
        counts.reserve(values.size());
        for (const MatchValue& v : values) ++counts[Text_Hash(text_of(v.Fields))];
        const double n = static_cast<double>(values.size());
        for (std::size_t row = 0; row < values.size(); ++row) {
            out[row].*into = counts[Text_Hash(text_of(values[row].Fields))] / n;
        }
    };
    count([](const MatchFields& f) -> const FieldText<12>& { return f.Given; }, &FieldFrequencies::Given);
    count([](const MatchFields& f) -> const FieldText<16>& { return f.Surname; }, &FieldFrequencies::Surname);
    count([](const MatchFields& f) -> const FieldText<20>& { return f.Street; }, &FieldFrequencies::Street);
    return out;
}

// Groups as sets of rows, joined where nothing strongly disagrees.
class Joiner {
  public:
    Joiner(MatchRule rule, std::span<const MatchValue> values)
        : rule_(rule), values_(values), parent_(values.size()), members_(values.size()) {
        std::iota(parent_.begin(), parent_.end(), 0u);
        exact_ = parent_;
        for (std::uint32_t row = 0; row < values.size(); ++row) members_[row] = {row};
    }

    std::uint32_t Root(std::uint32_t row) {
        while (parent_[row] != row) row = parent_[row] = parent_[parent_[row]];
        return row;
    }

    // Joins the groups of a and b, which the exact rule joined.
    void Join_Exact(std::uint32_t a, std::uint32_t b) {
        exact_[b] = exact_[a];
        std::uint32_t x = Root(a), y = Root(b);
        if (x == y) return;
        if (members_[x].size() < members_[y].size()) std::swap(x, y);
        parent_[y] = x;
        members_[x].insert(members_[x].end(), members_[y].begin(), members_[y].end());
        members_[y] = {};
    }

    // Joins the groups of a and b; false where they must stay apart.
    bool Join(std::uint32_t a, std::uint32_t b) {
        std::uint32_t x = Root(a), y = Root(b);
        if (x == y) return true;
        if (members_[x].size() * members_[y].size() > MostChecksToJoin) return false;
        for (const std::uint32_t i : members_[x]) {
            for (const std::uint32_t j : members_[y]) {
                if (Strongly_Disagree(Score_Levels(rule_, values_[i].Fields, values_[j].Fields), rule_)) return false;
                // Two records the exact rule compared and kept apart stay apart.
                if (exact_[i] != exact_[j] && Agree(values_[i].Fields, values_[j].Fields)) return false;
            }
        }
        if (members_[x].size() < members_[y].size()) std::swap(x, y);
        parent_[y] = x;
        members_[x].insert(members_[x].end(), members_[y].begin(), members_[y].end());
        members_[y] = {};
        members_[y].shrink_to_fit();
        return true;
    }

  private:
    MatchRule rule_;
    std::span<const MatchValue> values_;
    std::vector<std::uint32_t> parent_;
    std::vector<std::vector<std::uint32_t>> members_;
    std::vector<std::uint32_t> exact_;  // each row's group under the exact rule, as its first row
};

}  // namespace

ScoredGroups Score_Groups(MatchRule rule, std::span<const MatchValue> values, const ScoreSettings& settings) {
    ScoredGroups out;
    ScoreCounts& counts = out.Counts;
    const std::vector<CandidatePair> pairs = Candidate_Pairs(rule, values, settings.MaxBlockRows, counts.Candidates);
    if (settings.Model) {
        out.Model = *settings.Model;
    } else {
        out.Model = Estimate_Model(Default_Model(rule), values, settings.MaxBlockRows, counts.Estimate);
    }
    if (settings.Threshold) out.Model.Threshold = *settings.Threshold;
    if (settings.ReviewBand) out.Model.ReviewBand = *settings.ReviewBand;
    const MatchModel& model = out.Model;

    const std::vector<FieldFrequencies> frequency = Frequencies(values);
    std::vector<ScoredPair> matched;
    std::vector<ScoredPair> doubtful;
    double low = 0, high = 0;
    std::vector<double> weights(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const CandidatePair& p = pairs[i];
        const PairLevels levels = Score_Levels(rule, values[p.A].Fields, values[p.B].Fields);
        const double weight = Pair_Weight(model, levels, frequency[p.A]);
        weights[i] = weight;
        low = i == 0 ? weight : std::min(low, weight);
        high = i == 0 ? weight : std::max(high, weight);
        if (weight >= model.Threshold) {
            ++counts.Matched;
            if (Strongly_Disagree(levels, rule)) {
                ++counts.Disagreeing;
            } else {
                matched.push_back({p.A, p.B, weight});
            }
        } else if (weight >= model.Threshold - model.ReviewBand && !Strongly_Disagree(levels, rule)) {
            doubtful.push_back({p.A, p.B, weight});
        }
    }
    counts.HistogramLow = std::floor(low / HistogramWidth) * HistogramWidth;
    if (!pairs.empty()) {
        counts.Histogram.assign(static_cast<std::size_t>((high - counts.HistogramLow) / HistogramWidth) + 1, 0);
        for (const double w : weights) {
            ++counts.Histogram[static_cast<std::size_t>((w - counts.HistogramLow) / HistogramWidth)];
        }
    }

    // Strongest first; ties by rows, so the order is the records' own.
    auto stronger = [](const ScoredPair& x, const ScoredPair& y) {
        if (x.Weight != y.Weight) return x.Weight > y.Weight;
        return x.A != y.A ? x.A < y.A : x.B < y.B;
    };
    std::sort(matched.begin(), matched.end(), stronger);
    Joiner joiner(rule, values);
    out.Weight.assign(values.size(), 0);
    // The exact rule's groups first: where no component of two records is
    // different it has decided, and a record it left apart (one that says
    // less than two others that differ) stays apart.
    {
        std::vector<std::uint64_t> ids(values.size());
        std::iota(ids.begin(), ids.end(), std::uint64_t{0});
        std::vector<RowGroup> exact(values.size());
        Find_Groups(values, ids, exact);
        for (std::uint32_t row = 0; row < values.size(); ++row) {
            if (exact[row].Group != row) joiner.Join_Exact(static_cast<std::uint32_t>(exact[row].Group), row);
        }
    }
    for (const ScoredPair& p : matched) {
        if (Agree(values[p.A].Fields, values[p.B].Fields)) continue;  // the exact rule's to decide
        const bool first_a = joiner.Root(p.A) == p.A && out.Weight[p.A] == 0;
        const bool first_b = joiner.Root(p.B) == p.B && out.Weight[p.B] == 0;
        if (!joiner.Join(p.A, p.B)) {
            ++counts.Refused;
            continue;
        }
        if (first_a) out.Weight[p.A] = p.Weight;
        if (first_b) out.Weight[p.B] = p.Weight;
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
    for (const ScoredPair& p : doubtful) {
        if (joiner.Root(p.A) != joiner.Root(p.B)) out.Doubtful.push_back(p);
    }
    std::sort(out.Doubtful.begin(), out.Doubtful.end(), stronger);
    counts.Doubtful = out.Doubtful.size();
    return out;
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
    std::snprintf(line, sizeof line, "weights of the candidate pairs (threshold %.2f, doubtful from %.2f):\n",
                  model.Threshold, model.Threshold - model.ReviewBand);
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
