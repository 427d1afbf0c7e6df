/*
 * Turns the results of keyed chunks into running totals, messages and a progress line on stderr.
 * Chunk_Done adds a chunk's line offsets to the number of its first line, reports its bad rows at
 * once and only gathers empty, short and non-UTF-8 rows, which the three note methods later put
 * into words from the same totals. Messages and progress share one terminal line: Say erases a
 * shown progress line before it prints. Chunks must be handed over in input order, as the first
 * lines noted are taken from the earliest calls.
 */
#include "apps/matchkey/run_report.h"

#include <cstdio>

#include "apps/matchkey/options.h"

namespace {

std::string Lines_Not_Keyed(long first, long count) {
    if (count <= 1) return "";
    return ", " + Lines_Text(first, count) + " not keyed";
}

constexpr std::size_t ShownEmptyLines = 5;

}  // namespace

// A comma goes before each digit that has a multiple of three digits from it to the end: in
// 1234567 at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567.
std::string Thousands(std::uint64_t n) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about insert here.
    const std::string digits = std::to_string(n);
    std::string marked;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) marked += ',';
        marked += digits[i];
    }
    return marked;
}

std::string Bad_Row_Message(const BadRow& row, long line, std::size_t header_fields, bool stops) {
    std::string what;
    if (row.Problem != CsvProblem::None) {
        what = Csv_Problem_Text(row.Problem, line + (row.QuoteLine - row.Line));
    } else {
        what = "has " + std::to_string(row.Fields) + " field" + (row.Fields == 1 ? "" : "s") + ", the header has " +
               std::to_string(header_fields);
    }
    if (stops) return "line " + std::to_string(line) + ": " + what;
    return "line " + std::to_string(line) + ": " + what + "; row skipped" + Lines_Not_Keyed(line, row.Lines);
}

// Here QuoteLine counts from the record's own first line, unlike a BadRow's, so it is added to
// line directly; a negative one means that no open quote is to blame.
std::string Long_Record_Problem(const LongRecord& record, long line, std::size_t max_record) {
    return record.QuoteLine >= 0 ? "a quote opened on line " + std::to_string(line + record.QuoteLine) +
                                       " is not closed within " + Size_Text(max_record)
                                 : "a record longer than " + Size_Text(max_record);
}

