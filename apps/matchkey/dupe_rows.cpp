#include "apps/matchkey/dupe_rows.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>

#include "apps/matchkey/temp_files.h"

namespace {

constexpr std::size_t BlockBytes = std::size_t{1} << 20;

// The length written before a row (see KeyedChunk::Out).
std::size_t Length_At(const char* in, std::size_t at) {
    std::size_t length = 0;
    for (std::size_t b = 4; b-- > 0;) length = (length << 8) | static_cast<unsigned char>(in[at + b]);
    return length;
}

void Append_Column(std::string& text, char delimiter, std::uint64_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    text += delimiter;
    text.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

DupeRows::DupeRows(const DupeGroupSettings& settings)
    : dir_(Temp_Dir(settings.TempDir)), key_bytes_(settings.KeyBytes), groups_(settings) {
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
    for (std::size_t k = 0; k < chunk.Rows; ++k) {
        groups_.Add(std::string_view(chunk.Keys).substr(k * key_bytes_, key_bytes_));
    }
    count_ += chunk.Rows;
}

void DupeRows::Write_Groups(OutputFile& out, bool only_dupes, char delimiter, RunReport& report) {
    if (std::fflush(rows_) != 0) Fail("write");
    groups_.Finish();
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
    if (done != count_ || at != filled) throw TempFileError("the temporary file in " + dir_ + " was cut short");
    out.Write(text);
}
