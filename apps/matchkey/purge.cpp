#include "apps/matchkey/purge.h"
#include "apps/matchkey/score_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "apps/matchkey/dupe_rows.h"
#include "apps/matchkey/group_sort.h"
#include "apps/matchkey/pipeline.h"
#include "apps/matchkey/review_decisions.h"
#include "apps/matchkey/row_fields.h"
#include "keying/address_parts.h"
#include "keying/column_names.h"
#include "keying/record_keeping.h"

using namespace matchkey;

namespace {

// Where in a sort key its parts lie: the group, whether a review chose the
// record, its rank, and its row last.
constexpr std::size_t ChosenAt = 8;
constexpr char Chosen = '\0', NotChosen = '\1';

// Ranks the records of a group: the sort key of a row of group `group`.
class Ranking {
  public:
    Ranking(const Options& o, int prefer_column, bool dates, std::size_t columns)
        : order_{o.Purge.Keep, prefer_column, o.Purge.Descending, dates,
                 o.Purge.DayFirst ? DateOrder::DayFirst : DateOrder::MonthFirst},
          fields_(o.Delimiter, columns) {}

    void Key(std::string& key, std::uint64_t group, std::uint64_t row, std::string_view text) {
        key.clear();
        Append_Key_Number(key, group);
        key += NotChosen;
        Append_Rank(key, order_, row, order_.Reads_Fields() ? fields_.Split(text) : std::vector<std::string_view>());
    }

  private:
    KeepOrder order_;
    RowFields fields_;
};

// A bit for each row.
class RowBits {
  public:
    explicit RowBits(std::uint64_t rows) : words_(static_cast<std::size_t>((rows + 63) / 64)) {}
    void Set(std::uint64_t row, bool on = true) {
        std::uint64_t& w = words_[static_cast<std::size_t>(row / 64)];
        w = on ? w | Bit(row) : w & ~Bit(row);
    }
    bool operator[](std::uint64_t row) const { return (words_[static_cast<std::size_t>(row / 64)] & Bit(row)) != 0; }

  private:
    static std::uint64_t Bit(std::uint64_t row) { return std::uint64_t{1} << (row % 64); }
    std::vector<std::uint64_t> words_;
};

// Which rows are written where they stand (alone in their group, or taken
// out of it by a review), and which begin a group of two or more, whose
// records are written in their place.
struct RowMarks {
    explicit RowMarks(std::uint64_t rows) : alone(rows), taken_out(rows), start(rows) {}
    bool Own(std::uint64_t row) const { return alone[row] || taken_out[row]; }
    RowBits alone, taken_out, start;
};

// A review's decisions as purge meets them: the record a review chose marked
// in its sort key, a record it took out written where it stands.
class Decided {
  public:
    Decided(std::optional<DecidedGroups> groups, char delimiter, std::size_t columns)
        : fields_(delimiter, columns), groups_(std::move(groups)) {}
    bool Any() const { return groups_ && groups_->Any(); }

    // A row of a group of two or more, in row order, with its sort key: false
    // when the review took it out; its key marks it when the review chose it.
    bool Take(std::uint64_t group, std::uint64_t row, std::string_view text, std::string& key, RowMarks& marks) {
        switch (groups_->Take(group, row, [&] { return fields_.Split(text); })) {
            case DecidedGroups::Verdict::Chosen: key[ChosenAt] = Chosen; return true;
            case DecidedGroups::Verdict::TakenOut: marks.taken_out.Set(row); return false;
            default: return true;
        }
    }

    // After the last row: every decision met its record. A group whose records
    // were all taken out writes none in its place.
    void Finish(RowMarks& marks) {
        if (groups_) groups_->Finish([&](std::uint64_t first_row) { marks.start.Set(first_row, false); });
    }
    std::uint64_t Applied() const { return groups_ ? groups_->Applied() : 0; }

