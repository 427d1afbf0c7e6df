/*
 * Opens an input, refuses runs whose output would land in a file they also use, and drives the
 * rows through a pipeline of read, work and take. ListInput reads the header and settles how rows
 * are keyed; its Key then passes to Key_Input, which starts with the chunk held in the header.
 * Line and record numbers are running totals, so both depend on chunks being taken in input order.
 * Finish_Run turns the final counts into closing messages and an exit status.
 */
#include "apps/matchkey/keying_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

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
    // ListInput overrides this and Explain for a reference.
    keying.Text = o.Dupes ? RowText::Keyed : RowText::Input;
    keying.Dropped = plan.Dropped;
    return keying;
}

void Say_Notice(const OutputPlan& plan) {
    if (!plan.Notice.empty()) std::fprintf(stderr, "matchkey: %s\n", plan.Notice.c_str());
}

std::string Output_Start(const Header& header, const OutputPlan& plan) {
    Say_Notice(plan);
    return (header.ByteOrderMark ? std::string(ByteOrderMark) : std::string()) + plan.Header;
}

void Start_Output(OutputFile& out, const Header& header, std::string_view header_row) {
    if (header.ByteOrderMark) out.Write(ByteOrderMark);
    out.Write(header_row);
}

// For "-" the descriptor is borrowed: own_ stays false, and the destructor leaves standard input
// open.
InputFile::InputFile(const std::string& path) : fd_(STDIN_FILENO), own_(path != "-") {
    if (own_) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw InputError("cannot open " + path + ": " + std::strerror(errno));
    }
    struct stat info {};
    // A failed fstat is no error here: the size just stays 0, as for a pipe.
    if (::fstat(fd_, &info) != 0) return;
    // Opening a folder read-only succeeds and only reading it fails, so it is caught here.
    if (S_ISDIR(info.st_mode)) {
        // The destructor does not run when the constructor throws, so the descriptor is closed by
        // hand.
        if (own_) ::close(fd_);
        throw InputError("cannot read " + (own_ ? path : "standard input") + ": " + std::strerror(EISDIR) +
                         " (give a list's file)");
    }
    if (S_ISREG(info.st_mode)) bytes_ = static_cast<std::uint64_t>(info.st_size);
}

