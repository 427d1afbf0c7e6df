#include "parallel_rows.h"

#include <Python.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

bool Key_Rows(std::size_t rows, unsigned jobs, const KeyRows& key, KeyFailure& failure) {
    const std::size_t chunks = (rows + ChunkRows - 1) / ChunkRows;
    PyThreadState* state = PyEval_SaveThread();
    if (jobs <= 1 || chunks <= 1) {
        Catch_Failure(failure, [&] { key(0, rows); });
    } else {
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::mutex mutex;  // guards failure
        auto fail = [&](KeyFailure& local) {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::move(local);
            failed = true;
        };
        auto work = [&] {
            pthread_setname_np(pthread_self(), "matchkey-key");
            for (std::size_t chunk; !failed && (chunk = next++) < chunks;) {
                KeyFailure local;
                Catch_Failure(local, [&] { key(chunk * ChunkRows, std::min(rows, (chunk + 1) * ChunkRows)); });
                if (local) fail(local);
            }
        };
        std::vector<std::jthread> workers;  // joined on leaving this block
        try {
            const std::size_t count = std::min<std::size_t>(jobs, chunks);
            for (std::size_t w = 0; w < count; ++w) workers.emplace_back(work);
        } catch (...) {
            KeyFailure local;
            Record_Current_Exception(local);
            fail(local);
        }
    }
    PyEval_RestoreThread(state);
    return !failure;
}
