/*
 * Reads a dupes output into memory, keeping the records of groups of two or more as CSV text in
 * group order, so that one record can be split again alone. The constructor finds the added
 * columns at the end of the header, looks up the key columns among those before them, gathers the
 * rows and then sorts them. Groups point into starts_ by their First, and starts_ points into
 * text_. Input that does not hold together raises InputError, so a finished list has as many
 * records in each group as the group's first record states.
 */
#include "apps/matchkey/review/review_list.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "apps/matchkey/chunk_reader.h"
#include "apps/matchkey/header.h"
#include "apps/matchkey/keying_run.h"
#include "keying/column_names.h"

using namespace matchkey;

namespace {

// How many of the header's last columns dupes added under the options (with
// --explain or not); 0 when the header does not end with them.
// The columns dupes added, and where among them its group and group_size
// are: with --explain or without, scored or not.
struct AddedColumns {
    // Group counts from the first added column, not from the start of the row; a Count of 0 means
    // that no match was found.
    std::size_t Count = 0, Group = 0;
};
// Builds the columns dupes would add with and without explain and score, whatever o itself says of
// the two, and takes the first set that the header ends with.
AddedColumns Added_By_Dupes(const std::vector<std::string>& header, const Options& o) {
    for (const bool explain : {true, false}) {
        for (const bool scored : {true, false}) {
            Options dupes = o;
            dupes.Dupes = true;
            dupes.Merge = MergeCommand::None;
            dupes.Explain = explain && o.Rule != MatchRule::Street && o.Rule != MatchRule::Name;
            dupes.Score.On = scored;
            const std::vector<std::string> added = Added_Columns(dupes);
            // A set longer than the header would put the start of the comparison below before the
            // header's first name.
            if (added.size() > header.size()) continue;
            const bool ends_so =
                std::equal(added.begin(), added.end(), header.end() - static_cast<long>(added.size()),
                           [](const std::string& a, const std::string& h) { return a == Lower_Ascii(h); });
            const auto group = std::find(added.begin(), added.end(), o.Prefix + "group");
            if (ends_so && group != added.end()) return {added.size(), static_cast<std::size_t>(group - added.begin())};
        }
    }
    return {};
}

// The whole text must be one unsigned number: "12" passes, while "", "12a", " 12", "-1" and a
// value beyond 64 bits fail. After a failure n is not to be used, as "12a" still sets it to 12.
bool Count_Of(std::string_view text, std::uint64_t& n) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

ReviewList::ReviewList(const Options& o) : fields_(o.Delimiter, 0) {
    const InputFile input(o.File);
    ChunkReader reader(input.Fd(), o.Delimiter, o.MaxRecord);
    Header header = Read_Header(reader, o.Delimiter, o.MaxRecord);
    const AddedColumns dupes_added = Added_By_Dupes(header.Names, o);
    const std::size_t added = dupes_added.Count;
    if (added == 0) {
        throw InputError(o.File + " is no output of matchkey dupes " + std::string(Match_Rule_Name(o.Rule)) +
                         ": its last columns are not those dupes adds");
    }
    const std::size_t inputs = header.Names.size() - added;
    columns_.assign(header.Names.begin(), header.Names.begin() + static_cast<long>(inputs));
    // Replaces the splitter made with 0 columns, as the number of input columns is known only once
    // the header is read.
    fields_ = RowFields(o.Delimiter, inputs);
    std::string error;
    const auto key_columns = Find_Key_Columns(columns_, o, error);
    if (!key_columns) throw InputError(o.File + ": " + error);
    key_columns_ = *key_columns;

    // The records of groups of two or more, in the file's order, each with
    // its group and the size dupes gave it.
    std::string text;
    std::vector<std::size_t> starts;
    std::vector<std::uint64_t> group_of, size_of;
    const auto bad = [&](long line, const std::string& why) {
        return InputError(o.File + ", line " + std::to_string(line) + ": " + why);
    };
    // The first chunk came with the header, hence the loop that reads the next one at its end. The
    // line number is carried from chunk to chunk so that errors name the line in the file.
    InputChunk chunk = std::move(header.Body);
    long line = header.BodyLine;
    CsvRecord record;
    do {
        if (chunk.LeftOut) throw bad(line, "a record longer than --max-record");
        CsvRecordReader records(chunk.Text, o.Delimiter, line);
        while (records.Next(record)) {
            // The field count is checked before the fields are taken by the header's positions
            // below.
            if (record.Problem != CsvProblem::None || record.Fields.size() != header.Names.size()) {
                throw bad(record.Line, "not a row of matchkey dupes (" + std::to_string(record.Fields.size()) +
                                           " fields, the header has " + std::to_string(header.Names.size()) + ")");
            }
            std::uint64_t group = 0, size = 0;
            // The group size is read from the column right after the group.
            const std::size_t at = inputs + dupes_added.Group;
            if (!Count_Of(record.Fields[at], group) || !Count_Of(record.Fields[at + 1], size) || group == 0) {
                throw bad(record.Line, "its group and group_size are no numbers");
            }
            // Records that stand alone are checked like the others but not kept.
            if (size < 2) continue;
            // The input fields again as CSV, so that a record is read back alone.
            starts.push_back(text.size());
            for (std::size_t f = 0; f < inputs; ++f) {
                if (f > 0) text += o.Delimiter;
                Append_Csv_Field(text, record.Fields[f], o.Delimiter);
            }
            group_of.push_back(group);
            size_of.push_back(size);
        }
        line = records.Line();
    } while (reader.Next(chunk));
    // An end mark, so that record r runs from starts[r] to starts[r + 1] for the last one too:
    // lengths 10 and 7 give 0, 10, 17.
    starts.push_back(text.size());

    // By group, each group's records in the file's order; every record of a
    // group of two or more must be there.
    std::vector<std::size_t> order(group_of.size());
    std::iota(order.begin(), order.end(), 0);
    // Only a stable sort keeps the file's order within a group: rows of groups 2, 1, 2, 1 come out
    // as rows 1, 3, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return group_of[x] < group_of[y]; });
    text_.reserve(text.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t r = order[i];
        // A change of number opens a group, with the size its first record gives; in the example
        // above the groups start at 0 and 2.
        if (i == 0 || group_of[r] != group_of[order[i - 1]]) groups_.push_back({group_of[r], size_of[r], i});
        starts_.push_back(text_.size());
        text_.append(text, starts[r], starts[r + 1] - starts[r]);
    }
    starts_.push_back(text_.size());
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        // A group ends where the next one starts, the last at the end of the records. Comparing
        // this with group_size finds rows that were removed or added since dupes wrote them.
        const std::size_t count = (g + 1 < groups_.size() ? groups_[g + 1].First : order.size()) - groups_[g].First;
        if (count != groups_[g].Size) {
            throw InputError(o.File + " holds " + std::to_string(count) + " records of group " +
                             std::to_string(groups_[g].Number) + ", whose group_size is " +
                             std::to_string(groups_[g].Size) + ": review a whole output of dupes");
        }
    }
}

const std::vector<std::string_view>& ReviewList::Fields(std::size_t i) const {
    // Here i is a record's place in group order, not its row in the file, and must be below the
    // number of records kept, as the end mark is read at i + 1.
    return fields_.Split(std::string_view(text_).substr(starts_[i], starts_[i + 1] - starts_[i]));
}