bool InputFile::Is_Standard_Output() const {
    struct stat in {
    }, out{};
    // Device and inode together identify a file whatever name it was opened by. Only regular files
    // count, so a terminal serving as both input and output is not refused. A failed fstat counts
    // as no match.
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

ListInput::ListInput(const std::string& path, const Options& o, Role role,
                     std::pair<std::string_view, std::string_view> refuse)
    : file_(path), options_(o), reader_(file_.Fd(), o.Delimiter, o.MaxRecord, DefaultChunkBytes, o.Encoding) {
    // This concerns only standard output; a file named by --output is compared in
    // Refuse_Output_Target.
    if (!refuse.first.empty() && o.Output.empty()) file_.Refuse_As_Output(refuse.first, refuse.second);
    std::string error;
    if (role == Role::List) {
        header_ = Read_Header(reader_, o.Delimiter, o.MaxRecord);
        std::optional<OutputPlan> plan = Plan_Output(header_.Names, o, error, header_.LineEnd);
        if (!plan) throw InputError(error);
        plan_ = std::move(*plan);
        keying_ = Row_Keying_Of(o, plan_, header_);
        return;
    }
    // Header and column errors do not say which input they concern, so the reference's get this
    // prefix. A failed open is thrown earlier, from file_, and already names the path.
    const auto about_reference = [&](const std::string& what) { return "the reference " + path + ": " + what; };
    try {
        header_ = Read_Header(reader_, o.Delimiter, o.MaxRecord);
    } catch (const InputError& e) {
        throw InputError(about_reference(e.what()));
    }
    const std::optional<KeyColumns> columns = Find_Key_Columns(header_.Names, o, error, &plan_.Notice);
    if (!columns) throw InputError(about_reference(error));
    plan_.Columns = *columns;
    keying_ = Row_Keying_Of(o, plan_, header_);
    // The reference's rows serve for matching only, so their text and explanations are not asked
    // for.
    keying_.Text = RowText::None;
    keying_.Explain = false;
}

namespace {

// Two names of files that need not be there yet name the same one.
bool Same_Path(const std::string& a, const std::string& b) {
    // weakly_canonical accepts a path whose last parts do not exist, so "out.csv" and "./out.csv"
    // compare equal before either is created.
    const auto canonical = [](const std::string& path, std::error_code& error) {
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        return error ? absolute : std::filesystem::weakly_canonical(absolute, error);
    };
    std::error_code error_a, error_b;
    const std::filesystem::path path_a = canonical(a, error_a), path_b = canonical(b, error_b);
    // If either path cannot be resolved, only identical spelling counts as the same.
    return error_a || error_b ? a == b : path_a == path_b;
}

}  // namespace

namespace {

// Whether path (a file read, "-" for standard input) is the file target
// names: the same file where both exist, else the same path.
bool Is_File(const std::string& path, const std::string& target) {
    // An empty path is an option not given, and matches nothing.
    if (path.empty()) return false;
    struct stat at {};
    const bool exists = ::stat(target.c_str(), &at) == 0;
    struct stat other {};
    if (path == "-") {
        // Standard input has no name to compare, so its descriptor is used; a target that does not
        // exist cannot be it.
        return exists && ::fstat(STDIN_FILENO, &other) == 0 && other.st_dev == at.st_dev && other.st_ino == at.st_ino;
    }
    if (!exists || ::stat(path.c_str(), &other) != 0) return Same_Path(path, target);
    // stat follows symbolic links, so a link to the target, hard or symbolic, is recognised too.
    return other.st_dev == at.st_dev && other.st_ino == at.st_ino;
}

}  // namespace

void Refuse_Output_Target(const Options& o) {
    if (!o.Score.SaveModel.empty()) {
        const auto refuse = [&](const std::string& what) {
            throw InputError("--save-model " + o.Score.SaveModel + " is " + what +
                             ": write the model to a file of its own");
        };
        if (o.Score.SaveModel == "-") refuse("standard output, which the rows take");
        if (Is_File(o.File, o.Score.SaveModel)) refuse("the input");
        if (Is_File(o.Link.Reference, o.Score.SaveModel)) refuse("the reference");
        if (Is_File(o.Decisions, o.Score.SaveModel)) refuse("the decisions");
        if (Is_File(o.Purge.Dropped, o.Score.SaveModel)) refuse("the file of --dropped");
        if (Is_File(o.Output, o.Score.SaveModel)) refuse("the output");
        if (Is_File(o.Score.Model, o.Score.SaveModel)) refuse("the model read");
    }
    if (o.Output.empty() || o.Output == "-") return;
    struct stat target {};
    const bool exists = ::stat(o.Output.c_str(), &target) == 0;
    if (exists && !S_ISREG(target.st_mode)) return;  // written directly: /dev/null may be everything
    const auto refuse = [&](const std::string& what) {
        throw InputError("--output " + o.Output + " is " + what + ": write the output to a file of its own");
    };
    if (Is_File(o.File, o.Output)) refuse("the input");
    if (Is_File(o.Link.Reference, o.Output)) refuse("the reference");
    if (Is_File(o.Decisions, o.Output)) refuse("the decisions");
    if (Is_File(o.Purge.Dropped, o.Output)) refuse("the file of --dropped");
}

RunReport ListInput::Report(const RunContext& run) const {
    return RunReport(run.Progress, file_.Bytes(), options_.MaxRecord, header_.Names.size(), options_.Strict);
}

bool ListInput::Key(unsigned jobs, RunReport& report, const std::function<void(KeyedChunk&)>& take) {
    // header_ is passed to be changed: Key_Input swaps its Body out, so the rows can be keyed only
    // once.
    return Key_Input(reader_, header_, keying_, jobs, report, take);
}

bool Key_Input(ChunkReader& reader, Header& header, const RowKeying& keying, unsigned jobs, RunReport& report,
               const std::function<void(KeyedChunk&)>& take) {
    long line = header.BodyLine;  // the line the next chunk taken starts on
    bool stopped = false;         // --strict met a bad row
    bool body_pending = true;
    PipelineStages<InputChunk, KeyedChunk> stages;
    stages.read = [&](InputChunk& chunk) {
        // The chunk held in the header goes first, ahead of anything the reader still has; without
        // it the first rows would be lost.
        if (body_pending) {
            body_pending = false;
            std::swap(chunk, header.Body);
            return true;
        }
        return reader.Next(chunk);
    };
    // Work may run on several threads at once, so it touches only its own chunk and result and
    // reads keying without changing it.
    stages.work = [&](const InputChunk& chunk, KeyedChunk& result) { Key_Chunk(chunk, keying, result); };
    stages.take = [&](KeyedChunk& result) {
        // The report needs the line this chunk starts on, so it is called before line moves on.
        report.Chunk_Done(result, line);
        line += result.Lines + (result.LeftOut ? result.LeftOut->Lines : 0);
        take(result);
        // Read after take, which gets a mutable chunk and so must leave these two fields alone.
        // The chunk with the bad row has been handed on by then; returning false ends the run
        // after it.
        stopped = keying.Strict && (result.StrictStop || result.LeftOut);
        return !stopped;
    };
    Run_Pipeline(jobs, stages);
    return !stopped;
}

void RecordNumbers::Chunk_Done(const KeyedChunk& chunk) {
    // RowsBefore counts within the chunk, so rows_ must still be the total of earlier chunks here.
    // A left-out record follows all of the chunk's rows, hence its entry after the addition. This
    // keeps skipped_ ascending, as the binary search in Of needs, provided BadRows is in order.
    for (const BadRow& row : chunk.BadRows) skipped_.push_back(rows_ + row.RowsBefore);
    rows_ += chunk.Rows;
    if (chunk.LeftOut) skipped_.push_back(rows_);
}

std::uint64_t RecordNumbers::Of(std::uint64_t row) const {
    // Records skipped before the row: those with no more keyed rows before them.
    const auto skipped = std::upper_bound(skipped_.begin(), skipped_.end(), row) - skipped_.begin();
    // With records keyed, bad, keyed, bad, bad, keyed, skipped_ is {1, 2, 2}: row 1 is record 1 +
    // 1 + 1 = 3, and row 2 is record 2 + 1 + 3 = 6.
    return row + 1 + static_cast<std::uint64_t>(skipped);
}

std::string Counts_Text(const RunCounts& counts) {
    return "rows read " + std::to_string(counts.RowsRead) + ", keyed " + std::to_string(counts.RowsKeyed) +
           ", skipped " + std::to_string(counts.BadRows) + ", lines lost " + std::to_string(counts.LinesLost);
}

int Finish_Run(RunReport& report, bool stopped) {
    for (const std::string& note : {report.Empty_Lines_Note(), report.Short_Rows_Note(), report.Not_Utf8_Note()}) {
        if (!note.empty()) report.Say_About_Input(note);
    }
    const RunCounts& counts = report.Counts();
    // The notes above do not affect the status; only bad rows make it 2.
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
