#include "apps/matchkey/output.h"
#include "common/write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

using namespace matchkey;

void OutputFile::Write(std::string_view text) {
    if (const int error = Write_All(fd_, text.data(), text.size()); error != 0) {
        throw OutputError("cannot write " + what_ + ": " + std::strerror(error));
    }
}

namespace {

std::string Folder_Of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside path that no file has yet, for the new file.
std::string Name_Beside(const std::string& path, int attempt) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".matchkey-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

}  // namespace

OutputTarget::OutputTarget(const std::string& path) : path_(path), fd_(STDOUT_FILENO) {
    if (path.empty() || path == "-") return;
    what_ = path;
    own_ = true;
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    // A symbolic link is followed, as a shell's > follows it: the file it
    // names is the one replaced, and the link stays.
    struct stat link {};
    if (exists && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            path_ = resolved;
            std::free(resolved);
        }
    }
    if (exists && !S_ISREG(target.st_mode)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) throw OutputError("cannot open " + path + ": " + std::strerror(errno));
        return;
    }
    replace_ = true;
    const mode_t mode = exists ? (target.st_mode & 07777) : 0666;
    // An unnamed file in the target's folder: nothing is left of it on any
    // ending until it is named.
    fd_ = ::open(Folder_Of(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    for (int attempt = 0; fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EEXIST) && attempt < 100;
         ++attempt) {
        named_ = Name_Beside(path_, attempt);  // a file system without unnamed files
        fd_ = ::open(named_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0) named_.clear();
    }
    if (fd_ < 0) throw OutputError("cannot write " + path + ": " + std::strerror(errno));
    if (exists) (void)::fchmod(fd_, mode);  // the target's mode, whatever the umask
}

OutputTarget::~OutputTarget() {
    if (own_ && fd_ >= 0) ::close(fd_);
    if (!named_.empty()) ::unlink(named_.c_str());
}

void OutputTarget::Commit() {
    if (!own_) return;
    const auto failed = [&](int error) { return OutputError("cannot write " + path_ + ": " + std::strerror(error)); };
    if (replace_) {
        if (::fsync(fd_) != 0) throw failed(errno);
        if (named_.empty()) {
            // Named beside the target first: a link cannot write over a file.
            const std::string fd_path = "/proc/self/fd/" + std::to_string(fd_);
            for (int attempt = 0;; ++attempt) {
                named_ = Name_Beside(path_, attempt);
                if (::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, named_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
                const int error = errno;
                named_.clear();
                if (error != EEXIST || attempt == 100) throw failed(error);
            }
        }
        if (::rename(named_.c_str(), path_.c_str()) != 0) throw failed(errno);
        named_.clear();
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) throw failed(errno);
}
