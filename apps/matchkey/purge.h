// matchkey purge: one record of each group kept, the others left out.
//
// The rows are grouped as dupes groups them. Each group's records are
// ranked by the rule (--keep first, the default: input order; last: the
// reverse; complete: the most fields that are not empty first; --prefer
// COLUMN: by that column's values, numbers by their value, then other text
// byte by byte, then empty values; --descending turns round the order among
// numbers and among text, but text still comes after every number and empty
// values last; equal ones in input order), and the first is kept. A review's
// decisions (--decisions) come before the rule: the record it chose is kept,
// and a record it took out of its group is kept as a group of its own.
//
// The kept records are written where their groups first appear, a record
// taken out where it stands; with --fill the kept record's empty fields are
// filled from the other records of its group, the first in rank order that
// has the field. The records left out go to --dropped FILE in the same
// order, each group's in rank order, each with kept_row: the number of the
// record kept in its place (records counted from 1 after the header,
// skipped ones too).
//
// How: the rows are keyed and grouped as for dupes (within three quarters of
// --memory), their text waiting in temporary files. A first pass over the
// rows puts those of groups of two or more, with a key of group, rank and
// row, into a sort (within the last quarter, spilling beyond it); a second
// writes the rows in order, each group's records, taken from the sort a
// record at a time, in the place of the group's first row: only the kept
// record is held, so a group of any size fits in --memory.
#pragma once

#include "apps/matchkey/keying_run.h"
#include "apps/matchkey/options.h"

// Runs the command; returns the exit status.
int Run_Purge(const Options& o, const RunContext& run, OutputTarget& target);
