#include "apps/matchkey/review_decisions.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "apps/matchkey/chunk_reader.h"
#include "common/write_all.h"

using namespace matchkey;

namespace {

std::string Read_All(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw InputError("cannot open the decisions " + path + ": " + std::strerror(errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw InputError("cannot read the decisions " + path + ": " + std::strerror(error));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The decisions in text, anything unreadable an InputError as the input's are.
ReviewDecisions Parsed(std::string_view text, const std::string& path) {
    try {
        return Parse_Decisions(text, path);
    } catch (const DecisionsError& e) {
        throw InputError(e.what());
    }
}

}  // namespace

ReviewDecisions Read_Decisions(const std::string& path) { return Parsed(Read_All(path), path); }

DecisionsWriter::DecisionsWriter(const std::string& path, MatchRule rule) : path_(path) {
    // Appended to, so that every line lands after the last whatever else has the file open.
    fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw InputError("cannot open the decisions " + path + ": " + std::strerror(errno));
    std::string text;
    try {
        // Held until the writer closes the file: two reviews writing one file would mix their
        // decisions, each reading the other's lines as its own.
        int locked;
        while ((locked = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
            throw InputError("the decisions " + path +
                             " are being written by another matchkey review: end that one first, or give "
                             "--decisions another file");
        }
        if (locked != 0) throw InputError("cannot lock the decisions " + path + ": " + std::strerror(errno));
        text = Read_All(path);
        const std::string_view whole = Whole_Lines(text);
        // A file without a whole line is new, or holds the start of the heading (the review ended while
        // writing it); anything else is some other file, which stays as it is.
        if (whole.empty() && !Decisions_Heading(rule).starts_with(text)) {
            throw InputError("the decisions " + path +
                             " hold no decisions of matchkey review: give --decisions "
                             "a file of their own");
        }
        if (whole.empty()) {
            if (::ftruncate(fd_, 0) != 0)
                throw InputError("cannot write the decisions " + path + ": " + std::strerror(errno));
            Write(Decisions_Heading(rule));
            return;
        }
        const ReviewDecisions earlier = Parsed(whole, path);
        if (earlier.Rule != rule) {
            throw InputError("the decisions " + path + " are of the rule " +
                             std::string(Match_Rule_Name(earlier.Rule)) + ", not " +
                             std::string(Match_Rule_Name(rule)));
        }
        if (whole.size() != text.size() && ::ftruncate(fd_, static_cast<off_t>(whole.size())) != 0) {
            throw InputError("cannot write the decisions " + path + ": " + std::strerror(errno));
        }
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

DecisionsWriter::~DecisionsWriter() { ::close(fd_); }

void DecisionsWriter::Write(const std::string& line) {
    const std::string text = line + "\n";
    // One write at the end (the file is opened to append), so that a line is whole or cut short,
    // never mixed.
    int error = Write_All(fd_, text.data(), text.size());
    if (error == 0 && ::fdatasync(fd_) != 0) error = errno;
    if (error != 0) throw InputError("cannot write the decisions " + path_ + ": " + std::strerror(error));
}
