// Temporary files of one run of the batch tool (the spooled input, the
// dupe grouping's sorted runs). Every file made here is removed when it is
// closed, when the program ends, and when a signal ends it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

// A temporary file could not be made, written or read.
struct TempFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The folder for temporary files: dir, or when empty $TMPDIR, else /tmp.
std::string Temp_Dir(const std::string& dir);

// A new temporary file in dir (see Temp_Dir), open for reading and writing;
// nullptr with errno set when it cannot be made.
std::FILE* Open_Temp_File(const std::string& dir);

// Closes and removes a file from Open_Temp_File.
void Close_Temp_File(std::FILE* file);

// All of bytes at offset of a temporary file in dir (for messages), or
// TempFileError.
void Read_Temp_File(int fd, void* data, std::size_t bytes, std::uint64_t offset, const std::string& dir);

// A temporary file written and read at given offsets; every failure throws
// TempFileError.
class TempFile {
  public:
    explicit TempFile(const std::string& dir);
    ~TempFile() { Close_Temp_File(file_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void Write(const void* data, std::size_t bytes, std::uint64_t offset);
    void Read(void* data, std::size_t bytes, std::uint64_t offset) { Read_Temp_File(fd_, data, bytes, offset, dir_); }

  private:
    std::string dir_;
    std::FILE* file_;
    int fd_ = -1;
};
