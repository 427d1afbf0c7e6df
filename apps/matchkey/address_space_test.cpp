/*
 * Checks the sizing arithmetic of Fit_Run on machines made up by hand, so the results do not
 * depend on the computer or the limits the test runs under.
 */
#include "apps/matchkey/address_space.h"

#include <gtest/gtest.h>

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t GiB = std::size_t{1} << 30;

TEST(AddressSpaceTest, RunsAreSizedToTheLimit) {
    struct Case {
        const char* what;
        std::size_t limit;
        unsigned cores;
        unsigned jobs;  // --jobs; 0: not given
        unsigned expected_jobs;
        std::size_t expected_memory;
        int expected_arenas;
    };
    // In the 1,024,000,000-byte cases an eighth is 128,000,000 bytes, which holds one whole 64 MiB
    // arena. At 64 MiB an eighth holds none, and the floor of one applies.
    const Case cases[] = {
        {"no limit: a job a core, a quarter of memory, malloc's arenas", 0, 64, 0, 64, 4 * GiB, 0},
        {"no limit, --jobs kept", 0, 4, 100, 100, 4 * GiB, 0},
        {"ulimit -v 1000000 on 16 cores", 1000000 * 1024, 16, 0, 15, 1000000 * 1024 / 4, 1},
        {"the same on 4 cores", 1000000 * 1024, 4, 0, 4, 1000000 * 1024 / 4, 1},
        {"a small limit: one job", 64 * MiB, 16, 0, 1, 16 * MiB, 1},
        {"a small limit, --jobs kept", 64 * MiB, 16, 8, 8, 16 * MiB, 1},
        {"4 GiB: eight arenas", 4 * GiB, 64, 0, 64, 1 * GiB, 8},
        {"a limit above the arenas malloc makes by itself", 256 * GiB, 2, 0, 2, 4 * GiB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFacts machine;
        machine.AddressSpaceLimit = c.limit;
        // A quarter of this is the 4 GiB expected wherever the limit does not cut it; two of the
        // stacks below make 16 MiB a job.
        machine.PhysicalMemory = 16 * GiB;
        machine.ThreadStack = 8 * MiB;
        machine.Cores = c.cores;
        const RunSizes sizes = Fit_Run(machine, c.jobs);
        EXPECT_EQ(sizes.Jobs, c.expected_jobs);
        EXPECT_EQ(sizes.GroupMemory, c.expected_memory);
        EXPECT_EQ(sizes.MallocArenas, c.expected_arenas);
    }
}

}  // namespace
