#include "apps/matchkey/dupe_rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "apps/matchkey/pipeline.h"

namespace {

// Files the rows are spread over, so that several threads write them.
constexpr unsigned kMostFiles = 4;

// The length written before a row (see KeyedChunk::Out).
std::size_t Length_At(const char* in, std::size_t at) {
    const auto byte = [&](std::size_t b) { return static_cast<std::size_t>(static_cast<unsigned char>(in[at + b])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// A column of digits; most groups are small, so a size usually has one.
char* Write_Count(char* to, std::uint64_t n) {
    if (n < 10) {
        *to = static_cast<char>('0' + n);
        return to + 1;
    }
    return std::to_chars(to, to + 20, n).ptr;
}

[[noreturn]] void Cut_Short(const std::string& dir) {
    throw TempFileError("the temporary file in " + dir + " was cut short");
}

// Gives back the space of bytes read for the last time, here rather than all
// at once when the file is closed; the pages shared with the pieces on
// either side stay. Where the file system cannot, the space waits for the close.
void Free_Space(int fd, std::uint64_t offset, std::uint64_t bytes) {
    constexpr std::uint64_t kPage = 4096;
    const std::uint64_t begin = (offset + kPage - 1) / kPage * kPage, end = (offset + bytes) / kPage * kPage;
    if (end > begin) {
        (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(begin),
                          static_cast<off_t>(end - begin));
    }
}

// Memory for bytes that are all written before they are read: unlike a
// string's, it is not cleared first.
class Buffer {
  public:
    char* Reserve(std::size_t bytes) {
        if (bytes > capacity_) {
            data_ = std::make_unique_for_overwrite<char[]>(bytes);
            capacity_ = bytes;
        }
        return data_.get();
    }
    const char* Data() const { return data_.get(); }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

}  // namespace

DupeRows::DupeRows(const DupeGroupSettings& settings)
    : dir_(Temp_Dir(settings.TempDir)), threads_(std::max(1u, settings.Threads)), groups_(settings) {
    for (unsigned f = 0; f < std::min(threads_, kMostFiles); ++f) {
        files_.push_back(std::make_unique<SpoolWriter>(settings.TempDir));
    }
}

void DupeRows::Add(KeyedChunk& chunk) {
    if (chunk.Rows > 0) {
        const std::size_t file = pieces_.size() % files_.size();
        const std::size_t bytes = chunk.Out.size();
        pieces_.push_back({file, files_[file]->Put(chunk.Out), bytes, count_, chunk.Rows});
    }
    groups_.Add(chunk.Values.data(), chunk.Rows);
    count_ += chunk.Rows;
}

void DupeRows::Write_Groups(OutputFile& out, bool only_dupes, char delimiter, std::string_view line_end,
                            RunReport& report) {
    for (const auto& file : files_) file->Flush();
    groups_.Finish();
    const bool in_memory = groups_.In_Memory();
    struct Job {
        const Piece* piece = nullptr;
        // Unless the groups stayed in memory: each row's group and size,
        // which come from the grouping one row after another.
        std::vector<DupeGroups::RowGroup> groups;
    };
    struct Made {
        std::vector<DupeGroups::RowGroup> groups;  // the piece's rows' groups, when in memory
        Buffer in;    // the piece's rows read back
        Buffer text;  // the piece's output
        std::size_t bytes = 0;
        std::size_t rows = 0;
    };
    std::size_t next = 0;
    std::uint64_t done = 0;
    PipelineStages<Job, Made> stages;
    stages.read = [&](Job& job) {
        if (next == pieces_.size()) return false;
        job.piece = &pieces_[next++];
        if (!in_memory) {
            job.groups.resize(job.piece->rows);
            for (DupeGroups::RowGroup& g : job.groups) {
                if (!groups_.Next(g.group, g.size)) {
                    throw TempFileError("the temporary file in " + dir_ + " holds more rows than were keyed");
                }
            }
        }
        return true;
    };
    stages.work = [&](const Job& job, Made& made) {
        const Piece& piece = *job.piece;
        char* in = made.in.Reserve(piece.bytes);
        const int fd = files_[piece.file]->Fd();
        for (std::size_t got = 0; got < piece.bytes;) {
            const ssize_t n = ::pread(fd, in + got, piece.bytes - got, static_cast<off_t>(piece.offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw TempFileError("cannot read a temporary file in " + dir_ + ": " + std::strerror(errno));
            if (n == 0) Cut_Short(dir_);
            got += static_cast<std::size_t>(n);
        }
        Free_Space(fd, piece.offset, piece.bytes);
        // Written in place: each row grows by no more than two columns of 20
        // digits and a line end of up to two bytes, and loses its length.
        char* const text = made.text.Reserve(piece.bytes + piece.rows * (2 * (1 + 20) + 2));
        const DupeGroups::RowGroup* groups = job.groups.data();
        if (in_memory) {
            made.groups.resize(piece.rows);
            groups_.At(piece.first_row, piece.rows, made.groups.data());
            groups = made.groups.data();
        }
        char* to = text;
        std::size_t at = 0;
        for (std::size_t r = 0; r < piece.rows; ++r) {
            if (piece.bytes - at < 4) Cut_Short(dir_);
            const std::size_t length = Length_At(in, at);
            if (piece.bytes - at - 4 < length) Cut_Short(dir_);
            const std::uint64_t group = groups[r].group, size = groups[r].size;
            if (!only_dupes || size >= 2) {
                std::memcpy(to, in + at + 4, length);
                to += length;
                *to++ = delimiter;
                to = Write_Count(to, group);
                *to++ = delimiter;
                to = Write_Count(to, size);
                for (char c : line_end) *to++ = c;
            }
            at += 4 + length;
        }
        if (at != piece.bytes) Cut_Short(dir_);
        made.bytes = static_cast<std::size_t>(to - text);
        made.rows = piece.rows;
    };
    stages.take = [&](Made& made) {
        out.Write(std::string_view(made.text.Data(), made.bytes));
        const std::uint64_t before = done;
        done += made.rows;
        if (done / 65536 != before / 65536) report.Stage_Progress("writing", done, count_);
        return true;
    };
    // The rows are in; the keying's threads and one more share this.
    Run_Pipeline(threads_ + 1, stages);
    if (done != count_) Cut_Short(dir_);
}
