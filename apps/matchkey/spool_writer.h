// Text appended to a temporary file on a thread of its own, so that whoever
// hands it over goes on at once; several of these spread the writing over
// several files. Reads of what is written may go on at any offset once Flush
// has returned.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/matchkey/temp_files.h"

class SpoolWriter {
  public:
    // Throws TempFileError when the file cannot be made.
    explicit SpoolWriter(const std::string& temp_dir);
    ~SpoolWriter();
    SpoolWriter(const SpoolWriter&) = delete;
    SpoolWriter& operator=(const SpoolWriter&) = delete;

    // Takes text's contents to be written after everything put before and
    // returns where in the file they will be; text is left empty, perhaps
    // with storage of an earlier text to reuse. Waits while the writing is
    // far behind. Throws TempFileError when an earlier write failed.
    std::uint64_t Put(std::string& text);
    // Waits until everything put is in the file; throws TempFileError when
    // a write failed.
    void Flush();

    int Fd() const { return fd_; }

  private:
    void Write_Queued();
    int Write(const std::string& text) const;
    void Throw_If_Failed() const;

    std::string dir_;
    std::FILE* file_ = nullptr;
    int fd_ = -1;
    std::uint64_t put_bytes_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;    // put, not yet written
    std::vector<std::string> spares_;  // written, storage to reuse
    bool writing_ = false;             // the thread holds a text
    bool closing_ = false;
    int error_ = 0;       // errno of the first failed write
    std::thread thread_;  // none: Put writes at once
};
