// Program services every module may use: one heap with blocks taken and given
// back by size, and the stop that ends the program with an exit code.
//
// Both are header-only so that the match keys and the text-screen toolkit share
// a single instance without the match keys depending on the screen.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace matchkey {

// Exit status of the out-of-memory stop: the errno value of "not enough
// memory". It differs from 0 (normal end) and 10 (form-engine error).
inline constexpr int OutOfMemoryExitCode = 12;

// ---- The stop ----------------------------------------------------------------

// Runs before the default stop prints its message and exits; the terminal
// backend sets it to give the terminal back first.
inline void No_Cleanup() {}
inline void (*Stop_Cleanup_Hook)() = No_Cleanup;

// Ends the program: cleanup, the message (if any) on standard error, exit.
inline void Exit_Stop(int exit_code, std::string_view message) {
    Stop_Cleanup_Hook();
    if (!message.empty()) {
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    std::exit(exit_code);
}

// Replaceable: tests put a procedure here that throws, to observe the code.
// A replacement must not return.
using StopProc = void (*)(int exit_code, std::string_view message);
inline StopProc Stop_Hook = Exit_Stop;

[[noreturn]] inline void Stop_Program(int exit_code, std::string_view message = {}) {
    Stop_Hook(exit_code, message);
    std::_Exit(exit_code);  // only reached when a replacement returned
}

// ---- The heap ----------------------------------------------------------------

// Setting: how many bytes the heap may hand out at once. Tests lower it.
inline std::size_t HeapCapacity = std::size_t{256} << 20;
// Bytes held from the system: blocks taken and not given back, and the blocks
// kept for reuse below.
inline std::atomic<std::size_t> HeapInUse{0};

// Blocks given back are kept, a few of one size per thread, for the next take
// of that size: every key computation takes and gives back the same 450 bytes,
// and this spares it the general allocator and the shared count. Kept blocks
// still count as free space for their own thread.
struct RecentBlockCache {
    static constexpr int Capacity = 4;
    std::size_t size = 0;
    int count = 0;
    void* blocks[Capacity] = {};

    std::size_t Bytes() const { return size * static_cast<std::size_t>(count); }
    // Hands the kept blocks back to the system.
    void Release() {
        HeapInUse.fetch_sub(Bytes(), std::memory_order_relaxed);
        while (count > 0) std::free(blocks[--count]);
    }
    ~RecentBlockCache() { Release(); }
};
inline thread_local RecentBlockCache RecentBlocks;

// Size of the largest block the heap can still provide.
inline std::size_t Largest_Free_Block() {
    const std::size_t held = HeapInUse.load(std::memory_order_relaxed);
    const std::size_t free = held >= HeapCapacity ? 0 : HeapCapacity - held;
    return free + RecentBlocks.Bytes();
}

// A block of size bytes; stops the program with OutOfMemoryExitCode when the
// heap cannot provide it.
inline void* Take_Block(std::size_t size) {
    RecentBlockCache& cache = RecentBlocks;
    if (cache.count > 0 && cache.size == size) return cache.blocks[--cache.count];

    void* block = nullptr;
    if (size <= Largest_Free_Block()) {
        cache.Release();  // the kept blocks may be needed to make room
        HeapInUse.fetch_add(size, std::memory_order_relaxed);
        block = std::malloc(size == 0 ? 1 : size);
        if (block == nullptr) HeapInUse.fetch_sub(size, std::memory_order_relaxed);
    }
    if (block == nullptr) {
        Stop_Program(OutOfMemoryExitCode, "Out of memory: a block of " + std::to_string(size) +
                                              " bytes was asked for; the largest free block is " +
                                              std::to_string(Largest_Free_Block()) + " bytes.");
    }
    return block;
}

// Gives back a block taken with Take_Block, by the same size.
inline void Give_Back_Block(void* block, std::size_t size) {
    if (block == nullptr) return;
    RecentBlockCache& cache = RecentBlocks;
    if (cache.count == 0) cache.size = size;
    if (cache.size == size && cache.count < RecentBlockCache::Capacity) {
        cache.blocks[cache.count++] = block;
        return;
    }
    HeapInUse.fetch_sub(size, std::memory_order_relaxed);
    std::free(block);
}

}  // namespace matchkey
