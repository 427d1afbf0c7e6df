// matchkey: match keys for whole mailing lists, as a CSV filter.
//
//   matchkey address [options] [FILE]       key every address
//   matchkey name [options] [FILE]          key every name
//   matchkey dupes address|person|household|street|name [options] [FILE]
//                                           group the records that match
//   matchkey link RULE --reference FILE [options] [FILE]
//                                           match rows against a reference (link.h)
//   matchkey purge RULE [options] [FILE]    keep one record a group (purge.h)
//   matchkey review RULE [options] FILE     look at the groups (review/review.h)
//   matchkey split --rows N [FILE]          cut a list into shards (shards.h)
//
// The input is read in chunks of whole records, keyed on --jobs threads and
// written back in input order (see keying_run.h); dupes keeps the keyed rows
// aside until their groups are known (see dupe_rows.h).
#include <fcntl.h>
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
#include "apps/matchkey/group_sort.h"
#include "apps/matchkey/header.h"
#include "apps/matchkey/keying_run.h"
#include "apps/matchkey/link.h"
#include "apps/matchkey/options.h"
#include "apps/matchkey/output.h"
#include "apps/matchkey/pipeline.h"
#include "apps/matchkey/purge.h"
#include "apps/matchkey/review/review.h"
#include "apps/matchkey/row_keyer.h"
#include "apps/matchkey/run_report.h"
#include "apps/matchkey/score_run.h"
#include "apps/matchkey/shards.h"
#include "common/program_services.h"

using namespace matchkey;

namespace {

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "matchkey: %s\n", message.c_str());
    std::exit(FailureStatus);
}

// What to say when memory runs out, made beforehand: by then nothing more
// can be allocated.
char OutOfMemoryMessage[512] = "matchkey: out of memory\n";
// Set once the groups are about to be written under an address-space limit:
// a thread refused then is refused for want of room for its stack.
bool WritingUnderLimit = false;

void Set_Out_Of_Memory_Advice(const std::string& advice) {
    std::snprintf(OutOfMemoryMessage, sizeof OutOfMemoryMessage, "matchkey: %s\n", advice.c_str());
}

// Any allocation that fails, on any thread, ends the program here.
[[noreturn]] void Out_Of_Memory() {
    Remove_Partial_Shard();
    if (::write(STDERR_FILENO, OutOfMemoryMessage, std::strlen(OutOfMemoryMessage)) < 0) {
        // Nothing more can be said.
    }
    std::_Exit(OutOfMemoryExitCode);
}

// A standard stream the caller closed (>&-) is held by /dev/null, opened the
// other way round so that it serves nothing: else the next file opened (the
// input, --dropped, a shard) would take its number and get what is meant
// for the stream, or output would go nowhere without an error. Reading or
// writing it still fails, as on a closed one.
void Hold_Closed_Standard_Streams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, and so this one: the streams below it are open by now.
        (void)::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
}

// Help and version go to standard output; a lost write fails like any other.
int Print(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        Fail(std::string("cannot write the output: ") + std::strerror(errno));
    }
    return 0;
}

// The sizes of a run, fitted to the machine before any thread starts, and
// the advice for running out of memory while it runs.
RunContext Prepare_Run(const Options& o) {
    RunContext run;
    run.Progress = o.Progress == ProgressMode::On || (o.Progress == ProgressMode::Auto && ::isatty(STDERR_FILENO));
    const MachineFacts machine = Observed_Machine();
    const RunSizes sizes = Fit_Run(machine, o.Jobs);
    Limit_Malloc_Arenas(sizes);
    run.Jobs = sizes.Jobs;
    run.Grouping.MemoryBytes = o.Memory > 0 ? o.Memory : sizes.GroupMemory;
    run.Grouping.TempDir = o.TempDir;
    run.Grouping.Threads = run.Jobs;
    Set_Score(o, run.Grouping);
    // Advice for running out of memory, under a limit or not. Fewer jobs only where they were given: by
    // default a run under a limit takes no more than fit.
    const std::size_t limit = machine.AddressSpaceLimit;
    const std::string within =
        limit > 0 ? " within the address-space limit of " + Size_Text(limit) + " (ulimit -v)" : std::string();
    const std::string last_resort = limit > 0 ? "raise the limit" : "run where more memory is free";
    const bool jobs_given = o.Jobs > 0;
    if (Matches_Rows(o)) {
        Set_Out_Of_Memory_Advice("out of memory while grouping the rows" + within + "; give --memory a size below " +
                                 Size_Text(run.Grouping.MemoryBytes) +
                                 " so that the grouping keeps less in memory and spills the rest to temporary "
                                 "files, " +
                                 (limit > 0 && jobs_given ? "or fewer --jobs, " : "") + "or " + last_resort);
    } else {
        Set_Out_Of_Memory_Advice("out of memory" + within + "; give " + (jobs_given ? "fewer --jobs or " : "") +
                                 "a smaller --max-record (each job may hold a record of up to " +
                                 Size_Text(o.MaxRecord) + "), or " + last_resort);
    }
    // Before the groups are written: the advice should their buffers and threads not be had (nothing is
    // written then), a --memory that leaves room for them.
    run.Before_Writing = [limit, within, last_resort, jobs_given, memory = run.Grouping.MemoryBytes,
                          stack = machine.ThreadStack, jobs = run.Jobs](const DupeRows& rows) {
        // The stacks of the keying's threads (its workers and its taker), ended by now, are kept for new
        // threads, up to the C library's cache of 40 MiB.
        const std::size_t kept =
            std::min<std::size_t>(jobs + 1, (std::size_t{40} << 20) / std::max<std::size_t>(stack, 1));
        const std::size_t new_stacks = rows.Writing_Threads() > kept ? rows.Writing_Threads() - kept : 0;
        const std::size_t need = rows.Writing_Bytes() + new_stacks * stack;
        WritingRoom room = Room_To_Write(limit, Address_Space_In_Use(), need, memory);
        if (room.Fits) room = Room_To_Write(limit, limit, need, memory);  // as if none were free
        WritingUnderLimit = limit > 0;
        Set_Out_Of_Memory_Advice("out of memory for writing the groups" + within + "; " +
                                 (room.Memory > 0 ? "give --memory " + std::to_string(room.Memory >> 20) +
                                                        "M or less so that the grouping leaves room for it, or "
                                                  : std::string(jobs_given ? "give fewer --jobs, or " : "")) +
                                 last_resort);
    };
    return run;
}

