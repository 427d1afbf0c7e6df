#include "apps/matchkey/dupe_rows.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>

#include "apps/matchkey/pipeline.h"
#include "apps/matchkey/temp_files.h"

namespace {

constexpr std::size_t BlockBytes = std::size_t{1} << 20;

// The length written before a row (see KeyedChunk::Out).
std::size_t Length_At(const char* in, std::size_t at) {
    std::size_t length = 0;
    for (std::size_t b = 4; b-- > 0;) length = (length << 8) | static_cast<unsigned char>(in[at + b]);
    return length;
}

[[noreturn]] void Cut_Short(const std::string& dir) {
    throw TempFileError("the temporary file in " + dir + " was cut short");
}

void Append_Column(std::string& text, char delimiter, std::uint64_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    text += delimiter;
    text.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

DupeRows::DupeRows(const DupeGroupSettings& settings)
    : dir_(Temp_Dir(settings.TempDir)), key_bytes_(settings.KeyBytes), threads_(std::max(1u, settings.SortThreads)),
      groups_(settings) {
    rows_ = Open_Temp_File(settings.TempDir);
    if (rows_ == nullptr) Fail("make");
    std::setvbuf(rows_, nullptr, _IOFBF, BlockBytes);
}

DupeRows::~DupeRows() { Close_Temp_File(rows_); }

void DupeRows::Fail(const char* what) const {
    throw TempFileError(std::string("cannot ") + what + " a temporary file in " + dir_ + ": " + std::strerror(errno));
}

void DupeRows::Add(const KeyedChunk& chunk) {
    if (!chunk.Out.empty() && std::fwrite(chunk.Out.data(), 1, chunk.Out.size(), rows_) != chunk.Out.size()) {
        Fail("write");
    }
    if (chunk.Rows > 0) pieces_.push_back({written_, chunk.Out.size(), count_, chunk.Rows});
    written_ += chunk.Out.size();
    for (std::size_t k = 0; k < chunk.Rows; ++k) {
        groups_.Add(std::string_view(chunk.Keys).substr(k * key_bytes_, key_bytes_));
    }
    count_ += chunk.Rows;
}

void DupeRows::Write_Groups(OutputFile& out, bool only_dupes, char delimiter, RunReport& report) {
    if (std::fflush(rows_) != 0) Fail("write");
    groups_.Finish();
    if (groups_.In_Memory()) {
        Write_In_Parallel(out, only_dupes, delimiter, report);
        return;
    }
    std::rewind(rows_);
    // Rows read back, [at, filled) not yet written; a row may straddle two
    // blocks. Not a string: a string would clear every block before the read.
    std::unique_ptr<char[]> in;
    std::size_t capacity = 0, filled = 0, at = 0;
    std::string text;  // the output being made
    std::uint64_t done = 0;
    for (;;) {
        const bool whole_row = filled - at >= 4 && filled - at - 4 >= Length_At(in.get(), at);
        if (!whole_row) {
            if (at > 0) std::memmove(in.get(), in.get() + at, filled - at);
            filled -= at;
            at = 0;
            if (capacity - filled < BlockBytes) {
                capacity = filled + BlockBytes;
                auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
                if (filled > 0) std::memcpy(bigger.get(), in.get(), filled);
                in = std::move(bigger);
            }
            const std::size_t n = std::fread(in.get() + filled, 1, BlockBytes, rows_);
            filled += n;
            if (n == 0) {
                if (std::ferror(rows_)) Fail("read");
                break;
            }
            continue;
        }
        const std::size_t length = Length_At(in.get(), at);
        std::uint64_t group = 0, size = 0;
        if (!groups_.Next(group, size)) throw TempFileError("the temporary file in " + dir_ + " holds more rows than were keyed");
        if (!only_dupes || size >= 2) {
            text.append(in.get() + at + 4, length);
            Append_Column(text, delimiter, group);
            Append_Column(text, delimiter, size);
            text += '\n';
            if (text.size() >= BlockBytes) {
                out.Write(text);
                text.clear();
            }
        }
        at += 4 + length;
        if (++done % 65536 == 0) report.Stage_Progress("writing", done, count_);
    }
    if (done != count_ || at != filled) Cut_Short(dir_);
    out.Write(text);
}

void DupeRows::Write_In_Parallel(OutputFile& out, bool only_dupes, char delimiter, RunReport& report) {
    struct Made {
        std::string in;    // the piece's rows read back
        std::string text;  // the piece's output
        std::size_t rows = 0;
    };
    const int fd = ::fileno(rows_);
    std::size_t next = 0;
    std::uint64_t done = 0;
    PipelineStages<const Piece*, Made> stages;
    stages.read = [&](const Piece*& piece) {
        if (next == pieces_.size()) return false;
        piece = &pieces_[next++];
        return true;
    };
    stages.work = [&](const Piece* const& piece, Made& made) {
        made.in.resize(piece->bytes);
        for (std::size_t got = 0; got < piece->bytes;) {
            const ssize_t n = ::pread(fd, made.in.data() + got, piece->bytes - got,
                                      static_cast<off_t>(piece->offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail("read");
            if (n == 0) Cut_Short(dir_);
            got += static_cast<std::size_t>(n);
        }
        // Written in place: each row grows by no more than two columns of 20
        // digits and a line end, and loses its length.
        made.text.resize(piece->bytes + piece->rows * (2 * (1 + 20) + 1));
        char* to = made.text.data();
        std::size_t at = 0;
        for (std::size_t r = 0; r < piece->rows; ++r) {
            if (made.in.size() - at < 4 || made.in.size() - at - 4 < Length_At(made.in.data(), at)) Cut_Short(dir_);
            const std::size_t length = Length_At(made.in.data(), at);
            std::uint64_t group = 0, size = 0;
            groups_.At(piece->first_row + r, group, size);
            if (!only_dupes || size >= 2) {
                std::memcpy(to, made.in.data() + at + 4, length);
                to += length;
                *to++ = delimiter;
                to = std::to_chars(to, to + 20, group).ptr;
                *to++ = delimiter;
                to = std::to_chars(to, to + 20, size).ptr;
                *to++ = '\n';
            }
            at += 4 + length;
        }
        if (at != made.in.size()) Cut_Short(dir_);
        made.text.resize(static_cast<std::size_t>(to - made.text.data()));
        made.rows = piece->rows;
    };
    stages.take = [&](Made& made) {
        out.Write(made.text);
        const std::uint64_t before = done;
        done += made.rows;
        if (done / 65536 != before / 65536) report.Stage_Progress("writing", done, count_);
        return true;
    };
    Run_Pipeline(threads_, stages);
    if (done != count_) Cut_Short(dir_);
}
