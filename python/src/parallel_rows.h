// Keying a whole column on several threads: rows are handed out in chunks to
// jobs threads that run without the GIL. Each row's result goes to its own
// place, so results stand in input order however the chunks were shared.
#pragma once

#include <cstddef>
#include <functional>

#include "key_stop.h"

inline constexpr std::size_t ChunkRows = 4096;

// Keys rows [begin, end). Runs without the GIL on any thread and must not
// touch Python objects.
using KeyRows = std::function<void(std::size_t begin, std::size_t end)>;

// Called with the GIL held; releases it while keying. With one job, or rows
// for one chunk, keys on the calling thread. True when every row was keyed;
// otherwise false with failure set.
bool Key_Rows(std::size_t rows, unsigned jobs, const KeyRows& key, KeyFailure& failure);
