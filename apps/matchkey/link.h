// matchkey link: every row of a list matched against a reference list (a
// house file, a suppression list) under one of dupes' rules.
//
// What "matches" means: the two lists are grouped together, the reference's
// rows first, exactly as dupes would group them one after the other; a row
// of the list matches the reference rows of its group. So the place rule
// works across the lists as within one: a row without a zip matches the
// reference's group of its street address with its city (or, without zip
// and city, the only group of that address), and matches nothing where the
// rows of either list put that address in two zips. Each row is written with
// ref_row, the record number of the first reference row of its group
// (records counted from 1 after the reference's header, skipped ones too;
// empty when there is none), and ref_matches, how many reference rows its
// group holds. With --unmatched the rows that match none are written alone,
// as they came, without the two columns, so that a suppression run gives the
// list back as it was, less the rows suppressed.
//
// Only the reference's match values are kept (24 to 120 bytes a row, within
// --memory and spilled beyond it as dupes spills); the list's rows wait in
// temporary files as dupes' do.
#pragma once

#include "apps/matchkey/keying_run.h"
#include "apps/matchkey/options.h"

// Runs the command; returns the exit status.
int Run_Link(const Options& o, const RunContext& run, OutputTarget& target);
