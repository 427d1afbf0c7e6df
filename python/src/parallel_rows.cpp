/*
 * Shares one atomic part counter between the calling thread and its helpers, so that a thread held
 * up by a slow part leaves the rest to the others. A failure goes into one record under the mutex,
 * and a flag then ends every thread's loop at its next part. The GIL is given up for the whole
 * run; only the calling thread takes it back in between, to let signal handlers run.
 */
#include "parallel_rows.h"

#include <Python.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace matchkey;

bool Run_Parts(std::size_t parts, unsigned jobs, const WorkPart& work, KeyFailure& failure) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;  // guards failure
    auto fail = [&](KeyFailure& local) {
        std::lock_guard lock(mutex);
        // A signal handler's exception is already the Python exception set,
        // so it is the one reported.
        if (!failure || local.What == KeyFailure::Kind::Interrupted) failure = local;
        failed = true;
    };
    // Takes parts until none is left or a thread failed; after each,
    // between_parts().
    auto take_parts = [&](auto&& between_parts) {
        // failed is tested before a number is drawn. Each thread may draw one number past the end,
        // which only ends its loop.
        for (std::size_t part; !failed && (part = next++) < parts;) {
            KeyFailure local;
            Catch_Failure(local, [&] { work(part); });
            if (local) fail(local);
            between_parts();
        }
    };

    PyThreadState* state = PyEval_SaveThread();
    {
        // Declared in this inner block so that the joins come before the GIL is taken back and
        // before failure is read without the mutex.
        std::vector<std::jthread> helpers;  // joined on leaving this block
        try {
            const std::size_t count = std::min<std::size_t>(jobs, parts);
            // Counts from 1 because the calling thread works too: 8 jobs for 3 parts start 2
            // helpers, and 0 or 1 jobs start none.
            for (std::size_t w = 1; w < count; ++w) {
                helpers.emplace_back([&] {
                    pthread_setname_np(pthread_self(), "matchkey-key");
                    take_parts([] {});
                });
            }
        } catch (...) {
            // A thread that can't be started counts as a failure of the run: the exception must
            // not leave while the GIL is released, and the helpers already running must stop.
            KeyFailure local;
            Record_Current_Exception(local);
            fail(local);
        }
        auto checked = std::chrono::steady_clock::now();
        take_parts([&] {
            const auto now = std::chrono::steady_clock::now();
            if (now - checked < SignalCheckInterval) return;
            PyEval_RestoreThread(state);
            const bool raised = PyErr_CheckSignals() != 0;
            state = PyEval_SaveThread();
            if (raised) {
                KeyFailure local;
                local.What = KeyFailure::Kind::Interrupted;
                fail(local);
            }
            checked = std::chrono::steady_clock::now();
        });
    }
    PyEval_RestoreThread(state);
    return !failure;
}

bool Key_Rows(std::size_t rows, unsigned jobs, const KeyRows& key, KeyFailure& failure) {
    // Rounds up so that a short last chunk is keyed too: 4097 rows make the chunks [0, 4096) and
    // [4096, 4097), and 0 rows make none.
    return Run_Parts((rows + ChunkRows - 1) / ChunkRows, jobs,
                     [&](std::size_t chunk) { key(chunk * ChunkRows, std::min(rows, (chunk + 1) * ChunkRows)); },
                     failure);
}
