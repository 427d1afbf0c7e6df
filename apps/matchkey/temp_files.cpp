/*
 * Makes temporary files that lose their name at once and live on through their open descriptor.
 * Open_Temp_File reports failure by nullptr and errno, while Read_Temp_File and TempFile turn
 * failures into TempFileError with the folder in the message.
 */
#include "apps/matchkey/temp_files.h"
#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace matchkey;

std::string Temp_Dir(const std::string& dir) {
    if (!dir.empty()) return dir;
    const char* env = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as not set and gives /tmp.
    return env != nullptr && *env != '\0' ? env : "/tmp";
}

// The file is unlinked as soon as it is made: nothing is left behind on any
// ending, signals and crashes included, and the space returns on close.
std::FILE* Open_Temp_File(const std::string& dir) {
    std::string path = Temp_Dir(dir) + "/matchkey-XXXXXX";
    // mkstemp puts the chosen name in place of the X's in path, so the unlink below removes the
    // file really made.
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

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& dir, int error) {
    throw TempFileError(what + " in " + dir + ": " + std::strerror(error));
}

}  // namespace

void Read_Temp_File(int fd, void* data, std::size_t bytes, std::uint64_t offset, const std::string& dir) {
    char* p = static_cast<char*>(data);
    // pread may return less than asked: when 60 of 100 bytes at offset 500 arrive, the next round
    // asks for 40 at 560.
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, p, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("cannot read a temporary file", dir, errno);
        // The end of the file sets no errno, so this message is made without one.
        if (n == 0) throw TempFileError("a temporary file in " + dir + " ended early");
        p += n;
        bytes -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

TempFile::TempFile(const std::string& dir) : dir_(Temp_Dir(dir)), file_(Open_Temp_File(dir)) {
    if (file_ == nullptr) Fail("cannot make a temporary file", dir_, errno);
    fd_ = ::fileno(file_);
}

void TempFile::Write(const void* data, std::size_t bytes, std::uint64_t offset) {
    if (const int error = Write_All_At(fd_, data, bytes, offset); error != 0) {
        Fail("cannot write a temporary file", dir_, error);
    }
}
