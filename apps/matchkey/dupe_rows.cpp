#include "apps/matchkey/dupe_rows.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "apps/matchkey/pipeline.h"

using namespace matchkey;

char* GroupColumns::Write(char* to, std::uint64_t row, std::uint64_t group, std::uint64_t size, bool&) const {
    if (only_dupes_ && size < 2) return nullptr;
    *to++ = delimiter_;
    to = Write_Count(to, group);
    *to++ = delimiter_;
    to = Write_Count(to, size);
    if (score_ != nullptr) to = score_->Write(to, row, delimiter_);
    return Write_Line_End(to, line_end_);
}

DupeRows::DupeRows(const DupeGroupSettings& settings)
    : threads_(std::max(1u, settings.Threads)), spool_(settings.TempDir, threads_), groups_(settings) {}

void DupeRows::Add(KeyedChunk& chunk) {
    // The spool must get count_ before Add_Values raises it, because it is the number of this
    // chunk's first row.
    spool_.Add(chunk, count_);
    Add_Values(chunk);
}

void DupeRows::Add_Values(const KeyedChunk& chunk) {
    groups_.Add(chunk.Values.data(), chunk.Rows);
    count_ += chunk.Rows;
}

namespace {

// The largest piece, and the most a piece's output can take.
struct PieceSizes {
    std::size_t bytes = 0, rows = 0, text = 0;
};

PieceSizes Largest_Piece(const std::vector<RowSpool::Piece>& pieces) {
    PieceSizes most;
    for (const RowSpool::Piece& piece : pieces) {
        most.bytes = std::max(most.bytes, piece.bytes);
        most.rows = std::max(most.rows, piece.rows);
        most.text = std::max(most.text, piece.bytes + piece.rows * RowEnd::MostBytes);
    }
    return most;
}

}  // namespace

void DupeRows::Finish_Grouping() {
    spool_.Flush();
    groups_.Finish();
}

std::size_t DupeRows::Writing_Bytes() const {
    const PieceSizes most = Largest_Piece(spool_.Pieces());
    // Run_Pipeline's slots (two more than its threads_ + 1 workers), each with its buffers and one piece's groups.
    const std::size_t slots = threads_ + 3;
    return slots * (most.bytes + most.text + most.rows * sizeof(DupeGroups::RowGroup));
}

