// matchkey: match keys for whole mailing lists, as a CSV filter.
//
//   matchkey address [options] [FILE]       key every address
//   matchkey name [options] [FILE]          key every name
//   matchkey dupes address|person|household|street|name [options] [FILE]
//                                           group the records that match
//
// The input is read in chunks of whole records, keyed on --jobs threads and
// written back in input order (see pipeline.h); dupes keeps the keyed rows
// aside until their groups are known (see dupe_rows.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "apps/matchkey/address_space.h"
#include "apps/matchkey/dupe_rows.h"
#include "apps/matchkey/header.h"
#include "apps/matchkey/options.h"
#include "apps/matchkey/output.h"
#include "apps/matchkey/pipeline.h"
#include "apps/matchkey/row_keyer.h"
#include "apps/matchkey/run_report.h"
#include "common/program_services.h"

namespace {

constexpr int FailureStatus = 2;

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "matchkey: %s\n", message.c_str());
    std::exit(FailureStatus);
}

// What to say when memory runs out, made beforehand: by then nothing more
// can be allocated.
char OutOfMemoryMessage[512] = "matchkey: out of memory\n";

void Set_Out_Of_Memory_Advice(const std::string& advice) {
    std::snprintf(OutOfMemoryMessage, sizeof OutOfMemoryMessage, "matchkey: %s\n", advice.c_str());
}

// Any allocation that fails, on any thread, ends the program here.
void Out_Of_Memory() {
    if (::write(STDERR_FILENO, OutOfMemoryMessage, std::strlen(OutOfMemoryMessage)) < 0) {
        // Nothing more can be said.
    }
    std::_Exit(OutOfMemoryExitCode);
}

// Help and version go to standard output; a lost write fails like any other.
int Print(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        Fail(std::string("cannot write the output: ") + std::strerror(errno));
    }
    return 0;
}

int Run(const Options& o) {
    int in = STDIN_FILENO;
    if (o.File != "-") {
        in = ::open(o.File.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) Fail("cannot open " + o.File + ": " + std::strerror(errno));
    }
    struct stat info {};
    const std::uint64_t input_bytes =
        ::fstat(in, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    const bool progress = o.Progress == ProgressMode::On || (o.Progress == ProgressMode::Auto && ::isatty(STDERR_FILENO));
    // Before any thread starts: under an address-space limit, sizes that fit it.
    const MachineFacts machine = Observed_Machine();
    const RunSizes sizes = Fit_Run(machine, o.Jobs);
    Limit_Malloc_Arenas(sizes);
    const unsigned jobs = sizes.Jobs;
    // Advice for running out of memory, under a limit or not.
    const std::size_t limit = machine.AddressSpaceLimit;
    const std::string within =
        limit > 0 ? " within the address-space limit of " + Size_Text(limit) + " (ulimit -v)" : std::string();
    const std::string last_resort = limit > 0 ? "raise the limit" : "run where more memory is free";

    ChunkReader reader(in, o.Delimiter, o.MaxRecord);
    Header header = Read_Header(reader, o.Delimiter, o.MaxRecord);
    std::string error;
    const auto plan = Plan_Output(header.Names, o, error);
    if (!plan) Fail(error);

    RowKeying keying;
    keying.Kind = o.Kind;
    keying.Columns = plan->Columns;
    keying.HeaderFields = header.Names.size();
    keying.Delimiter = o.Delimiter;
    keying.Strict = o.Strict;
    keying.ForGrouping = o.Dupes;
    keying.Rule = o.Rule;
    keying.Explain = o.Explain;
    keying.Dropped = plan->Dropped;

    std::unique_ptr<DupeRows> dupes;
    if (o.Dupes) {
        DupeGroupSettings settings;
        settings.MemoryBytes = o.Memory > 0 ? o.Memory : sizes.GroupMemory;
        settings.TempDir = o.TempDir;
        settings.Threads = jobs;
        Set_Out_Of_Memory_Advice("out of memory while grouping the rows" + within + "; give --memory a size below " +
                                 Size_Text(settings.MemoryBytes) +
                                 " so that the grouping keeps less in memory and spills the rest to temporary "
                                 "files, " + (limit > 0 ? "or fewer --jobs, " : "") + "or " + last_resort);
        dupes = std::make_unique<DupeRows>(settings);
    } else {
        Set_Out_Of_Memory_Advice("out of memory" + within + "; give fewer --jobs or a smaller --max-record (each "
                                 "job may hold a record of up to " + Size_Text(o.MaxRecord) + "), or " + last_resort);
    }

    OutputFile out(STDOUT_FILENO);
    out.Write(plan->Header);
    RunReport report(progress, input_bytes, o.MaxRecord, header.Names.size());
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
        if (dupes) {
            dupes->Add(result);
        } else {
            out.Write(result.Out);
        }
        stopped = o.Strict && (result.StrictStop || result.LeftOut);
        return !stopped;
    };
    Run_Pipeline(jobs, stages);
    if (dupes) dupes->Write_Groups(out, GroupColumns(o.OnlyDupes, o.Delimiter), report);
    report.Clear_Progress();

    const RunCounts& counts = report.Counts();
    if (o.Stats) {
        report.Say("rows read " + std::to_string(counts.RowsRead) + ", keyed " + std::to_string(counts.RowsKeyed) +
                   ", skipped " + std::to_string(counts.BadRows) + ", lines lost " + std::to_string(counts.LinesLost));
        if (dupes) {
            report.Say("groups " + std::to_string(dupes->Groups()) + ", rows in groups of two or more " +
                       std::to_string(dupes->Rows_In_Dupe_Groups()));
        }
    }
    if (counts.BadRows == 0) return 0;
    if (stopped) {
        report.Say("stopped at the first bad row (--strict)");
    } else {
        report.Say("skipped " + std::to_string(counts.BadRows) + " bad row" + (counts.BadRows == 1 ? "" : "s") + ", " +
                   std::to_string(counts.LinesLost) + " line" + (counts.LinesLost == 1 ? "" : "s") + " not keyed");
    }
    return FailureStatus;
}

}  // namespace

int main(int argc, char** argv) {
    std::set_new_handler(Out_Of_Memory);
    const Command command = Parse_Command(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.Action) {
        case CommandAction::Help:
            return Print(UsageText);
        case CommandAction::Version:
            return Print(VersionText);
        case CommandAction::Error:
            Fail(command.Error + " (matchkey --help explains the options)");
        case CommandAction::Run:
            break;
    }
    try {
        return Run(command.Settings);
    } catch (const std::exception& e) {  // the input, the output or a temporary file failed
        std::fprintf(stderr, "matchkey: %s\n", e.what());
        return FailureStatus;
    }
}
