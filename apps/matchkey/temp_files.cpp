#include "apps/matchkey/temp_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string Temp_Dir(const std::string& dir) {
    if (!dir.empty()) return dir;
    const char* env = std::getenv("TMPDIR");
    return env != nullptr && *env != '\0' ? env : "/tmp";
}

// The file is unlinked as soon as it is made: nothing is left behind on any
// ending, signals and crashes included, and the space returns on close.
std::FILE* Open_Temp_File(const std::string& dir) {
    std::string path = Temp_Dir(dir) + "/matchkey-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return nullptr;
    ::unlink(path.c_str());
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        const int error = errno;  // for the caller, whatever close does
        ::close(fd);
        errno = error;
    }
    return file;
}

void Close_Temp_File(std::FILE* file) {
    if (file != nullptr) std::fclose(file);
}
