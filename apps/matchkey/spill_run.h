// Sorted runs in a temporary file, written and read back through a buffer:
// the dupe grouping's runs of entries and the group sort's runs of records
// of any length go through these two.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "apps/matchkey/temp_files.h"

// Appends bytes to a temporary file from offset on, buffer_bytes at a time.
class SpillWriter {
  public:
    SpillWriter(TempFile& file, std::uint64_t offset, std::size_t buffer_bytes)
        : file_(&file),
          offset_(offset),
          capacity_(std::max<std::size_t>(buffer_bytes, 1)),
          buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

    void Put(const void* bytes, std::size_t n) {
        if (n > capacity_ - used_) Flush();
        if (n >= capacity_) {  // larger than the buffer: written as it is
            file_->Write(bytes, n, offset_);
            offset_ += n;
            return;
        }
        std::memcpy(buffer_.get() + used_, bytes, n);
        used_ += n;
    }
    void Put(std::string_view bytes) { Put(bytes.data(), bytes.size()); }
    void Flush() {
        if (used_ == 0) return;
        file_->Write(buffer_.get(), used_, offset_);
        offset_ += used_;
        used_ = 0;
    }
    // Where the next byte goes.
    std::uint64_t Offset() const { return offset_ + used_; }

  private:
    TempFile* file_;
    std::uint64_t offset_;  // where the buffer's bytes go
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// Reads the bytes of a run, from offset on, back through a buffer of about
// buffer_bytes (more when an item asked for is longer).
class SpillReader {
  public:
    SpillReader(TempFile& file, std::uint64_t offset, std::uint64_t bytes, std::size_t buffer_bytes)
        : file_(&file), offset_(offset), left_(bytes), buffer_(std::max<std::size_t>(buffer_bytes, 1)) {}

    // Whether n bytes from the current place on are in the buffer, reading
    // on as needed; false when the run has fewer left.
    bool Have(std::size_t n) {
        if (filled_ - at_ >= n) return true;
        if (filled_ - at_ + left_ < n) return false;
        std::memmove(buffer_.data(), buffer_.data() + at_, filled_ - at_);
        filled_ -= at_;
        at_ = 0;
        if (buffer_.size() < n) buffer_.resize(n);
        const auto more = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer_.size() - filled_));
        file_->Read(buffer_.data() + filled_, more, offset_);
        offset_ += more;
        left_ -= more;
        filled_ += more;
        return true;
    }
    // The current place; the bytes Have said are there hold until the next Have.
    const char* At() const { return buffer_.data() + at_; }
    void Skip(std::size_t n) { at_ += n; }

  private:
    TempFile* file_;
    std::uint64_t offset_;  // of the first byte not yet read
    std::uint64_t left_;    // bytes of the run not yet read
    std::vector<char> buffer_;
    std::size_t filled_ = 0;
    std::size_t at_ = 0;
};