  private:
    RowFields fields_;
    std::optional<DecidedGroups> groups_;
};

// The groups' records as the sort gives them, a record at a time.
class SortedGroups {
  public:
    explicit SortedGroups(GroupSort& sort) : sort_(sort) { more_ = sort_.Next(key_, payload_); }
    // Begins the next group, once the last one's records are all taken;
    // false when there is none.
    bool Next_Group() {
        Advance();
        if (!more_) return false;
        group_ = Key_Number_At(key_, 0);
        return true;
    }
    // The group's next record, in rank order: its row and its text, which
    // holds until the next call; false after its last.
    bool Next_Record(std::uint64_t& row, std::string_view& text) {
        Advance();
        if (!more_ || Key_Number_At(key_, 0) != group_) return false;
        row = Key_Number_At(key_, key_.size() - 8);  // the row, the key's last part
        text = payload_;
        taken_ = true;
        return true;
    }

  private:
    void Advance() {
        if (taken_) more_ = sort_.Next(key_, payload_);
        taken_ = false;
    }

    GroupSort& sort_;
    std::string_view key_, payload_;
    bool more_ = false;
    bool taken_ = false;  // whether the record at hand was given out
    std::uint64_t group_ = 0;
};

// --standardize: a written record with its address columns as the match
// reads the address (for labels): line 1 the address on one line (its unit,
// box or route too), line 2 empty, and the city, state and zip. A record
// whose standardized address has a part that the list has no column for (a
// city written into line 1 of a list without a city column), or whose lines
// give no address at all, is written as it came, so that nothing of it is
// lost. Each thread has its own (the copy of a prototype).
class StandardizedColumns {
  public:
    StandardizedColumns(char delimiter, std::size_t columns, const std::array<int, 5>& at)
        : delimiter_(delimiter), at_(at), fields_(delimiter, columns) {}

    // Appends the record text's standardized fields to out.
    void Append(std::string& out, std::string_view text) {
        values_ = fields_.Split(text);
        Append(out, values_, text);
    }
    // The same for a record's fields; text: the record as it came, or empty
    // to write the fields again.
    void Append(std::string& out, std::span<const std::string_view> fields, std::string_view text = {}) {
        const auto field = [&](int c) {
            return c >= 0 && static_cast<std::size_t>(c) < fields.size() ? fields[static_cast<std::size_t>(c)]
                                                                         : std::string_view();
        };
        parts_ = Parse_Address({field(at_[0]), field(at_[1]), field(at_[2]), field(at_[3]), field(at_[4])});
        const std::string no_line2;
        const std::string* parts[] = {&parts_.Address, &no_line2, &parts_.City, &parts_.State, &parts_.Zip};
        bool fits = !parts_.Address.empty() || (field(at_[0]).empty() && field(at_[1]).empty());
        for (std::size_t p = 0; p < 5; ++p) fits = fits && (at_[p] >= 0 || parts[p]->empty());
        if (!fits) ++as_written_;
        if (!fits && !text.empty()) {
            out.append(text);
            return;
        }
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f > 0) out += delimiter_;
            std::string_view value = fields[f];
            for (std::size_t p = 0; p < 5 && fits; ++p) {
                if (at_[p] == static_cast<int>(f)) value = *parts[p];
            }
            Append_Csv_Field(out, value, delimiter_);
        }
    }
    // Records written as they came.
    std::uint64_t As_Written() const { return as_written_; }

  private:
    char delimiter_;
    std::array<int, 5> at_;  // the written column of line1, line2, city, state and zip; -1 for none
    RowFields fields_;
    std::vector<std::string_view> values_;
    AddressParts parts_;
    std::uint64_t as_written_ = 0;
};

// Text on its way to an output, written whenever a good deal has collected.
struct OutputBuffer {
    OutputFile& file;
    std::string text;

    void Line_Done() {
        if (text.size() >= (std::size_t{1} << 20)) Flush();
    }
    void Flush() {
        file.Write(text);
        text.clear();
    }
};

struct PurgeCounts {
    std::uint64_t kept = 0, dropped = 0, filled = 0, as_written = 0;
};

class Purge {
  public:
    Purge(const Options& o, std::string_view line_end, int prefer_column, bool prefer_dates, std::size_t columns,
          std::optional<StandardizedColumns> standardized, std::size_t sort_budget,
          std::optional<DecidedGroups> decisions, const RecordNumbers& numbers, unsigned threads)
        : o_(o),
          line_end_(line_end),
          numbers_(numbers),
          threads_(threads),
          ranking_(o, prefer_column, prefer_dates, columns),
          decided_(std::move(decisions), o.Delimiter, columns),
          sort_(sort_budget, o.TempDir),
          standardized_(std::move(standardized)),
          kept_fields_(o.Delimiter, columns),
          other_fields_(o.Delimiter, columns) {}

