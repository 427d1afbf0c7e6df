// Keying columns of Python values. The keying threads read the values of a
// row themselves, without the GIL, when they are plain (a str, None, NaN,
// NA), and key the row at once; any other row is set aside. Its values are
// then taken with the GIL, in row order (so that the first refused value is
// the one reported), and the rows set aside are keyed after. Ctrl-C (any
// signal handler that raises) stops the keying within a fraction of a second
// with its exception.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "key_stop.h"
#include "parallel_rows.h"
#include "text_arguments.h"

// items[c] holds the rows values of column c, or is nullptr for a column that
// is not there (empty text). key(texts, row) keys row number row without the
// GIL, writing its results to the row's own place.
template <std::size_t N, class Key>
void Key_Columns(const std::array<PyObject* const*, N>& items, std::size_t rows,
                 const std::array<std::string, N>& names, unsigned jobs, const Key& key) {
    const std::size_t chunks = (rows + ChunkRows - 1) / ChunkRows;
    std::vector<std::vector<std::size_t>> set_aside(chunks == 0 ? 1 : chunks);  // per chunk, in row order
    matchkey::KeyFailure failure;
    const bool keyed = Key_Rows(
        rows, jobs,
        [&](std::size_t begin, std::size_t end) {
            std::vector<std::size_t>& later = set_aside[begin / ChunkRows];
            std::array<std::string_view, N> texts;
            std::array<std::string, N> utf8;  // the texts of strs beyond ASCII
            for (std::size_t row = begin; row < end; ++row) {
                bool plain = true;
                for (std::size_t c = 0; c < N && plain; ++c) {
                    texts[c] = {};
                    if (items[c] != nullptr) plain = Plain_Text_Of(items[c][row], texts[c], utf8[c]);
                }
                if (plain) {
                    key(texts, row);
                } else {
                    later.push_back(row);
                }
            }
        },
        failure);
    if (!keyed) Raise_Failure(failure);

    std::vector<std::size_t> later;
    for (const auto& chunk : set_aside) later.insert(later.end(), chunk.begin(), chunk.end());
    if (later.empty()) return;
    TextStore store;
    std::vector<std::array<std::string_view, N>> texts(later.size());
    for (std::size_t i = 0; i < later.size(); ++i) {
        if (i % ChunkRows == ChunkRows - 1 && PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
        for (std::size_t c = 0; c < N; ++c) {
            if (items[c] == nullptr) continue;
            const auto row = static_cast<Py_ssize_t>(later[i]);
            if (!Text_Of(items[c][row], texts[i][c], store, names[c].c_str(), row)) {
                throw pybind11::error_already_set();
            }
        }
    }
    const bool keyed_later = Key_Rows(
        later.size(), jobs,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) key(texts[i], later[i]);
        },
        failure);
    if (!keyed_later) Raise_Failure(failure);
}
