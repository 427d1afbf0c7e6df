// Work on a whole column on several threads: rows (or any parts) are handed
// out in chunks to jobs threads that run without the GIL, the calling thread
// one of them. Each row's result goes to its own place, so results stand in
// input order however the chunks were shared.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "key_stop.h"

inline constexpr std::size_t ChunkRows = 4096;

// How often the calling thread takes the GIL back, between its chunks, to run
// the interpreter's signal handlers: Ctrl-C's KeyboardInterrupt comes within
// about this long. Rarely enough that waiting for the GIL while other Python
// threads run costs the keying little.
inline constexpr std::chrono::milliseconds SignalCheckInterval{100};

// Keys rows [begin, end). Runs without the GIL on any thread and must not
// touch Python objects.
using KeyRows = std::function<void(std::size_t begin, std::size_t end)>;

// Works on parts [0, parts), each once. Runs without the GIL on any thread
// and must not touch Python objects.
using WorkPart = std::function<void(std::size_t part)>;

// Called with the GIL held; releases it while working. True when every part
// was done; otherwise false with failure set: a failure of the work, or a
// signal handler's exception (Ctrl-C's KeyboardInterrupt), which is then the
// Python exception set and stopped the other threads at their next part.
bool Run_Parts(std::size_t parts, unsigned jobs, const WorkPart& work, matchkey::KeyFailure& failure);

// Run_Parts over rows in chunks of ChunkRows.
bool Key_Rows(std::size_t rows, unsigned jobs, const KeyRows& key, matchkey::KeyFailure& failure);
