// One pass of the batch tool over an input: the file opened, its header
// read, its rows keyed in chunks on several threads (see pipeline.h) and
// handed on in input order, bad rows told as they come. Every command keys
// its inputs through here; link does it twice, for the reference and the list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/matchkey/chunk_reader.h"
#include "apps/matchkey/dupe_groups.h"
#include "apps/matchkey/header.h"
#include "apps/matchkey/options.h"
#include "apps/matchkey/output.h"
#include "apps/matchkey/row_keyer.h"
#include "apps/matchkey/run_report.h"

class DupeRows;

// What a run was given to work with, fitted to the machine.
struct RunContext {
    unsigned Jobs = 1;
    bool Progress = false;  // a progress line on standard error
    DupeGroupSettings Grouping;
    // Called after the grouping, before the groups are written: the advice
    // for running out of memory from then on.
    std::function<void(const DupeRows&)> Before_Writing = [](const DupeRows&) {};
};

// How the rows of an input with this header are keyed for the command, with
// the columns of its plan; rows end as the header does.
RowKeying Row_Keying_Of(const Options& o, const OutputPlan& plan, const Header& header);

// The start of an output, as the input started: its byte order mark, if it
// had one, and the header row of the plan, to be written with the first
// rows; the plan's notice of the columns keyed goes to standard error now.
std::string Output_Start(const Header& header, const OutputPlan& plan);
// The same without the notice, with a header row of the caller's (ended by its line end).
void Start_Output(OutputFile& out, const Header& header, std::string_view header_row);
// The plan's notice of the columns keyed, on standard error; nothing when it has none.
void Say_Notice(const OutputPlan& plan);

// An input: FILE, or standard input for "-". Throws InputError when it
// cannot be opened or is a folder.
class InputFile {
  public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int Fd() const { return fd_; }
    // Its size when it is a regular file, else 0.
    std::uint64_t Bytes() const { return bytes_; }
    // Throws InputError when standard output writes into this very file
    // (matchkey ... FILE >> FILE), where the output would be read again as
    // input: "the output is the (what): write (written) to a file of their own".
    void Refuse_As_Output(std::string_view what, std::string_view written) const;

  private:
    bool Is_Standard_Output() const;

    int fd_;
    bool own_;
    std::uint64_t bytes_ = 0;
};

// Keys the rows after the header (header.Body first, then the rest of
// reader) and hands each keyed chunk to take, in input order; the report
// tells its bad rows and counts them. With keying.Strict it stops at the
// first bad row and returns false.
bool Key_Input(ChunkReader& reader, Header& header, const RowKeying& keying, unsigned jobs, RunReport& report,
               const std::function<void(KeyedChunk&)>& take);

// An input of a command, opened, its header read and its keying planned:
// what every command does first, before its rows are keyed.
class ListInput {
  public:
    enum class Role {
        List,       // its output planned (Plan_Output)
        Reference,  // link's reference: the columns keyed alone, its match values only; errors name it
    };
    // Throws InputError. refuse: the Refuse_As_Output words ({what, written})
    // checked before the header is read; empty: the caller checks.
    ListInput(const std::string& path, const Options& o, Role role,
              std::pair<std::string_view, std::string_view> refuse = {});

    const InputFile& File() const { return file_; }
    Header& Head() { return header_; }
    const OutputPlan& Plan() const { return plan_; }
    // The plan's notice of the columns keyed (the reference's, too).
    const std::string& Notice() const { return plan_.Notice; }
    // A report of this input's rows.
    RunReport Report(const RunContext& run) const;
    // Keys every row (see Key_Input); false when --strict stopped at a bad row.
    bool Key(unsigned jobs, RunReport& report, const std::function<void(KeyedChunk&)>& take);

  private:
    InputFile file_;
    const Options& options_;
    ChunkReader reader_;
    Header header_;
    OutputPlan plan_;
    RowKeying keying_;
};

// With --output or --save-model: throws InputError when its target is a
// file the run reads (the input, the reference, the decisions, the model)
// or writes besides (the file of --dropped, the output), or --save-model
// is standard output, before anything is read or written.
void Refuse_Output_Target(const Options& o);

// The number of each keyed row as a record of its input: rows counted from 1
// after the header, the skipped ones too, so that a number names the record
// a user finds in the file.
class RecordNumbers {
  public:
    // A chunk's rows, taken in input order.
    void Chunk_Done(const KeyedChunk& chunk);
    // The record number of keyed row `row` (from 0).
    std::uint64_t Of(std::uint64_t row) const;

  private:
    std::uint64_t rows_ = 0;
    std::vector<std::uint64_t> skipped_;  // for each skipped record, the keyed rows before it
};

// The counts of --stats: rows read, keyed and skipped, lines lost.
std::string Counts_Text(const RunCounts& counts);

// What bad rows, empty lines and bytes that are no UTF-8 cost, said at the
// end of a run; the exit status it makes: 0, or 2 when rows were skipped.
int Finish_Run(RunReport& report, bool stopped);
