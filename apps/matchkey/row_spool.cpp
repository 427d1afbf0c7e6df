#include "apps/matchkey/row_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace {

// Files the rows are spread over, so that several threads write them.
constexpr unsigned MostFiles = 4;

// Gives back the space of bytes read for the last time, here rather than all
// at once when the file is closed; the pages shared with the pieces on
// either side stay. Where the file system cannot, the space waits for the close.
void Free_Space(int fd, std::uint64_t offset, std::uint64_t bytes) {
    constexpr std::uint64_t Page = 4096;
    const std::uint64_t begin = (offset + Page - 1) / Page * Page, end = (offset + bytes) / Page * Page;
    if (end > begin) {
        (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(begin),
                          static_cast<off_t>(end - begin));
    }
}

}  // namespace

char* Buffer::Reserve(std::size_t bytes) {
    if (bytes > capacity_) {
        data_ = std::make_unique_for_overwrite<char[]>(bytes);
        capacity_ = bytes;
    }
    return data_.get();
}

// Most groups are small, so a size usually has one digit.
char* Write_Count(char* to, std::uint64_t n) {
    if (n < 10) {
        *to = static_cast<char>('0' + n);
        return to + 1;
    }
    return std::to_chars(to, to + 20, n).ptr;
}

RowSpool::RowSpool(const std::string& temp_dir, unsigned threads) : dir_(Temp_Dir(temp_dir)) {
    for (unsigned f = 0; f < std::clamp(threads, 1u, MostFiles); ++f) {
        files_.push_back(std::make_unique<SpoolWriter>(temp_dir));
    }
}

void RowSpool::Add(KeyedChunk& chunk, std::uint64_t first_row) {
    if (chunk.Rows == 0) return;
    const std::size_t file = pieces_.size() % files_.size();
    const std::size_t bytes = chunk.Out.size();
    pieces_.push_back({file, files_[file]->Put(chunk.Out), bytes, first_row, chunk.Rows});
    rows_ += chunk.Rows;
}

void RowSpool::Flush() {
    for (const auto& file : files_) file->Flush();
}

void RowSpool::Cut_Short() const { throw TempFileError("the temporary file in " + dir_ + " was cut short"); }

const char* RowSpool::Read(const Piece& piece, Buffer& buffer, bool last_read) const {
    char* in = buffer.Reserve(piece.bytes);
    const int fd = files_[piece.file]->Fd();
    Read_Temp_File(fd, in, piece.bytes, piece.offset, dir_);
    if (last_read) Free_Space(fd, piece.offset, piece.bytes);
    return in;
}
