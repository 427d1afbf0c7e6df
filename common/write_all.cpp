/*
 * Both entry points share one loop that repeats a system call until the buffer is out; each
 * supplies its call as a lambda, and only the positioned one uses the running count.
 */
#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace matchkey {

namespace {

// Writes with write_some until bytes are gone; offset moves with them.
template <class WriteSome>
int Write_Whole(const void* data, std::size_t bytes, WriteSome write_some) noexcept {
    const char* p = static_cast<const char*>(data);
    std::uint64_t done = 0;
    while (bytes > 0) {
        const ssize_t n = write_some(p, bytes, done);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno and could repeat forever, so it ends the loop as ENOSPC.
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        p += n;
        bytes -= static_cast<std::size_t>(n);
        done += static_cast<std::uint64_t>(n);
    }
    return 0;
}

}  // namespace

int Write_All(int fd, const void* data, std::size_t bytes) noexcept {
    return Write_Whole(data, bytes, [fd](const char* p, std::size_t n, std::uint64_t) { return ::write(fd, p, n); });
}

int Write_All_At(int fd, const void* data, std::size_t bytes, std::uint64_t offset) noexcept {
    return Write_Whole(data, bytes, [fd, offset](const char* p, std::size_t n, std::uint64_t done) {
        // pwrite leaves the file position alone, so done must be added: after 100 bytes at 4096
        // the next call starts at 4196.
        return ::pwrite(fd, p, n, static_cast<off_t>(offset + done));
    });
}

}  // namespace matchkey