// address, name and dupes.
int Run(const Options& o, const RunContext& run, OutputTarget& target) {
    ListInput input(o.File, o, ListInput::Role::List, {"input", "the keyed rows"});
    std::unique_ptr<DupeRows> dupes;
    // --sort groups: three quarters of the memory for grouping, the last quarter for sorting the rows.
    DupeGroupSettings grouping = run.Grouping;
    std::unique_ptr<GroupSort> by_group;
    if (o.SortGroups) {
        by_group = std::make_unique<GroupSort>(grouping.MemoryBytes / 4, o.TempDir);
        grouping.MemoryBytes -= grouping.MemoryBytes / 4;
    }
    if (o.Dupes) dupes = std::make_unique<DupeRows>(grouping);
    OutputFile out(target.Fd(), target.What());
    const std::string start = Output_Start(input.Head(), input.Plan());
    if (!dupes) out.Write(start);  // the groups' rows go out at the end, when their buffers are had
    RunReport report = input.Report(run);
    const bool done = input.Key(run.Jobs, report, [&](KeyedChunk& result) {
        if (dupes) {
            dupes->Add(result);
        } else {
            out.Write(result.Out);
        }
    });
    std::string score_stats;
    if (dupes) {
        dupes->Finish_Grouping();
        score_stats = Finish_Score(o, dupes->Grouping());
        run.Before_Writing(*dupes);  // the advice, should the writing's memory not be had
        std::unique_ptr<ScoreExplain> score_columns;
        if (o.Explain && dupes->Grouping().Scored() != nullptr) {
            score_columns = std::make_unique<ScoreExplain>(*dupes->Grouping().Scored());
        }
        dupes->Write_Groups(out, start,
                            GroupColumns(o.OnlyDupes, o.Delimiter, input.Head().LineEnd, score_columns.get()), report,
                            by_group.get());
    }
    report.Clear_Progress();
    if (done) target.Commit();
    if (o.Stats) {
        report.Say(Counts_Text(report.Counts()));
        if (dupes) {
            report.Say("groups " + std::to_string(dupes->Groups()) + ", rows in groups of two or more " +
                       std::to_string(dupes->Rows_In_Dupe_Groups()));
        }
        if (!score_stats.empty()) report.Say(score_stats);
    }
    return Finish_Run(report, !done);
}

// matchkey split: the shards' names on standard output.
int Split(const Options& o) {
    const InputFile input(o.File);
    input.Refuse_As_Output("input", "the shards' names");
    const ShardSettings settings{o.Shards.Rows, o.Shards.Prefix, o.Delimiter, o.MaxRecord};
    const ShardCounts counts = Split_Into_Shards(input.Fd(), STDOUT_FILENO, settings);
    if (o.Stats) {
        std::fprintf(stderr, "matchkey: rows %llu, shards %llu, records left out %llu\n",
                     static_cast<unsigned long long>(counts.Rows), static_cast<unsigned long long>(counts.Shards),
                     static_cast<unsigned long long>(counts.RecordsLeftOut));
    }
    return counts.RecordsLeftOut == 0 ? 0 : FailureStatus;
}

}  // namespace

int main(int argc, char** argv) {
    Hold_Closed_Standard_Streams();
    std::set_new_handler(Out_Of_Memory);
    const Command command = Parse_Command(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.Action) {
        case CommandAction::Help: return Print(Command_Usage_Text(command.HelpFor));
        case CommandAction::Version: return Print(VersionText);
        case CommandAction::Error:
            Fail(command.Error + " (matchkey " + (command.HelpFor.empty() ? "" : command.HelpFor + " ") +
                 "--help explains the options)");
        case CommandAction::Run: break;
    }
    try {
        const Options& o = command.Settings;
        if (o.Split) return Split(o);
        const RunContext run = Prepare_Run(o);
        if (o.Merge == MergeCommand::Review) return Run_Review(o);
        Refuse_Output_Target(o);
        OutputTarget target(o.Output);
        switch (o.Merge) {
            case MergeCommand::Link: return Run_Link(o, run, target);
            case MergeCommand::Purge: return Run_Purge(o, run, target);
            case MergeCommand::Review:
            case MergeCommand::None: break;
        }
        return Run(o, run, target);
    } catch (const std::bad_alloc&) {  // memory a stage could do without, refused before it wrote anything
        Out_Of_Memory();
    } catch (const ThreadStartError& e) {
        if (WritingUnderLimit) Out_Of_Memory();
        std::fprintf(stderr, "matchkey: %s; %s\n", e.what(),
                     command.Settings.Jobs > 0 ? "try fewer --jobs"
                                               : "the system allows no more threads, or under ulimit -v no room "
                                                 "for their stacks: raise the limit");
        return FailureStatus;
    } catch (const std::exception& e) {  // the input, the output or a temporary file failed
        std::fprintf(stderr, "matchkey: %s\n", e.what());
        return FailureStatus;
    }
}
