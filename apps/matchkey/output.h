// Standard output, or any file descriptor, written without a copy through a
// stream buffer; every failed write is an error.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// The output could not be written.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OutputFile {
  public:
    // what: the file as messages name it.
    explicit OutputFile(int fd, std::string what = "the output") : fd_(fd), what_(std::move(what)) {}
    // All of text, or OutputError.
    void Write(std::string_view text);

  private:
    int fd_;
    std::string what_;
};

// Where a run's output goes: standard output, or with --output a file that
// is written beside its target, unnamed until the run ends, and only then
// put in the target's place, so that a run that fails or is stopped leaves
// the target as it was and nothing behind. A target that is no regular file
// (/dev/null, a pipe) is written directly.
class OutputTarget {
  public:
    // path: the target; "" or "-" for standard output. Throws OutputError
    // when the file cannot be made.
    explicit OutputTarget(const std::string& path);
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    int Fd() const { return fd_; }
    // The output as messages name it: "the output" or the target's name.
    const std::string& What() const { return what_; }
    // Puts the file written in the target's place (nothing for standard
    // output); OutputError when that fails, the target then as it was.
    void Commit();

  private:
    std::string path_;
    std::string what_ = "the output";
    int fd_;
    bool own_ = false;      // fd_ is a file opened here
    bool replace_ = false;  // fd_ is the new file, to be put in the target's place
    std::string named_;     // where no unnamed file could be made: the new file's name
};
