#include "apps/matchkey/dupe_rows.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "apps/matchkey/temp_files.h"

namespace {

constexpr std::size_t BlockBytes = std::size_t{1} << 20;

// The length written before a row (see KeyedChunk::Out).
std::size_t Length_At(const std::string& in, std::size_t at) {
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
    std::string in;   // rows read back; a row may straddle two blocks
    std::string text;  // the output being made
    std::size_t at = 0;
    std::uint64_t done = 0;
    for (;;) {
        const bool whole_row = in.size() - at >= 4 && in.size() - at - 4 >= Length_At(in, at);
        if (!whole_row) {
            in.erase(0, at);
            at = 0;
            const std::size_t old = in.size();
            in.resize(old + BlockBytes);
            const std::size_t n = std::fread(in.data() + old, 1, BlockBytes, rows_);
            in.resize(old + n);
            if (n == 0) {
                if (std::ferror(rows_)) Fail("read");
                break;
            }
            continue;
        }
        const std::size_t length = Length_At(in, at);
        std::uint64_t group = 0, size = 0;
        if (!groups_.Next(group, size)) throw TempFileError("the temporary file in " + dir_ + " holds more rows than were keyed");
        if (!only_dupes || size >= 2) {
            text.append(in, at + 4, length);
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
    if (done != count_ || at != in.size()) throw TempFileError("the temporary file in " + dir_ + " was cut short");
    out.Write(text);
}
