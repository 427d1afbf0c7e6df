// An ordered pipeline: one reader, N workers, one taker. The reader fills
// chunks on the calling thread, workers turn each chunk into a result on
// their own threads, and the taker gets the results in the order the chunks
// were read, on a thread of its own. Chunks and results go round again, so
// their storage is reused rather than made anew for every chunk.
//
// The first exception thrown by any stage stops the pipeline: no further
// chunk is read, taken or worked on (work already started runs to its end),
// every thread is joined, and the exception is thrown again to the caller.
// A taker that returns false stops it the same way, without an error.
//
// prepare, when given, is called on every slot's chunk and result before any
// thread starts: what the stages will need, made there, is all made before
// the first result is taken.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

template <typename Chunk, typename Result>
struct PipelineStages {
    std::function<bool(Chunk&)> read;                 // the next chunk; false at the end
    std::function<void(const Chunk&, Result&)> work;  // any worker thread
    std::function<bool(Result&)> take;                // in order; false stops the pipeline
    std::function<void(Chunk&, Result&)> prepare;     // optional; see above
};

// The system refused a thread: the caller knows what to advise.
struct ThreadStartError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <typename Chunk, typename Result>
void Run_Pipeline(unsigned jobs, const PipelineStages<Chunk, Result>& stages) {
    if (jobs == 0) jobs = 1;
    // Reading and taking overlap the work: two chunks more than workers.
    const std::size_t slots_count = jobs + 2;
    struct Slot {
        Chunk chunk{};
        Result result{};
        bool done = false;
    };
    std::vector<Slot> slots(slots_count);
    if (stages.prepare) {
        for (Slot& slot : slots) stages.prepare(slot.chunk, slot.result);
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t read = 0;     // chunks read
    std::size_t started = 0;  // chunks a worker has taken up
    std::size_t taken = 0;    // results taken
    bool input_done = false;
    bool stopped = false;
    std::exception_ptr error;
    auto fail = [&](std::exception_ptr e) {
        std::lock_guard lock(mutex);
        if (!error) error = e;
        stopped = true;
        changed.notify_all();
    };

    std::vector<std::thread> workers;
    std::thread taker;
    // A thread the system refuses stops those already running before the
    // error goes on to the caller.
    auto stop_and_join = [&] {
        {
            std::lock_guard lock(mutex);
            stopped = true;
            changed.notify_all();
        }
        for (std::thread& w : workers) w.join();
        if (taker.joinable()) taker.join();
    };
    try {
        for (unsigned w = 0; w < jobs; ++w) {
            workers.emplace_back([&] {
                for (;;) {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return started < read || input_done || stopped; });
                    if (stopped || started == read) return;
                    Slot& slot = slots[started++ % slots_count];
                    lock.unlock();
                    try {
                        stages.work(slot.chunk, slot.result);
                    } catch (...) {
                        fail(std::current_exception());
                        return;
                    }
                    lock.lock();
                    slot.done = true;
                    changed.notify_all();
                }
            });
        }
        taker = std::thread([&] {
            for (;;) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    return stopped || (taken < read && slots[taken % slots_count].done) ||
                           (input_done && taken == read);
                });
                if (stopped || taken == read) return;
                Slot& slot = slots[taken % slots_count];
                lock.unlock();
                bool go_on = false;
                try {
                    go_on = stages.take(slot.result);
                } catch (...) {
                    fail(std::current_exception());
                    return;
                }
                lock.lock();
                slot.done = false;
                ++taken;
                if (!go_on) stopped = true;
                changed.notify_all();
            }
        });
    } catch (const std::system_error& e) {
        stop_and_join();
        throw ThreadStartError(std::string("cannot start a thread (") + e.what() + ")");
    }

    for (;;) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopped || read - taken < slots_count; });
        if (stopped) break;
        Slot& slot = slots[read % slots_count];
        lock.unlock();
        bool more = false;
        try {
            more = stages.read(slot.chunk);
        } catch (...) {
            fail(std::current_exception());
            break;
        }
        if (!more) break;
        lock.lock();
        ++read;
        changed.notify_all();
    }
    {
        std::lock_guard lock(mutex);
        input_done = true;
        changed.notify_all();
    }
    for (std::thread& w : workers) w.join();
    taker.join();
    if (error) std::rethrow_exception(error);
}
