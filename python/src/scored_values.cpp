/*
 * Checks Python arguments, scores match values without the GIL and hands the results back. Each
 * entry point first resolves the rule and, where a text is given, the model; the scoring ones also
 * open the caller's buffers and check their sizes, because the work then runs over raw memory.
 * Results go straight into the writable buffers, while Python objects are made only once the GIL
 * is held again. Failures inside the unlocked work are carried out in a KeyFailure and raised
 * afterwards.
 */
#include "scored_values.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <bit>
#include <span>
#include <thread>
#include <utility>

#include "key_stop.h"
#include "keying/score_groups.h"
#include "uint64_buffer.h"

using namespace matchkey;

namespace py = pybind11;

namespace {

MatchRule Scored_Rule(const std::string& name) {
    const std::optional<MatchRule> rule = Match_Rule_Named(name);
    if (!rule || !Rule_Is_Scored(*rule)) {
        throw py::value_error(
            "the match score weighs the components a match compares: it goes with address, "
            "person, household or name, not " +
            name);
    }
    return *rule;
}

// The model a text holds, for rule; ValueError where it cannot be used.
MatchModel Model_Of(MatchRule rule, const std::string& text, const std::string& name) {
    ModelRead read;
    KeyFailure failure;
    // Two kinds of error are kept apart: a failure while reading goes through Raise_Failure, while
    // a text that was read but gives no model becomes a ValueError with the reader's message.
    if (!Contained(failure, [&] { read = Read_Model(text, rule); })) Raise_Failure(failure);
    if (!read.Model) throw py::value_error(read.Message(name));
    return *read.Model;
}

std::span<const MatchValue> Value_Rows(const Uint64Buffer& words, const char* what) {
    const std::size_t rows = words.Items().size() / MatchValueWords;
    // The division rounds down, so a partly filled last row makes the product fall short of the
    // word count and is refused.
    if (words.Items().size() != rows * MatchValueWords) {
        throw py::value_error(std::string(what) + " must hold " + std::to_string(MatchValueWords) + " words a row");
    }
    // A view of the buffer's memory, not a copy: words must stay open as long as the span is used.
    return {reinterpret_cast<const MatchValue*>(words.Items().data()), rows};
}

}  // namespace

py::tuple Score_Values(const std::string& rule_name, py::handle values, py::handle groups,
                       const std::optional<std::string>& model, const std::string& model_name,
                       std::optional<double> threshold, std::optional<double> review_band, bool number, bool weights,
                       long jobs) {
    const MatchRule rule = Scored_Rule(rule_name);
    Uint64Buffer value_words, group_words;
    if (!value_words.Open(values.ptr(), false, "values") || !group_words.Open(groups.ptr(), true, "groups")) {
        throw py::error_already_set();
    }
    const std::span<const MatchValue> rows = Value_Rows(value_words, "values");
    // Each RowGroup is written over two words, so 3 rows need exactly 6; the copy into groups
    // below relies on this.
    if (group_words.Items().size() != 2 * rows.size()) throw py::value_error("groups must hold 2 words a row");
    if (rows.size() > UINT32_MAX) throw py::value_error("the match score takes at most 4294967295 rows");
    ScoreSettings settings;
    if (model) settings.Model = Model_Of(rule, *model, model_name);
    settings.Threshold = threshold;
    settings.ReviewBand = review_band;
    settings.Weights = weights;
    // Zero or negative jobs means one thread per processor; hardware_concurrency may return 0 when
    // it cannot tell, hence the floor of 1.
    settings.Threads = jobs > 0 ? static_cast<unsigned>(jobs) : std::max(1u, std::thread::hardware_concurrency());
    ScoredGroups scored;
    KeyFailure failure;
    bool done = false;
    {
        py::gil_scoped_release unlocked;
        done = Contained(failure, [&] {
            scored = Score_Groups(rule, rows, settings);
            // Leaves done true, as nothing was thrown; the error is raised below, once the GIL is
            // back, and the caller's groups are not filled.
            if (!scored.Error.empty()) return;
            std::span<RowGroup> into(reinterpret_cast<RowGroup*>(group_words.Items().data()), rows.size());
            std::copy(scored.Groups.begin(), scored.Groups.end(), into.begin());
            // Works on the caller's buffer after the copy, so scored.Groups keeps the groups as
            // they were scored.
            if (number) Number_Groups(into);
        });
    }
    // Must come before scored is read: after a failure it may never have been assigned.
    if (!done) Raise_Failure(failure);
    if (!scored.Error.empty()) throw py::value_error(scored.Error);
    py::object weight_list = py::none();
    py::list doubtful;
    if (weights) {
        weight_list = py::cast(scored.Weight);
        for (const ScoredPair& p : scored.Doubtful) doubtful.append(py::make_tuple(p.A, p.B, p.Weight));
    }
    return py::make_tuple(Model_Text(scored.Model), weight_list, doubtful, Score_Report(scored));
}

void Check_Model(const std::string& rule, const std::string& model, const std::string& model_name) {
    (void)Model_Of(Scored_Rule(rule), model, model_name);
}

void Pair_Weights(const std::string& rule_name, py::handle a, py::handle b, const std::optional<std::string>& model,
                  const std::string& model_name, py::handle weights, py::handle matches) {
    const MatchRule rule = Scored_Rule(rule_name);
    Uint64Buffer a_words, b_words, weight_words, match_words;
    if (!a_words.Open(a.ptr(), false, "a") || !b_words.Open(b.ptr(), false, "b") ||
        !weight_words.Open(weights.ptr(), true, "weights") || !match_words.Open(matches.ptr(), true, "matches")) {
        throw py::error_already_set();
    }
    const std::span<const MatchValue> first = Value_Rows(a_words, "a"), second = Value_Rows(b_words, "b");
    // The loop below indexes all four buffers by first's rows without further checks. For 5 rows,
    // a and b hold 5 * MatchValueWords words, weights and matches 5 each.
    if (second.size() != first.size() || weight_words.Items().size() != first.size() ||
        match_words.Items().size() != first.size()) {
        throw py::value_error("a, b, weights and matches must have as many rows");
    }
    const MatchModel scoring = model ? Model_Of(rule, *model, model_name) : Default_Model(rule);
    KeyFailure failure;
    bool done = false;
    {
        py::gil_scoped_release unlocked;
        done = Contained(failure, [&] {
            for (std::size_t row = 0; row < first.size(); ++row) {
                const PairScore score = Score_Two(scoring, first[row], second[row]);
                // Keeps the double's bits unchanged in the integer word, so a caller viewing the
                // memory as float64 reads the weight; a plain conversion would drop its fraction.
                weight_words.Items()[row] = std::bit_cast<std::uint64_t>(score.Weight);
                match_words.Items()[row] = score.Matches ? 1 : 0;
            }
        });
    }
    if (!done) Raise_Failure(failure);
}
