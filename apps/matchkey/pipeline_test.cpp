/*
 * Runs Run_Pipeline with stages that only count, then with the real row reader and Key_Chunk.
 * Counting_Stages builds a working set of stages, and the tests wrap or replace single stages to
 * observe or break them. The results collect in vectors that the take stage fills on the taker's
 * thread; the tests look at them only after Run_Pipeline has returned, when every thread is
 * joined.
 */
#include "apps/matchkey/pipeline.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apps/matchkey/chunk_reader.h"
#include "apps/matchkey/row_keyer.h"

namespace {

// Chunks numbered from 0; work takes longer for some, so that results are
// ready out of order.
struct Numbered {
    // -1 marks storage that no stage has filled yet.
    int n = -1;
};

// The take stage holds a reference to taken, which must outlive the run. The counter is shared, so
// copies of the read stage go on counting from the same place rather than starting again at 0.
PipelineStages<Numbered, Numbered> Counting_Stages(int count, std::vector<int>& taken) {
    auto next = std::make_shared<int>(0);
    PipelineStages<Numbered, Numbered> stages;
    stages.read = [next, count](Numbered& chunk) {
        if (*next == count) return false;
        chunk.n = (*next)++;
        return true;
    };
    stages.work = [](const Numbered& chunk, Numbered& result) {
        // Chunks 0, 3, 6 and so on are held back, so with several workers 1 and 2 can be done
        // before 0, and the taker has to wait for 0.
        if (chunk.n % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        result.n = chunk.n;
    };
    stages.take = [&taken](Numbered& result) {
        taken.push_back(result.n);
        return true;
    };
    return stages;
}

TEST(Pipeline, ResultsAreTakenInTheOrderRead) {
    // With 8 jobs there are 10 slots, so 200 chunks go round them 20 times and reuse is tested
    // too.
    for (unsigned jobs : {1u, 2u, 8u}) {
        std::vector<int> taken;
        Run_Pipeline(jobs, Counting_Stages(200, taken));
        std::vector<int> expected(200);
        for (int i = 0; i < 200; ++i) expected[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(taken, expected) << jobs << " jobs";
    }
}

// Every slot is prepared before the first chunk is read, and a failing
// prepare stops the pipeline before anything is read or taken.
TEST(Pipeline, EverySlotIsPreparedFirst) {
    for (unsigned jobs : {1u, 3u}) {
        std::vector<int> taken;
        PipelineStages<Numbered, Numbered> stages = Counting_Stages(50, taken);
        int prepared = 0;
        bool read_before_prepared = false;
        // A copy, since the new read stage calls the old one and would otherwise call itself.
        const auto read = stages.read;
        stages.read = [&](Numbered& chunk) {
            // There are two slots more than workers: 3 for one job, 5 for three. Prepare and read
            // both run on the calling thread, so a plain int will do.
            read_before_prepared |= prepared != static_cast<int>(jobs) + 2;
            return read(chunk);
        };
        stages.prepare = [&](Numbered& chunk, Numbered& result) {
            EXPECT_EQ(chunk.n, -1);
            EXPECT_EQ(result.n, -1);
            ++prepared;
        };
        Run_Pipeline(jobs, stages);
        EXPECT_FALSE(read_before_prepared) << jobs << " jobs";
        EXPECT_EQ(taken.size(), 50u);

        taken.clear();
        stages.prepare = [](Numbered&, Numbered&) { throw std::bad_alloc(); };
        EXPECT_THROW(Run_Pipeline(jobs, stages), std::bad_alloc);
        EXPECT_TRUE(taken.empty());
    }
}

TEST(Pipeline, NoInput) {
    std::vector<int> taken;
    Run_Pipeline(4, Counting_Stages(0, taken));
    EXPECT_TRUE(taken.empty());
}

// A stage that fails stops the pipeline: nothing from the failing chunk on
// is taken (a failed read or work may also cut short the taking of results
// before it), the reader stops soon after, and the caller gets the error.
TEST(Pipeline, AFailingStageStopsItAndReportsTheError) {
    enum class Failing { Taker, Worker, Reader, TakerStops };
    for (Failing failing : {Failing::Taker, Failing::Worker, Failing::Reader, Failing::TakerStops}) {
        for (unsigned jobs : {1u, 4u}) {
            std::vector<int> taken;
            std::atomic<int> read{0};
            // Far more chunks than are needed to reach the failure at 10, so the input cannot run
            // out first.
            auto stages = Counting_Stages(100000, taken);
            auto read_one = stages.read;
            stages.read = [&, read_one](Numbered& chunk) {
                // Ten chunks, 0 to 9, have been read by then; the eleventh call throws.
                if (failing == Failing::Reader && read == 10) throw std::runtime_error("cannot read");
                ++read;
                return read_one(chunk);
            };
            auto work_one = stages.work;
            stages.work = [&, work_one](const Numbered& chunk, Numbered& result) {
                if (failing == Failing::Worker && chunk.n == 10) throw std::runtime_error("cannot work");
                work_one(chunk, result);
            };
            stages.take = [&](Numbered& result) {
                if (failing == Failing::Taker && result.n == 10) throw std::runtime_error("cannot write");
                taken.push_back(result.n);
                // Number 10 is recorded before the stop, which makes 11 results; a taker that
                // throws does so before recording it, which leaves 10.
                return !(failing == Failing::TakerStops && result.n == 10);
            };
            const auto name = std::to_string(static_cast<int>(failing)) + " with " + std::to_string(jobs) + " jobs";
            if (failing == Failing::TakerStops) {
                EXPECT_NO_THROW(Run_Pipeline(jobs, stages)) << name;
            } else {
                EXPECT_THROW(Run_Pipeline(jobs, stages), std::runtime_error) << name;
            }
            if (failing == Failing::Taker || failing == Failing::TakerStops) {
                EXPECT_EQ(taken.size(), failing == Failing::TakerStops ? 11u : 10u) << name;
            } else {
                // Result 10 never becomes ready here, so the taker cannot pass it, but the stop
                // may come before it has taken all of 0 to 9.
                EXPECT_LE(taken.size(), 10u) << name;
            }
            for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], static_cast<int>(i)) << name;
            // At most 10 results are taken before the stop and jobs + 2 slots can be filled beyond
            // them: 13 reads with one job, within the limit of 14.
            EXPECT_LE(read, 10 + static_cast<int>(jobs) + 3) << name;  // no more than the chunks in flight
        }
    }
}

// Keying through the pipeline, a bad row in every place of the input: the
// other rows come out in order, the bad one is reported on its own line.
TEST(Pipeline, ABadRowAnywhereInAChunk) {
    constexpr int Rows = 24;
    for (int bad = 0; bad < Rows; ++bad) {
        std::string input;
        // The bad row has two fields where HeaderFields says one.
        for (int r = 0; r < Rows; ++r) input += r == bad ? "Bad,row\n" : "Name " + std::to_string(r) + "\n";
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // The writer closes its end when all is written; without that the reader would never see
        // the end of the input.
        std::thread writer([&] {
            ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
            ::close(fds[1]);
        });
        ChunkReader reader(fds[0], ',', 1000, 40);  // chunks of a few rows
        RowKeying keying;
        keying.Kind = KeyKind::Name;
        keying.Columns.Name = 0;
        keying.HeaderFields = 1;
        PipelineStages<InputChunk, KeyedChunk> stages;
        stages.read = [&](InputChunk& chunk) { return reader.Next(chunk); };
        stages.work = [&](const InputChunk& chunk, KeyedChunk& result) { Key_Chunk(chunk, keying, result); };
        std::string out;
        std::vector<long> bad_lines;
        long line = 1;
        stages.take = [&](KeyedChunk& result) {
            out += result.Out;
            // row.Line counts from 0 within its chunk, and line is the number of the chunk's first
            // line, so it may advance only afterwards. If the first chunk had 5 lines, a bad
            // second row in the next would give 6 + 1 = 7. This relies on results coming in order.
            for (const BadRow& row : result.BadRows) bad_lines.push_back(line + row.Line);
            line += result.Lines;
            return true;
        };
        Run_Pipeline(3, stages);
        writer.join();
        ::close(fds[0]);
        std::string names;
        // Keeps what stands before the first comma of each output line. Each line must end in a
        // newline: a failed find would wrap round to 0 and start the loop over.
        for (std::size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
            names += out.substr(at, out.find(',', at) - at) + ";";
        }
        std::string expected;
        for (int r = 0; r < Rows; ++r) {
            if (r != bad) expected += "Name " + std::to_string(r) + ";";
        }
        EXPECT_EQ(names, expected) << "bad row " << bad;
        EXPECT_EQ(bad_lines, std::vector<long>{bad + 1}) << "bad row " << bad;
        // The bad row counts as a line too, so line ends one past the 24 rows.
        EXPECT_EQ(line, Rows + 1) << "bad row " << bad;
    }
}

}  // namespace