    void Sort_Groups(DupeRows& rows, RunReport& report);
    void Write(DupeRows& rows, OutputFile& kept, OutputFile* dropped, RunReport& report);

    const PurgeCounts& Counts() const { return counts_; }
    std::uint64_t Decisions_Applied() const { return decided_.Applied(); }

  private:
    void Write_Group(SortedGroups& sorted, OutputBuffer& kept, OutputBuffer* dropped);

    const Options& o_;
    std::string_view line_end_;  // the input's, which the outputs keep
    const RecordNumbers& numbers_;
    unsigned threads_;
    Ranking ranking_;
    Decided decided_;
    GroupSort sort_;
    std::unique_ptr<RowMarks> marks_;
    std::optional<StandardizedColumns> standardized_;  // --standardize: Write_Group's, and the prototype of the others
    PurgeCounts counts_;
    // Write_Group's, kept from group to group.
    std::string kept_text_;
    RowFields kept_fields_, other_fields_;       // with --fill
    std::vector<std::string_view> kept_values_;  // the kept record's fields as filled
    std::deque<std::string> taken_;              // values from the others, which stay where they are
};

// The first pass: the rows of groups of two or more into the sort, each
// row's marks set.
void Purge::Sort_Groups(DupeRows& rows, RunReport& report) {
    DupeGroups& groups = rows.Grouping();
    const RowSpool& spool = rows.Spool();
    marks_ = std::make_unique<RowMarks>(spool.Rows());
    const bool in_memory = groups.In_Memory();
    struct Job {
        const RowSpool::Piece* piece = nullptr;
        std::vector<DupeGroups::RowGroup> groups;
    };
    struct Made {
        Buffer in;
        std::string keys;  // the sort keys of the piece's rows of groups of two or more
        struct Row {
            std::uint64_t row, group;
            std::size_t key_begin, key_size;
            std::string_view text;
        };
        std::vector<Row> rows;
        std::size_t piece_rows = 0;
    };
    const std::vector<RowSpool::Piece>& pieces = spool.Pieces();
    std::size_t next = 0;
    std::uint64_t last_group = 0;  // groups are numbered by first rows, in row order
    PipelineStages<Job, Made> stages;
    stages.read = [&](Job& job) {
        if (next == pieces.size()) return false;
        job.piece = &pieces[next++];
        job.groups.resize(job.piece->rows);
        if (in_memory) {
            groups.At(job.piece->first_row, job.piece->rows, job.groups.data());
            groups.Done_Before(job.piece->first_row + job.piece->rows);
        } else {
            for (DupeGroups::RowGroup& g : job.groups) {
                if (!groups.Next(g.group, g.size)) spool.Cut_Short();
            }
        }
        for (std::size_t r = 0; r < job.piece->rows; ++r) {
            const DupeGroups::RowGroup& g = job.groups[r];
            const std::uint64_t row = job.piece->first_row + r;
            if (g.size < 2) {
                marks_->alone.Set(row);
            } else if (g.group > last_group) {
                marks_->start.Set(row);
            }
            last_group = std::max(last_group, g.group);
        }
        return true;
    };
    stages.work = [&](const Job& job, Made& made) {
        const RowSpool::Piece& piece = *job.piece;
        made.keys.clear();
        made.rows.clear();
        made.piece_rows = piece.rows;
        const char* in = spool.Read(piece, made.in, false);
        Ranking rank = ranking_;  // its scratch is the thread's own
        std::string key;
        spool.For_Each_Row(piece, in, [&](std::size_t r, std::string_view text) {
            const DupeGroups::RowGroup& g = job.groups[r];
            if (g.size < 2) return;
            const std::uint64_t row = piece.first_row + r;
            rank.Key(key, g.group, row, text);
            made.rows.push_back({row, g.group, made.keys.size(), key.size(), text});
            made.keys += key;
        });
    };
    std::uint64_t done = 0;
    stages.take = [&](Made& made) {
        std::string key;
        for (const Made::Row& row : made.rows) {
            key.assign(made.keys, row.key_begin, row.key_size);
            if (decided_.Any() && !decided_.Take(row.group, row.row, row.text, key, *marks_)) continue;
            sort_.Put(key, row.text);
        }
        done += made.piece_rows;
        report.Stage_Progress("ranking", done, spool.Rows());
        return true;
    };
    Run_Pipeline(threads_, stages);
    decided_.Finish(*marks_);
    sort_.Finish();
}