std::uint64_t DupeRows::Write_Groups(OutputFile& out, std::string_view start, const RowEnd& end, RunReport& report,
                                     GroupSort* by_group) {
    Finish_Grouping();
    const bool in_memory = groups_.In_Memory();
    struct Job {
        const RowSpool::Piece* piece = nullptr;
        // Unless the groups stayed in memory: each row's group and size,
        // which come from the grouping one row after another.
        std::vector<DupeGroups::RowGroup> groups;
    };
    struct Made {
        std::vector<DupeGroups::RowGroup> groups;  // the piece's rows' groups, when in memory
        Buffer in;                                 // the piece's rows read back
        Buffer text;                               // the piece's output
        std::size_t bytes = 0;
        std::size_t rows = 0;
        std::size_t tallied = 0;
        // by_group: each row written, as its group, its row and where its text ends.
        struct Written {
            std::uint64_t group, row;
            std::size_t end;
        };
        std::vector<Written> written;
    };
    const std::vector<RowSpool::Piece>& pieces = spool_.Pieces();
    const PieceSizes most = Largest_Piece(pieces);
    bool started = false;
    const auto write_start = [&] {
        if (!started) out.Write(start);
        started = true;
    };
    const auto too_many = [&] {
        throw TempFileError("the temporary file in " + spool_.Dir() + " holds more rows than were keyed");
    };
    std::size_t next = 0;
    std::uint64_t next_row = 0;  // the grouping's next row, read one after another
    std::uint64_t done = 0;
    std::uint64_t tallied = 0;
    PipelineStages<Job, Made> stages;
    // Every buffer at its largest before anything is written: the writing allocates nothing after.
    // Memory that cannot be had is std::bad_alloc here, not the end of the program, as nothing is written yet.
    stages.prepare = [&](Job& job, Made& made) {
        const std::new_handler handler = std::set_new_handler(nullptr);
        try {
            (in_memory ? made.groups : job.groups).reserve(most.rows);
            made.in.Reserve(most.bytes);
            made.text.Reserve(most.text);
            if (by_group != nullptr) made.written.reserve(most.rows);
        } catch (...) {
            std::set_new_handler(handler);
            throw;
        }
        std::set_new_handler(handler);
    };
    stages.read = [&](Job& job) {
        if (next == pieces.size()) return false;
        job.piece = &pieces[next++];
        if (!in_memory) {
            DupeGroups::RowGroup passed{};
            for (; next_row < job.piece->first_row; ++next_row) {  // rows grouped but not written
                if (!groups_.Next(passed.group, passed.size)) too_many();
            }
            job.groups.resize(job.piece->rows);
            for (DupeGroups::RowGroup& g : job.groups) {
                if (!groups_.Next(g.group, g.size)) too_many();
            }
            next_row += job.piece->rows;
        }
        return true;
    };
    stages.work = [&](const Job& job, Made& made) {
        const RowSpool::Piece& piece = *job.piece;
        const char* in = spool_.Read(piece, made.in, true);
        // Written in place: each row grows by no more than its end, and loses its length.
        char* const text = made.text.Reserve(piece.bytes + piece.rows * RowEnd::MostBytes);
        const DupeGroups::RowGroup* groups = job.groups.data();
        if (in_memory) {
            made.groups.resize(piece.rows);
            groups_.At(piece.first_row, piece.rows, made.groups.data());
            groups = made.groups.data();
        }
        char* to = text;
        made.tallied = 0;
        made.written.clear();
        spool_.For_Each_Row(piece, in, [&](std::size_t r, std::string_view row) {
            char* const row_start = to;
            std::memcpy(to, row.data(), row.size());
            bool tally = false;
            char* const row_end =
                end.Write(to + row.size(), piece.first_row + r, groups[r].group, groups[r].size, tally);
            to = row_end != nullptr ? row_end : row_start;
            made.tallied += tally ? 1 : 0;
            if (by_group != nullptr && row_end != nullptr) {
                made.written.push_back({groups[r].group, piece.first_row + r, static_cast<std::size_t>(to - text)});
            }
        });
        made.bytes = static_cast<std::size_t>(to - text);
        made.rows = piece.rows;
    };
    std::string key;
    stages.take = [&](Made& made) {
        if (by_group == nullptr) {
            write_start();
            out.Write(std::string_view(made.text.Data(), made.bytes));
        } else {
            std::size_t begin = 0;
            for (const Made::Written& w : made.written) {
                key.clear();
                Append_Key_Number(key, w.group);
                Append_Key_Number(key, w.row);
                by_group->Put(key, std::string_view(made.text.Data() + begin, w.end - begin));
                begin = w.end;
            }
        }
        const std::uint64_t before = done;
        done += made.rows;
        tallied += made.tallied;
        if (done / 65536 != before / 65536) report.Stage_Progress("writing", done, spool_.Rows());
        return true;
    };
    // The rows are in; the keying's threads and one more share this.
    Run_Pipeline(threads_ + 1, stages);
    if (done != spool_.Rows()) spool_.Cut_Short();
    // --sort groups: sorted before the header goes out, so that the sort's memory is had while nothing is written.
    if (by_group != nullptr) by_group->Finish();
    write_start();  // also when there are no rows
    if (by_group != nullptr) {
        std::string text;
        std::string_view sort_key, row;
        while (by_group->Next(sort_key, row)) {
            text.append(row);
            if (text.size() >= (std::size_t{1} << 20)) {
                out.Write(text);
                text.clear();
            }
        }
        out.Write(text);
    }
    return tallied;
}
