// Fitting a run into an address-space limit (ulimit -v, RLIMIT_AS), as batch
// schedulers set one per job. Such a limit counts address space reserved, not
// memory used: glibc's malloc reserves 64 MiB for each arena it makes (one for
// each thread that allocates, up to 8 a core) and each thread reserves its
// stack, so on a machine of many cores these alone may pass the limit, and
// what the grouping needs then finds no room, or does, as the threads happen
// to start. Under a limit the arenas, the default number of jobs and
// --memory's default are sized to leave room for each other.
#pragma once

#include <cstddef>

struct MachineFacts {
    std::size_t AddressSpaceLimit = 0;               // bytes; 0: none
    std::size_t PhysicalMemory = 0;                  // bytes; 0: not known
    std::size_t ThreadStack = std::size_t{8} << 20;  // what a new thread reserves for its stack
    unsigned Cores = 1;
};

struct RunSizes {
    unsigned Jobs = 1;            // threads that key
    std::size_t GroupMemory = 0;  // --memory's default
    int MallocArenas = 0;         // the most malloc arenas to allow; 0: malloc's own default
};

// The machine this process runs on, its limit as it stands now.
MachineFacts Observed_Machine();

// The sizes for a run with --jobs jobs (0: not given). Without a limit: jobs,
// else one a core, and a quarter of the physical memory for grouping. Under
// one, a quarter of it at most for grouping and a quarter for the threads'
// stacks (so fewer jobs than cores where they would not fit; a --jobs given
// is kept), an eighth for malloc's arenas.
RunSizes Fit_Run(const MachineFacts& machine, unsigned jobs);

// Sets malloc's arena count; call before any thread starts.
void Limit_Malloc_Arenas(const RunSizes& sizes);

// The address space this process holds now; 0 when it cannot be told.
std::size_t Address_Space_In_Use();

// Whether writing the groups, which takes need more bytes, fits beside
// in_use under limit (it does without a limit, or when in_use is not known),
// and if not, the --memory below memory (the grouping's, which holds address
// space in proportion to it, though not in a fixed one) that leaves the
// room; Memory is 0 when even the least would not.
struct WritingRoom {
    bool Fits = true;
    std::size_t Memory = 0;  // a whole number of MiB
};
WritingRoom Room_To_Write(std::size_t limit, std::size_t in_use, std::size_t need, std::size_t memory);
