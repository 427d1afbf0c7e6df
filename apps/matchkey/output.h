// Standard output, or any file descriptor, written without a copy through a
// stream buffer; every failed write is an error.
#pragma once

#include <stdexcept>
#include <string_view>

// The output could not be written.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OutputFile {
  public:
    explicit OutputFile(int fd) : fd_(fd) {}
    // All of text, or OutputError.
    void Write(std::string_view text);

  private:
    int fd_;
};
