/*
 * Hands texts to a background thread that appends them to one temporary file. Put fixes a text's
 * offset from the sizes put so far and queues its storage, the thread writes in queue order, and
 * used strings go back to Put through spares_. One mutex guards the queue, the flags and error_,
 * and a single condition variable serves all the waits, which is why changes are told with
 * notify_all. put_bytes_ is counted outside the lock, so Put is for one calling thread.
 */
#include "apps/matchkey/spool_writer.h"
#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

using namespace matchkey;

namespace {

// Texts waiting at most: enough to keep the thread busy, few enough to hold
// little memory.
constexpr std::size_t MostQueued = 2;

}  // namespace

SpoolWriter::SpoolWriter(const std::string& temp_dir) : dir_(Temp_Dir(temp_dir)), file_(Open_Temp_File(temp_dir)) {
    if (file_ == nullptr) {
        throw TempFileError("cannot make a temporary file in " + dir_ + ": " + std::strerror(errno));
    }
    fd_ = ::fileno(file_);
    try {
        // Started only once fd_ is set, since the thread writes through it.
        thread_ = std::thread([this] { Write_Queued(); });
    } catch (const std::system_error&) {
        // Without a thread of its own, Put writes the text itself.
    }
}

SpoolWriter::~SpoolWriter() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    // The thread must have ended before the file is closed under it. Texts still queued are
    // dropped, so call Flush first when they matter.
    if (thread_.joinable()) thread_.join();
    Close_Temp_File(file_);
}

void SpoolWriter::Throw_If_Failed() const {
    if (error_ != 0) {
        throw TempFileError("cannot write a temporary file in " + dir_ + ": " + std::strerror(error_));
    }
}

// The errno of a failed write, or 0.
int SpoolWriter::Write(const std::string& text) const { return Write_All(fd_, text.data(), text.size()); }

std::uint64_t SpoolWriter::Put(std::string& text) {
    // Texts of 5, 0 and 3 bytes get the offsets 0, 5 and 5.
    const std::uint64_t offset = put_bytes_;
    put_bytes_ += text.size();
    if (!thread_.joinable()) {
        // Checked before writing too, or a later success would set error_ back to 0.
        Throw_If_Failed();
        error_ = Write(text);
        Throw_If_Failed();
        text.clear();
        return offset;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return error_ != 0 || queue_.size() < MostQueued; });
    Throw_If_Failed();
    queue_.push_back(std::move(text));
    text.clear();
    if (!spares_.empty()) {
        text = std::move(spares_.back());
        spares_.pop_back();
        text.clear();
    }
    lock.unlock();
    changed_.notify_all();
    return offset;
}

void SpoolWriter::Flush() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the last text leaves it before it is written.
    changed_.wait(lock, [this] { return error_ != 0 || (queue_.empty() && !writing_); });
    Throw_If_Failed();
}

void SpoolWriter::Write_Queued() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (closing_) return;  // what is left is not wanted
        std::string text = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        // After a failure texts are still taken off the queue but not written, so error_ keeps the
        // first errno.
        if (error_ == 0) {
            lock.unlock();
            const int error = Write(text);
            lock.lock();
            error_ = error;
        }
        writing_ = false;
        spares_.push_back(std::move(text));
        changed_.notify_all();
    }
}
