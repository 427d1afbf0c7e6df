#include "apps/matchkey/chunk_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Counts line ends over text that arrives in pieces (a CRLF may be split).
class LineEndCounter {
  public:
    void Add(std::string_view text) {
        if (text.empty()) return;
        if (cr_pending_ && text[0] == '\n') --count_;  // the CR already counted is part of a CRLF
        count_ += Count_Line_Ends(text);
        cr_pending_ = text.back() == '\r';
        ended_ = text.back() == '\n' || text.back() == '\r';
    }
    long Count() const { return count_; }
    bool Ended() const { return ended_; }  // the text so far ends with a line end

  private:
    long count_ = 0;
    bool cr_pending_ = false;
    bool ended_ = true;
};

}  // namespace

ChunkReader::ChunkReader(int in, char delimiter, std::size_t max_record, std::size_t chunk_bytes,
                         InputEncoding encoding)
    : in_(in), encoding_(encoding), max_record_(max_record), chunk_bytes_(chunk_bytes), ends_(delimiter) {}

std::size_t ChunkReader::Read_More(std::string& buffer) {
    const std::size_t old = buffer.size();
    buffer.resize(old + chunk_bytes_);
    ssize_t n;
    do {
        n = ::read(in_, buffer.data() + old, chunk_bytes_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        buffer.resize(old);
        throw InputError(std::string("cannot read the input: ") + std::strerror(errno));
    }
    buffer.resize(old + static_cast<std::size_t>(n));
    if (n == 0) eof_ = true;
    Convert_To_Utf8(buffer, old, encoding_);
    return buffer.size() - old;
}

// Scans what has arrived, but no further than one byte past the limit into
// the unfinished record, so that what is found there (a quote left open, say)
// depends on the input alone, never on how it arrived.
void ChunkReader::Scan_Available(const std::string& text) {
    for (;;) {
        const std::size_t limit = std::min(text.size(), ends_.Last_End() + max_record_ + 2);
        scanned_ = ends_.Scan(std::string_view(text).substr(0, limit), scanned_, eof_ && limit == text.size());
        // Done when all is scanned, or the unfinished record's bytes up to
        // the limit are; a record end found on the way moves the limit on.
        if (limit == text.size() || ends_.Last_End() + max_record_ + 2 <= limit) return;
    }
}

bool ChunkReader::Next(InputChunk& chunk) {
    chunk.Text.assign(pending_);
    chunk.LeftOut.reset();
    chunk.InputBytes = 0;
    pending_.clear();
    for (;;) {
        Scan_Available(chunk.Text);
        const std::size_t start = ends_.Last_End();  // the unfinished record starts here
        // Whether the record is too long is decided on all the bytes the scan
        // may look at, never on fewer because the input came in pieces: a CR
        // as the last of them counts only where the input ends.
        const std::size_t have = chunk.Text.size() - start;
        const bool seen_enough =
            eof_ || have > max_record_ + 2 || (have == max_record_ + 2 && chunk.Text.back() != '\r');
        if (seen_enough && scanned_ - start > max_record_) {
            Leave_Out_Long_Record(chunk, start);
            return true;
        }
        if (eof_) {
            chunk.InputBytes += chunk.Text.size();
            scanned_ = 0;
            ends_.Shift(chunk.Text.size(), true);
            return !chunk.Text.empty();
        }
        if (start > 0 && chunk.Text.size() >= chunk_bytes_) {
            pending_.assign(chunk.Text, start, std::string::npos);
            chunk.Text.resize(start);
            chunk.InputBytes += start;
            ends_.Shift(start, false);
            scanned_ -= start;
            return true;
        }
        Read_More(chunk.Text);
    }
}

// Hands out what precedes the record, and reads on past the record to the
// first line end after its first max_record_ bytes.
void ChunkReader::Leave_Out_Long_Record(InputChunk& chunk, std::size_t start) {
    LongRecord left_out;
    LineEndCounter lines;
    left_out.QuoteLine = ends_.Quote_Open() && ends_.Quote_Pos() >= start
                             ? Count_Line_Ends(std::string_view(chunk.Text).substr(start, ends_.Quote_Pos() - start))
                             : -1;
    std::size_t from = start + max_record_;  // the line end to find is at or after this
    lines.Add(std::string_view(chunk.Text).substr(start, from - start));
    std::size_t dropped = from - start;
    // What is read from here on lands after the records handed out.
    std::string rest = chunk.Text.substr(from);
    chunk.Text.resize(start);
    std::size_t resume = std::string::npos;
    for (;;) {
        std::size_t k = 0;
        while (k < rest.size() && rest[k] != '\n' && rest[k] != '\r') ++k;
        if (k < rest.size() && (rest[k] == '\n' || k + 1 < rest.size() || eof_)) {
            resume = k + 1 + (rest[k] == '\r' && k + 1 < rest.size() && rest[k + 1] == '\n' ? 1 : 0);
            break;
        }
        if (eof_) break;
        // No line end yet (or a CR whose next byte is still to come): keep
        // only an undecided CR and read on.
        const std::size_t keep = k < rest.size() ? k : rest.size();
        lines.Add(std::string_view(rest).substr(0, keep));
        dropped += keep;
        rest.erase(0, keep);
        Read_More(rest);
    }
    if (resume == std::string::npos) resume = rest.size();
    lines.Add(std::string_view(rest).substr(0, resume));
    dropped += resume;
    left_out.Lines = lines.Count() + (lines.Ended() ? 0 : 1);
    pending_.assign(rest, resume, std::string::npos);
    chunk.LeftOut = left_out;
    chunk.InputBytes += start + dropped;
    ends_.Shift(std::string::npos, true);
    scanned_ = 0;
}
