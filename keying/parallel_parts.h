// Work split into parts that run side by side, each on a thread of its own.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace matchkey {

// Runs part(0) to part(count-1), part(0) on this thread, and on it too the
// parts the system gives no thread for.
template <class Part>
void In_Parallel(std::size_t count, Part part) {
    std::vector<std::thread> threads;
    std::size_t t = 1;
    try {
        for (; t < count; ++t) threads.emplace_back([&part, t] { part(t); });
    } catch (const std::system_error&) {
        for (; t < count; ++t) part(t);
    }
    part(0);
    for (std::thread& thread : threads) thread.join();
}

// The t-th of parts nearly equal ranges of [0, n).
inline std::pair<std::size_t, std::size_t> Part_Range(std::size_t n, std::size_t parts, std::size_t t) {
    return {n * t / parts, n * (t + 1) / parts};
}

}  // namespace matchkey
