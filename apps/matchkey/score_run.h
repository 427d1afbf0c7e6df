// The match score in a run of the batch tool: the model read for --model
// before any row, and after the grouping the model written for --save-model
// (before any output, so a model that cannot be written fails the run with
// nothing written) and what --stats tells of the score.
#pragma once

#include <string>

#include "apps/matchkey/dupe_groups.h"
#include "apps/matchkey/options.h"

// Sets the grouping to score the rows where --score is given, with the
// model of --model; throws std::runtime_error where it cannot be read.
void Set_Score(const Options& o, DupeGroupSettings& grouping);

// After the grouping: writes --save-model (throws std::runtime_error where
// it cannot), and returns the lines --stats adds ("" without a score).
std::string Finish_Score(const Options& o, const DupeGroups& groups);
