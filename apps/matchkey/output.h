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