// The second pass: every row in order, written where it stands, or its
// group's records where the group begins. The rows standing alone are
// gathered in parallel; the groups' records are written as the sort gives
// them, one at a time, so that a group of any size needs only its kept record
// in memory.
void Purge::Write(DupeRows& rows, OutputFile& kept, OutputFile* dropped, RunReport& report) {
    const RowSpool& spool = rows.Spool();
    struct Job {
        const RowSpool::Piece* piece = nullptr;
    };
    struct Made {
        Buffer in;
        std::optional<StandardizedColumns> standardized;  // the thread's own
        std::string kept;                                 // the piece's rows written where they stand
        std::vector<std::size_t> group_at;                // where in kept each group begun in the piece goes
        std::uint64_t own = 0;
        std::uint64_t as_written = 0;  // of own, written as they came (--standardize)
        std::size_t rows = 0;
    };
    const std::vector<RowSpool::Piece>& pieces = spool.Pieces();
    SortedGroups sorted(sort_);
    OutputBuffer kept_out{kept, {}};
    std::optional<OutputBuffer> dropped_out;
    if (dropped != nullptr) dropped_out.emplace(OutputBuffer{*dropped, {}});
    std::size_t next = 0;
    PipelineStages<Job, Made> stages;
    stages.read = [&](Job& job) {
        if (next == pieces.size()) return false;
        job.piece = &pieces[next++];
        return true;
    };
    stages.work = [&](const Job& job, Made& made) {
        const RowSpool::Piece& piece = *job.piece;
        const char* in = spool.Read(piece, made.in, true);
        made.kept.clear();
        made.group_at.clear();
        made.own = 0;
        made.rows = piece.rows;
        if (standardized_ && !made.standardized) made.standardized.emplace(*standardized_);
        const std::uint64_t as_written = made.standardized ? made.standardized->As_Written() : 0;
        spool.For_Each_Row(piece, in, [&](std::size_t r, std::string_view text) {
            const std::uint64_t row = piece.first_row + r;
            if (marks_->Own(row) && made.standardized) {
                made.standardized->Append(made.kept, text);
                made.kept += line_end_;
                ++made.own;
            } else if (marks_->Own(row)) {
                made.kept.append(text);
                made.kept += line_end_;
                ++made.own;
            }
            if (marks_->start[row]) made.group_at.push_back(made.kept.size());
        });
        made.as_written = made.standardized ? made.standardized->As_Written() - as_written : 0;
    };
    std::uint64_t done = 0;
    stages.take = [&](Made& made) {
        const std::string_view own = made.kept;
        std::size_t at = 0;
        for (const std::size_t group_at : made.group_at) {
            kept_out.text.append(own.substr(at, group_at - at));
            at = group_at;
            if (!sorted.Next_Group()) spool.Cut_Short();
            Write_Group(sorted, kept_out, dropped_out ? &*dropped_out : nullptr);
        }
        kept_out.text.append(own.substr(at));
        kept_out.Line_Done();
        counts_.kept += made.own;
        counts_.as_written += made.as_written;
        done += made.rows;
        report.Stage_Progress("writing", done, spool.Rows());
        return true;
    };
    Run_Pipeline(threads_, stages);
    if (sorted.Next_Group()) spool.Cut_Short();
    kept_out.Flush();
    if (dropped_out) dropped_out->Flush();
}

