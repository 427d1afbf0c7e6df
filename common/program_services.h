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
// Bytes currently taken and not given back.
inline std::atomic<std::size_t> HeapInUse{0};

// Size of the largest block the heap can still provide.
inline std::size_t Largest_Free_Block() {
    const std::size_t used = HeapInUse.load(std::memory_order_relaxed);
    return used >= HeapCapacity ? 0 : HeapCapacity - used;
}

// A block of size bytes; stops the program with OutOfMemoryExitCode when the
// heap cannot provide it.
inline void* Take_Block(std::size_t size) {
    void* block = nullptr;
    if (size <= Largest_Free_Block()) block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        Stop_Program(OutOfMemoryExitCode,
                     "Out of memory: a block of " + std::to_string(size) +
                         " bytes was asked for; the largest free block is " +
                         std::to_string(Largest_Free_Block()) + " bytes.");
    }
    HeapInUse.fetch_add(size, std::memory_order_relaxed);
    return block;
}

// Gives back a block taken with Take_Block, by the same size.
inline void Give_Back_Block(void* block, std::size_t size) {
    if (block == nullptr) return;
    std::free(block);
    HeapInUse.fetch_sub(size, std::memory_order_relaxed);
}
