/*
 * Carries the score options into the grouping's settings, and after the grouping takes its scored
 * groups to save their model and report on them. Without a score, the first step leaves the
 * settings untouched and the second writes no file.
 */
#include "apps/matchkey/score_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace matchkey;

void Set_Score(const Options& o, DupeGroupSettings& grouping) {
    if (!o.Score.On) return;
    ScoreSettings score;
    score.Threshold = o.Score.Threshold;
    score.ReviewBand = o.Score.ReviewBand;
    // A thread count of 0 becomes 1 here.
    score.Threads = std::max(1u, grouping.Threads);
    score.Weights = o.Explain;
    if (!o.Score.Model.empty()) {
        std::ifstream in(o.Score.Model, std::ios::binary);
        std::ostringstream text;
        if (in) text << in.rdbuf();
        if (!in || in.bad()) {
            throw std::runtime_error("cannot read the model " + o.Score.Model + ": " + std::strerror(errno));
        }
        const ModelRead read = Read_Model(text.str(), o.Rule);
        if (!read.Model) throw std::runtime_error(read.Message(o.Score.Model));
        score.Model = read.Model;
    }
    // Assigned only once the model has been read, so a throw above leaves the grouping's settings
    // as they were.
    grouping.Score = score;
    grouping.ScoreRule = o.Rule;
}

std::string Finish_Score(const Options& o, const DupeGroups& groups) {
    const ScoredGroups* scored = groups.Scored();
    if (scored == nullptr) return "";
    if (!o.Score.SaveModel.empty()) {
        std::ofstream out(o.Score.SaveModel, std::ios::binary | std::ios::trunc);
        out << Model_Text(scored->Model);
        out.close();
        // Checked after close because buffered bytes may fail only when flushed; a failed open
        // also ends here, since the stream stays failed.
        if (!out) {
            throw std::runtime_error("cannot write the model " + o.Score.SaveModel + ": " + std::strerror(errno));
        }
    }
    return Score_Report(*scored);
}
