#include "apps/matchkey/address_space.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

// What glibc's malloc reserves for an arena (HEAP_MAX_SIZE on 64-bit systems),
// and the most arenas it makes by default.
constexpr std::size_t ArenaBytes = std::size_t{64} << 20;
constexpr unsigned DefaultArenasPerCore = 8;

// The threads each job brings at most at once: one keying, and one grouping
// or writing the groups.
constexpr std::size_t StacksPerJob = 2;

constexpr std::size_t Mebibyte = std::size_t{1} << 20;
// Room for what the writing allocates besides its buffers (messages, the
// progress line, the standard library's own).
constexpr std::size_t WritingSlack = Mebibyte;
// The least --memory worth advising: below it the grouping spills so often
// that raising the limit is the better advice.
constexpr std::size_t LeastGroupMemory = Mebibyte;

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
        sizes.Jobs = static_cast<unsigned>(std::clamp<std::size_t>(quarter / per_job, 1, machine.Cores));
    }
    sizes.GroupMemory = std::min(sizes.GroupMemory, quarter);
    const std::size_t arenas = std::max<std::size_t>(limit / 8 / ArenaBytes, 1);
    // The jobs given take their stacks out of what the grouping may hold: a
    // third of what they and the arenas leave, so that the keyed rows, the
    // chunks in flight and the writing have the rest; an eighth of the
    // limit where they leave nothing.
    if (jobs > 0) {
        const std::size_t stacks = std::size_t{jobs} * std::max<std::size_t>(machine.ThreadStack, 1);
        const std::size_t held =
            stacks + std::min(arenas, std::size_t{DefaultArenasPerCore} * machine.Cores) * ArenaBytes;
        sizes.GroupMemory =
            std::min(sizes.GroupMemory, held < limit ? std::max((limit - held) / 3, limit / 8) : limit / 8);
    }
    if (arenas < std::size_t{DefaultArenasPerCore} * machine.Cores) sizes.MallocArenas = static_cast<int>(arenas);
    return sizes;
}

std::size_t Address_Space_In_Use() {
    // The first number of statm is the size in pages.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long pages = 0;
    const bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    const long page = ::sysconf(_SC_PAGESIZE);
    return read && page > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) : 0;
}

WritingRoom Room_To_Write(std::size_t limit, std::size_t in_use, std::size_t need, std::size_t memory) {
    WritingRoom room;
    if (limit == 0 || in_use == 0) return room;
    const std::size_t free = limit > in_use ? limit - in_use : 0;
    if (need <= free && free - need >= WritingSlack) return room;
    room.Fits = false;
    // What the grouping holds for each byte of --memory depends on the rows (their fields are kept
    // once for rows alike) and, once it has spilled, on the ranges it reads back and the heap the merge
    // leaves: the advice takes three times what is short, so that the size it names works.
    const std::size_t short_by = need + WritingSlack - free;
    const std::size_t cut = 3 * short_by;
    if (memory < cut + LeastGroupMemory) return room;
    room.Memory = (memory - cut) / Mebibyte * Mebibyte;
    if (room.Memory < LeastGroupMemory) room.Memory = 0;
    return room;
}

void Limit_Malloc_Arenas(const RunSizes& sizes) {
    if (sizes.MallocArenas > 0) (void)::mallopt(M_ARENA_MAX, sizes.MallocArenas);
}
