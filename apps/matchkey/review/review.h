// matchkey review: the groups of a dupes output looked at on the terminal.
#pragma once

#include "apps/matchkey/options.h"

// Runs the review of o.File; returns the exit status.
int Run_Review(const Options& o);