// A group's records in rank order, from the sort: the first is kept, filled
// from the others with --fill, and the others go to dropped as they come,
// with the kept record's number.
void Purge::Write_Group(SortedGroups& sorted, OutputBuffer& kept, OutputBuffer* dropped) {
    std::uint64_t kept_row = 0, row = 0;
    std::string_view record;
    if (!sorted.Next_Record(kept_row, record)) throw std::logic_error("a group of the sort without records");
    kept_text_.assign(record);  // the sort's view of it ends with the next record
    char number[24];
    number[0] = o_.Delimiter;
    const std::size_t number_bytes = static_cast<std::size_t>(Write_Count(number + 1, numbers_.Of(kept_row)) - number);

    taken_.clear();
    std::optional<FieldFill> fill;
    if (o_.Purge.Fill) {
        kept_values_ = kept_fields_.Split(kept_text_);
        fill.emplace(kept_values_);
    }
    while (sorted.Next_Record(row, record)) {
        if (fill && !fill->Full()) {
            fill->Take(other_fields_.Split(record),
                       [&](std::size_t f, std::string_view value) { kept_values_[f] = taken_.emplace_back(value); });
        }
        ++counts_.dropped;
        if (dropped == nullptr) continue;
        dropped->text.append(record);
        dropped->text.append(number, number_bytes);
        dropped->text += line_end_;
        dropped->Line_Done();
    }
    if (standardized_ && taken_.empty()) {
        const std::uint64_t before = standardized_->As_Written();
        standardized_->Append(kept.text, kept_text_);
        counts_.as_written += standardized_->As_Written() - before;
    } else if (standardized_) {
        const std::uint64_t before = standardized_->As_Written();
        standardized_->Append(kept.text, kept_values_);
        counts_.as_written += standardized_->As_Written() - before;
        counts_.filled += taken_.size();
    } else if (taken_.empty()) {
        kept.text.append(kept_text_);
    } else {
        for (std::size_t f = 0; f < kept_values_.size(); ++f) {
            if (f > 0) kept.text += o_.Delimiter;
            Append_Csv_Field(kept.text, kept_values_[f], o_.Delimiter);
        }
        counts_.filled += taken_.size();
    }
    kept.text += line_end_;
    kept.Line_Done();
    ++counts_.kept;
}

// The column --prefer names, among those written: the one of that very name,
// else the one of that name in another case, as key columns are found; -1
// without --prefer.
int Prefer_Column(const Options& o, const std::vector<std::string>& header, const OutputPlan& plan) {
    if (o.Purge.Prefer.empty()) return -1;
    int written = 0, folded = -1;
    std::size_t folded_at = 0;
    for (std::size_t h = 0; h < header.size(); ++h) {
        if (!plan.Dropped.empty() && plan.Dropped[h]) continue;
        if (header[h] == o.Purge.Prefer) return written;
        if (Lower_Ascii(header[h]) == Lower_Ascii(o.Purge.Prefer)) {
            if (folded >= 0) {
                throw InputError("--prefer '" + Quote_For_Message(o.Purge.Prefer) + "' could be the column '" +
                                 Quote_For_Message(header[folded_at]) + "' (column " + std::to_string(folded_at + 1) +
                                 ") or '" + Quote_For_Message(header[h]) + "' (column " + std::to_string(h + 1) +
                                 "): give it as the header writes it");
            }
            folded = written;
            folded_at = h;
        }
        ++written;
    }
    if (folded >= 0) return folded;
    throw InputError("the input has no column '" + Quote_For_Message(o.Purge.Prefer) + "' for --prefer");
}

// Whether the values of --prefer's column are dates: every one that is not
// empty, and at least one; where some are and others not, they are ranked
// as text and numbers, and that is said once.
class PreferDates {
  public:
    PreferDates(const Options& o, int column, std::size_t columns)
        : column_(column),
          order_(o.Purge.DayFirst ? DateOrder::DayFirst : DateOrder::MonthFirst),
          fields_(o.Delimiter, columns) {}

