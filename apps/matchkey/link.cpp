#include "apps/matchkey/link.h"

#include "apps/matchkey/score_run.h"

#include <unistd.h>

#include <algorithm>

#include "apps/matchkey/dupe_rows.h"

namespace {

// ref_row and ref_matches after each row, for the rows asked for (nothing
// after those that match none, written alone with --unmatched); the
// grouping tells each row's group by its first row and counts only the
// reference's rows, so a group with a reference row begins with one.
class ReferenceColumns : public RowEnd {
  public:
    ReferenceColumns(LinkRows rows, char delimiter, std::string_view line_end, const RecordNumbers& reference)
        : rows_(rows), delimiter_(delimiter), line_end_(line_end), reference_(reference) {}

    char* Write(char* to, std::uint64_t, std::uint64_t first_row, std::uint64_t matches, bool& matched) const override {
        matched = matches > 0;
        if ((rows_ == LinkRows::Matched && !matched) || (rows_ == LinkRows::Unmatched && matched)) return nullptr;
        if (rows_ == LinkRows::Unmatched) return Write_Line_End(to, line_end_);
        *to++ = delimiter_;
        if (matched) to = Write_Count(to, reference_.Of(first_row));
        *to++ = delimiter_;
        to = Write_Count(to, matches);
        return Write_Line_End(to, line_end_);
    }

  private:
    LinkRows rows_;
    char delimiter_;
    std::string_view line_end_;
    const RecordNumbers& reference_;
};

}  // namespace

int Run_Link(const Options& o, const RunContext& run, OutputTarget& target) {
    DupeGroupSettings grouping = run.Grouping;
    grouping.NumberGroups = false;
    DupeRows rows(grouping);

    // The reference first: its match values alone. What is wrong with it is
    // said with its name, apart from the list's.
    ListInput reference(o.Link.Reference, o, ListInput::Role::Reference, {"reference", "the rows matched"});
    RunReport reference_report = reference.Report(run);
    reference_report.Name_Input("reference " + o.Link.Reference);
    if (!reference.Notice().empty()) reference_report.Say_About_Input(reference.Notice());
    RecordNumbers reference_numbers;
    const bool reference_done = reference.Key(run.Jobs, reference_report, [&](KeyedChunk& chunk) {
        rows.Add_Values(chunk);
        reference_numbers.Chunk_Done(chunk);
    });
    reference_report.Clear_Progress();
    if (!reference_done) return Finish_Run(reference_report, true);
    rows.Grouping().Count_Rows_Below(rows.Rows());

    // Then the list, whose rows are written with their matches.
    ListInput list(o.File, o, ListInput::Role::List, {"input", "the rows matched"});
    OutputFile out(target.Fd(), target.What());
    const std::string start = Output_Start(list.Head(), list.Plan());  // written with the first rows
    RunReport report = list.Report(run);
    const bool done = list.Key(run.Jobs, report, [&](KeyedChunk& chunk) { rows.Add(chunk); });
    rows.Finish_Grouping();
    const std::string score_stats = Finish_Score(o, rows.Grouping());
    run.Before_Writing(rows);
    const std::uint64_t matched = rows.Write_Groups(
        out, start, ReferenceColumns(o.Link.Rows, o.Delimiter, list.Head().LineEnd, reference_numbers), report);
    report.Clear_Progress();
    if (done) target.Commit();
    if (o.Stats) {
        report.Say("reference: " + Counts_Text(reference_report.Counts()));
        report.Say("list: " + Counts_Text(report.Counts()));
        report.Say("rows matched " + std::to_string(matched) + ", unmatched " +
                   std::to_string(rows.Spool().Rows() - matched));
        if (!score_stats.empty()) report.Say(score_stats);
    }
    const int reference_status = Finish_Run(reference_report, false);
    return std::max(Finish_Run(report, !done), reference_status);
}
