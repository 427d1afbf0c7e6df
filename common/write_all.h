// Writing all of a buffer to a file descriptor, going on after a short write
// or an interrupted one. Only write() and pwrite() are called, so a signal
// handler may use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace matchkey {

// 0 when all of it was written; else the errno of the write that failed
// (ENOSPC for one that wrote nothing).
int Write_All(int fd, const void* data, std::size_t bytes) noexcept;
// The same at offset, which the file's position does not move from.
int Write_All_At(int fd, const void* data, std::size_t bytes, std::uint64_t offset) noexcept;

}  // namespace matchkey
