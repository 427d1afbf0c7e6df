#include "apps/matchkey/link.h"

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

    char* Write(char* to, std::uint64_t first_row, std::uint64_t matches, bool& matched) const override {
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

int Run_Link(const Options& o, const RunContext& run) {
    DupeGroupSettings grouping = run.Grouping;
    grouping.NumberGroups = false;
    DupeRows rows(grouping);

    // The reference first: its match values alone. What is wrong with it is
    // said with its name, apart from the list's.
    const InputFile reference(o.Reference);
    reference.Refuse_As_Output("reference", "the rows matched");
    const auto about_reference = [&](const std::string& what) { return "the reference " + o.Reference + ": " + what; };
    ChunkReader reference_reader(reference.Fd(), o.Delimiter, o.MaxRecord);
    Header reference_header;
    try {
        reference_header = Read_Header(reference_reader, o.Delimiter, o.MaxRecord);
    } catch (const InputError& e) {
        throw InputError(about_reference(e.what()));
    }
    std::string error;
    std::string reference_notice;
    const std::optional<KeyColumns> reference_columns =
        Find_Key_Columns(reference_header.Names, o, error, &reference_notice);
    if (!reference_columns) throw InputError(about_reference(error));
    OutputPlan reference_plan;
    reference_plan.Columns = *reference_columns;
    RowKeying reference_keying = Row_Keying_Of(o, reference_plan, reference_header);
    reference_keying.Text = RowText::None;
    reference_keying.Explain = false;
    RunReport reference_report(run.Progress, reference.Bytes(), o.MaxRecord, reference_header.Names.size(), o.Strict);
    reference_report.Name_Input("reference " + o.Reference);
    if (!reference_notice.empty()) reference_report.Say_About_Input(reference_notice);
    RecordNumbers reference_numbers;
    const bool reference_done = Key_Input(reference_reader, reference_header, reference_keying, run.Jobs,
                                          reference_report, [&](KeyedChunk& chunk) {
                                              rows.Add_Values(chunk);
                                              reference_numbers.Chunk_Done(chunk);
                                          });
    reference_report.Clear_Progress();
    if (!reference_done) return Finish_Run(reference_report, true);
    rows.Grouping().Count_Rows_Below(rows.Rows());

    // Then the list, whose rows are written with their matches.
    const InputFile list(o.File);
    list.Refuse_As_Output("input", "the rows matched");
    ChunkReader reader(list.Fd(), o.Delimiter, o.MaxRecord);
    Header header = Read_Header(reader, o.Delimiter, o.MaxRecord);
    const auto plan = Plan_Output(header.Names, o, error, header.LineEnd);
    if (!plan) throw InputError(error);
    OutputFile out(STDOUT_FILENO);
    const std::string start = Output_Start(header, *plan);
    RunReport report(run.Progress, list.Bytes(), o.MaxRecord, header.Names.size(), o.Strict);
    const bool done = Key_Input(reader, header, Row_Keying_Of(o, *plan, header), run.Jobs, report,
                                [&](KeyedChunk& chunk) { rows.Add(chunk); });
    rows.Finish_Grouping();
    run.Before_Writing(rows);
    const std::uint64_t matched = rows.Write_Groups(
        out, start, ReferenceColumns(o.Linked, o.Delimiter, header.LineEnd, reference_numbers), report);
    report.Clear_Progress();
    if (o.Stats) {
        report.Say("reference: " + Counts_Text(reference_report.Counts()));
        report.Say("list: " + Counts_Text(report.Counts()));
        report.Say("rows matched " + std::to_string(matched) + ", unmatched " +
                   std::to_string(rows.Spool().Rows() - matched));
    }
    const int reference_status = Finish_Run(reference_report, false);
    return std::max(Finish_Run(report, !done), reference_status);
}
