/*
 * Turns what the system reports about this process into the sizes of a run. Observed_Machine
 * gathers the facts, Fit_Run computes sizes from those facts alone without asking the system, and
 * Limit_Malloc_Arenas hands the arena count to malloc. Because the middle step is pure arithmetic,
 * it gives the same sizes for a machine described by hand as for a real one.
 */
#include "apps/matchkey/address_space.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

// What glibc's malloc reserves for an arena (HEAP_MAX_SIZE on 64-bit systems),
// and the most arenas it makes by default.
constexpr std::size_t ArenaBytes = std::size_t{64} << 20;
constexpr unsigned DefaultArenasPerCore = 8;

// The threads each job brings at most at once: one keying, and one grouping
// or writing the groups.
constexpr std::size_t StacksPerJob = 2;

}  // namespace

MachineFacts Observed_Machine() {
    MachineFacts machine;
    rlimit limit{};
    // A failed call or an unlimited setting leaves 0, which Fit_Run takes as no limit.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        machine.AddressSpaceLimit = static_cast<std::size_t>(limit.rlim_cur);
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        machine.PhysicalMemory = static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
    pthread_attr_t attr;
    if (::pthread_getattr_default_np(&attr) == 0) {
        std::size_t stack = 0;
        if (::pthread_attr_getstacksize(&attr, &stack) == 0 && stack > 0) machine.ThreadStack = stack;
        ::pthread_attr_destroy(&attr);
    }
    // hardware_concurrency may return 0 when it cannot tell; the clamp in Fit_Run needs an upper
    // bound of at least 1.
    machine.Cores = std::max(1u, std::thread::hardware_concurrency());
    return machine;
}

RunSizes Fit_Run(const MachineFacts& machine, unsigned jobs) {
    RunSizes sizes;
    sizes.Jobs = jobs > 0 ? jobs : machine.Cores;
    sizes.GroupMemory = machine.PhysicalMemory > 0 ? machine.PhysicalMemory / 4 : std::size_t{1} << 30;
    const std::size_t limit = machine.AddressSpaceLimit;
    if (limit == 0) return sizes;

    const std::size_t quarter = limit / 4;
    if (jobs == 0) {
        const std::size_t per_job = StacksPerJob * std::max<std::size_t>(machine.ThreadStack, 1);
        // With a limit of 1,024,000,000 bytes and 8 MiB stacks, the quarter of 256,000,000 holds
        // 15 pairs of stacks, so 16 cores get 15 jobs.
        sizes.Jobs = static_cast<unsigned>(std::clamp<std::size_t>(quarter / per_job, 1, machine.Cores));
    }
    sizes.GroupMemory = std::min(sizes.GroupMemory, quarter);
    const std::size_t arenas = std::max<std::size_t>(limit / 8 / ArenaBytes, 1);
    // A share that reaches malloc's own default stays 0, so the setting only ever lowers the
    // count.
    if (arenas < std::size_t{DefaultArenasPerCore} * machine.Cores) sizes.MallocArenas = static_cast<int>(arenas);
    return sizes;
}

void Limit_Malloc_Arenas(const RunSizes& sizes) {
    if (sizes.MallocArenas > 0) (void)::mallopt(M_ARENA_MAX, sizes.MallocArenas);
}
