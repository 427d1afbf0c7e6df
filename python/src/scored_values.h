// The match score for Python (keying/score_groups.h): groups of rows from
// their match values, and the weights of pairs of records, under a model
// estimated from the rows or read from a model file's text.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

// Called with the GIL held, which it releases while scoring. values:
// MatchValueWords uint64 a row; groups: two uint64 a row, filled with each
// row's group (its first row, or with number its number from 1 by first
// row) and size. model: a model file's text (None: estimated from the rows),
// named model_name in errors. With weights, also each row's weight against
// its group's first row and the doubtful pairs. Returns (the model's text,
// the weights or None, the doubtful pairs as (row, row, weight) strongest
// first, the report --stats prints).
pybind11::tuple Score_Values(const std::string& rule, pybind11::handle values, pybind11::handle groups,
                             const std::optional<std::string>& model, const std::string& model_name,
                             std::optional<double> threshold, std::optional<double> review_band, bool number,
                             bool weights, long jobs);

// Raises ValueError where a model's text (named model_name) cannot be used for rule.
void Check_Model(const std::string& rule, const std::string& model, const std::string& model_name);

// The weight of each pair of rows (a's row i and b's row i) under the model
// (None: the rule's typical model) into weights (one float64 a row, as uint64
// words), and whether it matches into matches (one uint64 a row, 1 for a
// match): the exact rule makes the two one, or they reach the threshold and
// nothing strongly disagrees.
void Pair_Weights(const std::string& rule, pybind11::handle a, pybind11::handle b,
                  const std::optional<std::string>& model, const std::string& model_name, pybind11::handle weights,
                  pybind11::handle matches);