    // A chunk of keyed rows (RowText::Input), in input order.
    void Chunk_Done(const KeyedChunk& chunk) {
        if (column_ < 0 || (dates_ > 0 && !other_.empty())) return;  // decided
        const char* at = chunk.Out.data();
        const char* const end = at + chunk.Out.size();
        while (at < end) {
            const std::size_t length = Row_Length_At(at);
            const std::vector<std::string_view>& fields = fields_.Split(std::string_view(at + RowLengthBytes, length));
            at += RowLengthBytes + length;
            const std::string_view value =
                static_cast<std::size_t>(column_) < fields.size() ? fields[static_cast<std::size_t>(column_)] : "";
            if (value.empty()) continue;
            if (Date_Value(value, order_)) {
                ++dates_;
            } else if (other_.empty()) {
                other_ = value;
            }
        }
    }
    bool Dates() const { return dates_ > 0 && other_.empty(); }
    // What to say where the column is dates in part; empty else.
    std::string Note(const std::string& name) const {
        if (dates_ == 0 || other_.empty()) return "";
        return "--prefer " + Quote_For_Message(name) + ": '" + Quote_For_Message(other_, 40) +
               "' is no date, so the column's values are ranked as numbers and text, not as dates (dates are " +
               "YYYY-MM-DD, or M/D/YYYY; D/M/YYYY with --date-order dmy)";
    }

  private:
    int column_;
    DateOrder order_;
    RowFields fields_;
    std::uint64_t dates_ = 0;
    std::string other_;  // the first value that is no date
};

// With --standardize, the written columns of the address parts.
std::optional<StandardizedColumns> Standardized_Columns(const Options& o, const OutputPlan& plan, std::size_t columns) {
    if (!o.Purge.Standardize) return std::nullopt;
    const auto written = [&](int column) {
        if (column < 0 || plan.Dropped.empty()) return column;
        return static_cast<int>(std::count(plan.Dropped.begin(), plan.Dropped.begin() + column, false));
    };
    const KeyColumns& c = plan.Columns;
    return StandardizedColumns(o.Delimiter, columns,
                               {written(c.Line1), written(c.Line2), written(c.City), written(c.State), written(c.Zip)});
}

// A file purge reads, or its standard output, which --dropped must not be.
struct Guarded {
    dev_t device;
    ino_t inode;
    std::string what;
};

std::vector<Guarded> Guarded_Files(int input_fd, const Options& o) {
    std::vector<Guarded> guarded;
    struct stat st;
    if (::fstat(input_fd, &st) == 0 && S_ISREG(st.st_mode)) guarded.push_back({st.st_dev, st.st_ino, "the input"});
    if (!o.Decisions.empty() && ::stat(o.Decisions.c_str(), &st) == 0) {
        guarded.push_back({st.st_dev, st.st_ino, "the decisions"});
    }
    // Two writers of one file or pipe would mix the records kept and dropped
    // (a device such as /dev/null may take both).
    if (o.Output.empty() && ::fstat(STDOUT_FILENO, &st) == 0 &&
        (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        guarded.push_back({st.st_dev, st.st_ino, "the standard output"});
    }
    return guarded;
}

void Refuse_If_Guarded(const std::string& path, const struct stat& st, const std::vector<Guarded>& guarded) {
    for (const Guarded& g : guarded) {
        if (g.device == st.st_dev && g.inode == st.st_ino) {
            throw InputError("--dropped " + Quote_For_Message(path) + " is " + g.what +
                             ": give the records left out a file of their own");
        }
    }
}

// The --dropped file, opened (and emptied) when writing starts; its name in
// every error.
class DroppedFile {
  public:
    DroppedFile(const std::string& path, const std::vector<Guarded>& guarded) : path_(path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) throw OutputError("cannot open " + path + ": " + std::strerror(errno));
        struct stat st;
        try {
            if (::fstat(fd_, &st) != 0) throw OutputError("cannot open " + path + ": " + std::strerror(errno));
            Refuse_If_Guarded(path, st, guarded);  // the file may have changed since it was looked at
            if (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) {
                throw OutputError("cannot write " + path + ": " + std::strerror(errno));
            }
        } catch (...) {
            ::close(fd_);
            throw;
        }
        out_ = std::make_unique<OutputFile>(fd_, path);
    }
    ~DroppedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    DroppedFile(const DroppedFile&) = delete;
    DroppedFile& operator=(const DroppedFile&) = delete;

    OutputFile& Out() { return *out_; }
    void Close() {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) throw OutputError("cannot write " + path_ + ": " + std::strerror(errno));
    }

  private:
    std::string path_;
    int fd_ = -1;
    std::unique_ptr<OutputFile> out_;
};

}  // namespace

