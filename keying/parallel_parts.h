// Work split into parts that run side by side, each on a thread of its own.
#pragma once

#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace matchkey {

// Runs part(0) to part(count-1), part(0) on this thread, and on it too the
// parts the system gives no thread for. What a part throws (running out of
// memory) is thrown here once every part has ended, the first one thrown:
// never out of a thread, which would end the whole process, an interpreter
// or a database server that runs the scoring among them.
template <class Part>
void In_Parallel(std::size_t count, Part part) {
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto run = [&](std::size_t t) noexcept {
        try {
            part(t);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failure_lock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(count > 0 ? count - 1 : 0);
    std::size_t t = 1;
    try {
        for (; t < count; ++t) threads.emplace_back([&run, t] { run(t); });
    } catch (const std::system_error&) {
        for (; t < count; ++t) run(t);
    }
    run(0);
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

// The t-th of parts nearly equal ranges of [0, n).
inline std::pair<std::size_t, std::size_t> Part_Range(std::size_t n, std::size_t parts, std::size_t t) {
    return {n * t / parts, n * (t + 1) / parts};
}

}  // namespace matchkey
