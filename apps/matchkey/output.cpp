#include "apps/matchkey/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

void OutputFile::Write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw OutputError("cannot write " + what_ + ": " + std::strerror(n < 0 ? errno : EIO));
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}