std::string Lines_Text(long first, long count) {
    if (count <= 1) return "line " + std::to_string(first);
    return "lines " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

std::string Long_Record_Message(const LongRecord& record, long line, std::size_t max_record, bool stops) {
    const std::string what = Long_Record_Problem(record, line, max_record);
    if (stops) return "line " + std::to_string(line) + ": " + what + " (--max-record)";
    return "line " + std::to_string(line) + ": " + what + " (--max-record); row skipped, " +
           (record.Lines == 1 ? std::string("1 line") : std::to_string(record.Lines) + " lines") + " not keyed" +
           (record.Lines > 1 ? " (" + Lines_Text(line, record.Lines) + ")" : std::string()) +
           "; reading goes on at line " + std::to_string(line + record.Lines);
}

std::string RunReport::Empty_Lines_Note() const {
    if (counts_.EmptyLines == 0) return "";
    std::string lines;
    for (std::size_t i = 0; i < first_empty_lines_.size(); ++i) {
        lines += (i == 0 ? "" : ", ") + std::to_string(first_empty_lines_[i]);
    }
    // Cannot wrap below zero: Chunk_Done stores at most one number for each empty line it counts.
    // With 8 empty lines, five are listed and "and 3 more" follows.
    const std::uint64_t more = counts_.EmptyLines - first_empty_lines_.size();
    if (more > 0) lines += " and " + Thousands(more) + " more";
    return "passed over " + Thousands(counts_.EmptyLines) + " empty line" + (counts_.EmptyLines == 1 ? "" : "s") +
           " (line" + (counts_.EmptyLines == 1 ? " " : "s ") + lines + "): a list of " +
           std::to_string(header_fields_) + " columns has no row there";
}

std::string RunReport::Not_Utf8_Note() const {
    if (counts_.NotUtf8Rows == 0) return "";
    const bool one = counts_.NotUtf8Rows == 1;
    return Thousands(counts_.NotUtf8Rows) + (one ? " row holds" : " rows hold") + " bytes that are not UTF-8 (" +
           (one ? "" : "the first ") + "on line " + std::to_string(first_not_utf8_line_) +
           "), keyed as \"?\" where a key reads them: if the list is Latin-1 or Windows-1252, give --encoding "
           "cp1252 (or latin1)";
}

std::string RunReport::Short_Rows_Note() const {
    if (counts_.ShortRows == 0) return "";
    const bool one = counts_.ShortRows == 1;
    return Thousands(counts_.ShortRows) + (one ? " row has" : " rows have") + " fewer fields than the header's " +
           std::to_string(header_fields_) + " (" + (one ? "" : "the first ") + "on line " +
           std::to_string(first_short_line_) + "): the fields missing at the end were read as empty (--strict " +
           "refuses such rows)";
}

// last_shown_ copies start_, so the class must declare start_ first; the first progress line then
// waits a full interval.
RunReport::RunReport(bool progress, std::uint64_t input_bytes, std::size_t max_record, std::size_t header_fields,
                     bool strict)
    : progress_(progress),
      input_bytes_(input_bytes),
      max_record_(max_record),
      header_fields_(header_fields),
      strict_(strict),
      start_(std::chrono::steady_clock::now()),
      last_shown_(start_) {}

void RunReport::Clear_Progress() {
    // Without a progress line on screen no escape codes are written, which keeps redirected output
    // free of them when progress is off.
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    shown_ = false;
}

void RunReport::Say(const std::string& text) {
    Clear_Progress();
    std::fprintf(stderr, "matchkey: %s\n", text.c_str());
}

void RunReport::Say_About_Input(const std::string& text) {
    Say(input_name_.empty() ? text : input_name_ + ": " + text);
}

// A true answer also restarts the interval, so ask only when ready to draw; Chunk_Done and
// Stage_Progress share the one timer.
bool RunReport::Due() {
    if (!progress_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_shown_ < std::chrono::milliseconds(250)) return false;  // at most four times a second
    last_shown_ = now;
    return true;
}

void RunReport::Chunk_Done(const KeyedChunk& chunk, long first_line) {
    for (const BadRow& row : chunk.BadRows) {
        Say_About_Input(Bad_Row_Message(row, first_line + row.Line, header_fields_, strict_));
    }
    for (long line : chunk.EmptyLines) {
        if (first_empty_lines_.size() < ShownEmptyLines) first_empty_lines_.push_back(first_line + line);
    }
    counts_.EmptyLines += chunk.EmptyLines.size();
    // Must run before the count is raised on the next statement, since a count of zero is what
    // marks this chunk as the first with such a row.
    if (chunk.NotUtf8Rows > 0 && counts_.NotUtf8Rows == 0) first_not_utf8_line_ = first_line + chunk.FirstNotUtf8Line;
    counts_.NotUtf8Rows += chunk.NotUtf8Rows;
    if (chunk.ShortRows > 0 && counts_.ShortRows == 0) first_short_line_ = first_line + chunk.FirstShortLine;
    counts_.ShortRows += chunk.ShortRows;
    counts_.RowsRead += chunk.Rows + chunk.BadRows.size();
    counts_.RowsKeyed += chunk.Rows;
    counts_.BadRows += chunk.BadRows.size();
    for (const BadRow& row : chunk.BadRows) counts_.LinesLost += static_cast<std::uint64_t>(row.Lines);
    // The record left out follows the chunk's own lines, hence first_line + chunk.Lines, and is
    // counted here because the sums above don't include it.
    if (chunk.LeftOut) {
        Say_About_Input(Long_Record_Message(*chunk.LeftOut, first_line + chunk.Lines, max_record_, strict_));
        ++counts_.RowsRead;
        ++counts_.BadRows;
        counts_.LinesLost += static_cast<std::uint64_t>(chunk.LeftOut->Lines);
    }
    bytes_done_ += chunk.InputBytes;
    if (!Due()) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(counts_.RowsRead) / seconds : 0;
    char line[160];
    int n = std::snprintf(line, sizeof line, "\rmatchkey: %s rows, %.2f M rows/s", Thousands(counts_.RowsRead).c_str(),
                          rate / 1e6);
    // The bounds keep part above 0 and at most 1, so the division below is defined and the time
    // left isn't negative.
    if (input_bytes_ > 0 && bytes_done_ > 0 && bytes_done_ <= input_bytes_) {
        const double part = static_cast<double>(bytes_done_) / static_cast<double>(input_bytes_);
        // Assumes the pace so far holds: 30 seconds for a quarter of the bytes gives 30 / 0.25 -
        // 30 = 90, shown as 1:30; the 0.5 rounds to the nearest second.
        const long left = static_cast<long>(seconds / part - seconds + 0.5);
        std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ", %.0f%%, %ld:%02ld left", part * 100,
                      left / 60, left % 60);
    }
    std::fputs(line, stderr);
    // Erases what a longer previous line left to the right of this one.
    std::fputs("\033[K", stderr);
    shown_ = true;
}

void RunReport::Stage_Progress(const char* what, std::uint64_t done, std::uint64_t total) {
    if (!Due()) return;
    std::fprintf(stderr, "\rmatchkey: %s %s of %s rows\033[K", what, Thousands(done).c_str(), Thousands(total).c_str());
    shown_ = true;
}
