#include "apps/matchkey/keying_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/matchkey/pipeline.h"

RowKeying Row_Keying_Of(const Options& o, const OutputPlan& plan, const Header& header) {
    RowKeying keying;
    keying.Kind = o.Kind;
    keying.Columns = plan.Columns;
    keying.HeaderFields = header.Names.size();
    keying.Delimiter = o.Delimiter;
    keying.LineEnd = header.LineEnd;
    keying.Strict = o.Strict;
    keying.ForGrouping = Matches_Rows(o);
    keying.Rule = o.Rule;
    keying.Explain = o.Explain;
    keying.Text = o.Dupes ? RowText::Keyed : RowText::Input;
    keying.Dropped = plan.Dropped;
    return keying;
}

std::string Output_Start(const Header& header, const OutputPlan& plan) {
    if (!plan.Notice.empty()) std::fprintf(stderr, "matchkey: %s\n", plan.Notice.c_str());
    return (header.ByteOrderMark ? std::string(ByteOrderMark) : std::string()) + plan.Header;
}

void Start_Output(OutputFile& out, const Header& header, const OutputPlan& plan) {
    out.Write(Output_Start(header, plan));
}

InputFile::InputFile(const std::string& path) : fd_(STDIN_FILENO), own_(path != "-") {
    if (own_) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw InputError("cannot open " + path + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        if (own_) ::close(fd_);
        throw InputError("cannot read " + (own_ ? path : "standard input") + ": " + std::strerror(EISDIR) +
                         " (give a list's file)");
    }
    if (S_ISREG(info.st_mode)) bytes_ = static_cast<std::uint64_t>(info.st_size);
}

bool InputFile::Is_Standard_Output() const {
    struct stat in {
    }, out{};
    return ::fstat(fd_, &in) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(in.st_mode) &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

void InputFile::Refuse_As_Output(std::string_view what, std::string_view written) const {
    if (!Is_Standard_Output()) return;
    throw InputError("the output is the " + std::string(what) + ": write " + std::string(written) +
                     " to a file of their own");
}

InputFile::~InputFile() {
    if (own_) ::close(fd_);
}

bool Key_Input(ChunkReader& reader, Header& header, const RowKeying& keying, unsigned jobs, RunReport& report,
               const std::function<void(KeyedChunk&)>& take) {
    long line = header.BodyLine;  // the line the next chunk taken starts on
    bool stopped = false;         // --strict met a bad row
    bool body_pending = true;
    PipelineStages<InputChunk, KeyedChunk> stages;
    stages.read = [&](InputChunk& chunk) {
        if (body_pending) {
            body_pending = false;
            std::swap(chunk, header.Body);
            return true;
        }
        return reader.Next(chunk);
    };
    stages.work = [&](const InputChunk& chunk, KeyedChunk& result) { Key_Chunk(chunk, keying, result); };
    stages.take = [&](KeyedChunk& result) {
        report.Chunk_Done(result, line);
        line += result.Lines + (result.LeftOut ? result.LeftOut->Lines : 0);
        take(result);
        stopped = keying.Strict && (result.StrictStop || result.LeftOut);
        return !stopped;
    };
    Run_Pipeline(jobs, stages);
    return !stopped;
}

void RecordNumbers::Chunk_Done(const KeyedChunk& chunk) {
    for (const BadRow& row : chunk.BadRows) skipped_.push_back(rows_ + row.RowsBefore);
    rows_ += chunk.Rows;
    if (chunk.LeftOut) skipped_.push_back(rows_);
}

std::uint64_t RecordNumbers::Of(std::uint64_t row) const {
    // Records skipped before the row: those with no more keyed rows before them.
    const auto skipped = std::upper_bound(skipped_.begin(), skipped_.end(), row) - skipped_.begin();
    return row + 1 + static_cast<std::uint64_t>(skipped);
}

std::string Counts_Text(const RunCounts& counts) {
    return "rows read " + std::to_string(counts.RowsRead) + ", keyed " + std::to_string(counts.RowsKeyed) +
           ", skipped " + std::to_string(counts.BadRows) + ", lines lost " + std::to_string(counts.LinesLost);
}

int Finish_Run(RunReport& report, bool stopped) {
    for (const std::string& note : {report.Empty_Lines_Note(), report.Not_Utf8_Note()}) {
        if (!note.empty()) report.Say_About_Input(note);
    }
    const RunCounts& counts = report.Counts();
    if (counts.BadRows == 0) return 0;
    if (stopped) {
        report.Say_About_Input("stopped at the first bad row (--strict)");
    } else {
        report.Say_About_Input("skipped " + std::to_string(counts.BadRows) + " bad row" +
                               (counts.BadRows == 1 ? "" : "s") + ", " + std::to_string(counts.LinesLost) + " line" +
                               (counts.LinesLost == 1 ? "" : "s") + " not keyed");
    }
    return 2;
}
