// What ChunkReader hands out, worked out plainly over the whole input with
// the plain CSV reader (csv_reference.h), and the check that holds the chunk
// reader to it. Tests and the csv fuzz target use it; the tool does not.
//
// Records are taken whole, one after another. A record is left out when no
// record end is found within max_record + 2 bytes of its start (a CR as the
// last of them does not count unless the input ends there: an LF may follow
// it), or when the input ends more than max_record bytes after its start.
// Reading then goes on after the first line end that ends past max_record
// bytes from the record's start, quotes or not, and the record's lines are
// those up to there; its open quote is the one the reader had open at the
// end of those max_record + 2 bytes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/matchkey/chunk_reader.h"
#include "apps/matchkey/csv_reference.h"
#include "apps/matchkey/csv_reference_check.h"

namespace csv_reference {

// The records kept since the last one left out, and the one left out after
// them (none at the end of the input).
struct Stretch {
    std::string Text;
    std::optional<LongRecord> LeftOut;
};

inline std::vector<Stretch> Chunked(std::string_view data, char delimiter, std::size_t max_record) {
    std::vector<Stretch> out(1);
    std::size_t s = 0;  // where the record starts
    while (s < data.size()) {
        const std::string_view rest = data.substr(s);
        const std::size_t window = std::min(rest.size(), max_record + 2);
        const std::size_t seen = window < rest.size() && rest[window - 1] == '\r' ? window - 1 : window;
        // Record ends within what is seen do not depend on what follows.
        const Reading reading = Read(rest.substr(0, seen), delimiter, 1, true, 1);
        if (!reading.Cuts.empty()) {
            out.back().Text.append(rest.substr(0, reading.Cuts[0]));
            s += reading.Cuts[0];
            continue;
        }
        if (seen <= max_record) {  // the last record, without a line end
            out.back().Text.append(rest);
            break;
        }
        LongRecord left_out;
        const std::size_t resume = After_Line_End_From(rest, max_record);
        const std::string_view dropped = rest.substr(0, resume);
        left_out.Lines = Line_Ends(dropped) + (Line_End_At(dropped, dropped.size() - 1) > 0 ? 0 : 1);
        left_out.QuoteLine = -1;
        if (!reading.Records.empty() && reading.Records.back().Problem == CsvProblem::UnterminatedQuote)
            left_out.QuoteLine = Line_Ends(rest.substr(0, reading.Records.back().QuotePos));
        out.back().LeftOut = left_out;
        out.emplace_back();
        s += resume;
    }
    if (out.back().Text.empty()) out.pop_back();
    return out;
}

// ChunkReader over data in chunks of chunk_bytes against Chunked.
inline std::string Chunk_Reader_Differs(std::string_view data, char delimiter, std::size_t max_record,
                                        std::size_t chunk_bytes) {
    const int fd = ::memfd_create("chunk-reader-check", MFD_CLOEXEC);
    if (fd < 0) return "";  // no memfd here: nothing to check
    std::vector<Stretch> got(1);
    std::size_t bytes = 0;
    if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return "could not write the data to read";
    }
    {
        ChunkReader reader(fd, delimiter, max_record, chunk_bytes);
        InputChunk chunk;
        while (reader.Next(chunk)) {
            got.back().Text += chunk.Text;
            bytes += chunk.InputBytes;
            if (chunk.LeftOut) {
                got.back().LeftOut = chunk.LeftOut;
                got.emplace_back();
            }
        }
    }
    ::close(fd);
    if (got.back().Text.empty()) got.pop_back();
    const auto at = [&] {
        return "chunks of " + std::to_string(chunk_bytes) + ", records up to " + std::to_string(max_record) +
               " bytes, of \"" + Shown(data) + "\": ";
    };
    if (bytes != data.size()) return at() + "the chunks stand for " + std::to_string(bytes) + " bytes";
    const std::vector<Stretch> want = Chunked(data, delimiter, max_record);
    for (std::size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
        const auto part = [&] { return at() + "part " + std::to_string(k) + ": "; };
        if (k >= got.size()) return part() + "missing";
        if (k >= want.size()) return part() + "one too many, \"" + Shown(got[k].Text) + "\"";
        if (got[k].Text != want[k].Text)
            return part() + "kept \"" + Shown(got[k].Text) + "\", not \"" + Shown(want[k].Text) + "\"";
        if (got[k].LeftOut.has_value() != want[k].LeftOut.has_value())
            return part() + (got[k].LeftOut ? "a record left out after it" : "no record left out after it");
        if (!got[k].LeftOut) continue;
        if (got[k].LeftOut->Lines != want[k].LeftOut->Lines)
            return part() + "left out " + std::to_string(got[k].LeftOut->Lines) + " lines, not " +
                   std::to_string(want[k].LeftOut->Lines);
        if (got[k].LeftOut->QuoteLine != want[k].LeftOut->QuoteLine)
            return part() + "quote line " + std::to_string(got[k].LeftOut->QuoteLine) + ", not " +
                   std::to_string(want[k].LeftOut->QuoteLine);
    }
    return "";
}

}  // namespace csv_reference