int Run_Purge(const Options& o, const RunContext& run, OutputTarget& target) {
    std::optional<DecidedGroups> decisions;
    if (!o.Decisions.empty()) decisions.emplace(Read_Decisions(o.Decisions), o.Decisions, o.Rule);
    // Three quarters of the memory for grouping, the last quarter for sorting the groups' records.
    DupeGroupSettings grouping = run.Grouping;
    const std::size_t sort_budget = grouping.MemoryBytes / 4;
    grouping.MemoryBytes -= sort_budget;
    DupeRows rows(grouping);

    ListInput input(o.File, o, ListInput::Role::List);
    Header& header = input.Head();
    const OutputPlan& plan = input.Plan();
    Say_Notice(plan);
    const int prefer = Prefer_Column(o, header.Names, plan);
    const std::size_t columns =
        plan.Dropped.empty() ? header.Names.size()
                             : static_cast<std::size_t>(std::count(plan.Dropped.begin(), plan.Dropped.end(), false));

    // A --dropped that is the input or the decisions would destroy what purge reads: refused before any work.
    const std::vector<Guarded> guarded = Guarded_Files(input.File().Fd(), o);
    struct stat st;
    if (!o.Purge.Dropped.empty() && ::stat(o.Purge.Dropped.c_str(), &st) == 0) {
        Refuse_If_Guarded(o.Purge.Dropped, st, guarded);
    }
    if (o.Output.empty()) input.File().Refuse_As_Output("input", "the records kept");

    RunReport report = input.Report(run);
    RecordNumbers numbers;
    PreferDates dates(o, prefer, columns);
    const bool done = input.Key(run.Jobs, report, [&](KeyedChunk& chunk) {
        dates.Chunk_Done(chunk);
        rows.Add(chunk);
        numbers.Chunk_Done(chunk);
    });
    if (const std::string note = dates.Note(o.Purge.Prefer); !note.empty()) report.Say(note);
    rows.Spool().Flush();
    rows.Grouping().Finish();
    const std::string score_stats = Finish_Score(o, rows.Grouping());
    Purge purge(o, header.LineEnd, prefer, dates.Dates(), columns, Standardized_Columns(o, plan, columns), sort_budget,
                std::move(decisions), numbers, run.Jobs + 1);
    purge.Sort_Groups(rows, report);
    // Only now, with the decisions found to fit, is anything written.
    std::unique_ptr<DroppedFile> dropped;
    if (!o.Purge.Dropped.empty()) dropped = std::make_unique<DroppedFile>(o.Purge.Dropped, guarded);
    OutputFile out(target.Fd(), target.What());
    Start_Output(out, header, plan.InputColumns + header.LineEnd);
    if (dropped) Start_Output(dropped->Out(), header, plan.Header);
    purge.Write(rows, out, dropped ? &dropped->Out() : nullptr, report);
    if (dropped) dropped->Close();
    report.Clear_Progress();
    if (done) target.Commit();
    if (const std::uint64_t as_written = purge.Counts().as_written; as_written > 0) {
        report.Say(std::to_string(as_written) + (as_written == 1 ? " record keeps its" : " records keep their") +
                   " address as written (--standardize): the standardized address has a part the list has no "
                   "column for, or the lines give no address");
    }
    if (o.Stats) {
        const PurgeCounts& counts = purge.Counts();
        report.Say(Counts_Text(report.Counts()));
        // The groups as the decisions left them: a record taken out is a group of its own, a group with
        // every record taken out is none. Each keeps one record.
        const std::uint64_t groups = o.Decisions.empty() ? rows.Groups() : counts.kept;
        report.Say("groups " + std::to_string(groups) + ", records kept " + std::to_string(counts.kept) +
                   ", left out " + std::to_string(counts.dropped) +
                   (o.Purge.Fill ? ", fields filled " + std::to_string(counts.filled) : "") +
                   (o.Purge.Standardize ? ", addresses as written " + std::to_string(counts.as_written) : "") +
                   (o.Decisions.empty() ? "" : ", decisions applied " + std::to_string(purge.Decisions_Applied())));
        if (!score_stats.empty()) report.Say(score_stats);
    }
    return Finish_Run(report, !done);
}
