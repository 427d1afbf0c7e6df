/*
 * Checks the sizing arithmetic for runs under an address-space limit, with made-up machine
 * figures, so results don't depend on the host or its ulimit. One table drives Fit_Run, which
 * picks jobs, grouping memory and malloc arenas; the other drives Room_To_Write, which decides
 * whether the writing fits and what smaller --memory to advise. The expected values follow the
 * divisors and slack in address_space.cpp, so a change there has to be worked through both tables.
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
    // For 1000000 KiB on 16 cores, a quarter of the limit is 256000000 bytes; at 16 MiB of stacks
    // per job that holds 15 jobs, and an eighth holds one whole 64 MiB arena.
    const Case cases[] = {
        {"no limit: a job a core, a quarter of memory, malloc's arenas", 0, 64, 0, 64, 4 * GiB, 0},
        {"no limit, --jobs kept", 0, 4, 100, 100, 4 * GiB, 0},
        {"ulimit -v 1000000 on 16 cores", 1000000 * 1024, 16, 0, 15, 1000000 * 1024 / 4, 1},
        {"the same on 4 cores", 1000000 * 1024, 4, 0, 4, 1000000 * 1024 / 4, 1},
        {"a small limit: one job", 64 * MiB, 16, 0, 1, 16 * MiB, 1},
        {"a small limit, --jobs kept: their stacks leave the grouping an eighth", 64 * MiB, 16, 8, 8, 8 * MiB, 1},
        {"ulimit -v 1000000, --jobs 64: a third of what the stacks and arena leave", 1000000 * 1024, 16, 64, 64,
         (1000000 * 1024 - 64 * 8 * MiB - 64 * MiB) / 3, 1},
        {"4 GiB: eight arenas", 4 * GiB, 64, 0, 64, 1 * GiB, 8},
        {"a limit above the arenas malloc makes by itself", 256 * GiB, 2, 0, 2, 4 * GiB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFacts machine;
        machine.AddressSpaceLimit = c.limit;
        // A quarter of this gives the 4 GiB expected without a limit, and also caps the 256 GiB
        // case, where a quarter of the limit would be 64 GiB.
        machine.PhysicalMemory = 16 * GiB;
        machine.ThreadStack = 8 * MiB;
        machine.Cores = c.cores;
        const RunSizes sizes = Fit_Run(machine, c.jobs);
        EXPECT_EQ(sizes.Jobs, c.expected_jobs);
        EXPECT_EQ(sizes.GroupMemory, c.expected_memory);
        EXPECT_EQ(sizes.MallocArenas, c.expected_arenas);
    }
}

// The --memory advised when the writing of the groups does not fit: less by
// three times what is short, in whole MiB, none below 1 MiB.
TEST(AddressSpaceTest, RoomToWriteTheGroups) {
    struct Case {
        const char* what;
        std::size_t limit, in_use, need, memory;
        bool fits;
        std::size_t advised;
    };
    // Short by 2 MiB: 20 MiB are free, while 21 plus 1 of slack are needed, so 6 comes off 16 and
    // leaves 10.
    const Case cases[] = {
        {"no limit", 0, 50 * MiB, 100 * MiB, 16 * MiB, true, 0},
        {"what is held not known", 60 * MiB, 0, 100 * MiB, 16 * MiB, true, 0},
        {"room with a MiB to spare", 60 * MiB, 40 * MiB, 19 * MiB, 16 * MiB, true, 0},
        // The advice takes three times what is short off --memory.
        {"short by 2 MiB with the spare", 60 * MiB, 40 * MiB, 21 * MiB, 16 * MiB, false, 10 * MiB},
        {"nothing free", 60 * MiB, 60 * MiB, 4 * MiB, 16 * MiB, false, 1 * MiB},
        {"no --memory leaves the room", 60 * MiB, 50 * MiB, 30 * MiB, 16 * MiB, false, 0},
        {"only the least would", 60 * MiB, 50 * MiB, 14 * MiB, 16 * MiB, false, 1 * MiB},
        {"only less than the least would", 60 * MiB, 50 * MiB, 14 * MiB + MiB / 2, 16 * MiB, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WritingRoom room = Room_To_Write(c.limit, c.in_use, c.need, c.memory);
        EXPECT_EQ(room.Fits, c.fits);
        EXPECT_EQ(room.Memory, c.advised);
    }
}

}  // namespace
