/*
 * Turns a header row into the column positions that a match rule keys from, or into an error that
 * says which option to give. The rule decides the list of record parts, each part is looked up in
 * the header under the user's name for it or its own names, and the position found is written into
 * the matching field of the result. Parts that are absent but optional are gathered on the way and
 * worded into one notice at the end. A separate function lays out the accepted names as wrapped
 * help text.
 */
#include "apps/matchkey/column_choice.h"

#include <algorithm>

#include "apps/matchkey/header.h"
#include "keying/column_names.h"

using namespace matchkey;

namespace {

// Gives a reference, so the caller assigns through it. Name leaves the switch by break and shares
// the final return, which gives every path a value; with no default label, compilers that check
// enum switches can point out a part added later.
int& Column_Of(KeyColumns& columns, RecordPart part) {
    switch (part) {
        case RecordPart::Line1: return columns.Line1;
        case RecordPart::Line2: return columns.Line2;
        case RecordPart::City: return columns.City;
        case RecordPart::State: return columns.State;
        case RecordPart::Zip: return columns.Zip;
        case RecordPart::First: return columns.First;
        case RecordPart::Middle: return columns.Middle;
        case RecordPart::Last: return columns.Last;
        case RecordPart::Suffix: return columns.Suffix;
        case RecordPart::Name: break;
    }
    return columns.Name;
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text;
}

// For a header of one column: the separator that column seems to hold (the
// most frequent of tab, semicolon, bar and comma, other than the delimiter
// read with, which a quoted name holds), as an option to give, or empty. An
// export separated otherwise than the tool was told reads as one column, and
// its names are then not found.
std::string Separator_Hint(const std::vector<std::string>& header, char delimiter) {
    if (header.size() != 1) return {};
    const struct {
        char separator;
        const char* option;
    } candidates[] = {{'\t', "--tsv"}, {';', "--delimiter ';'"}, {'|', "--delimiter '|'"}, {',', "--delimiter ,"}};
    std::size_t most = 0;
    std::string hint;
    for (const auto& c : candidates) {
        const auto count = static_cast<std::size_t>(std::count(header[0].begin(), header[0].end(), c.separator));
        // Since most starts at 0, a separator that does not occur is passed over, and on a tie the
        // earlier candidate stays: "a;b|c" holds one semicolon and one bar, and the hint names the
        // semicolon.
        if (count <= most || c.separator == delimiter) continue;
        most = count;
        hint = std::string("; the header row is one column that holds ") +
               (c.separator == '\t' ? std::string("tabs") : "'" + std::string(1, c.separator) + "'") +
               ": if that separates the fields, give " + c.option;
    }
    return hint;
}

}  // namespace

// Parts are handled in list order and the first failure returns, so one problem is reported at a
// time. On success error is left as it was.
std::optional<ColumnChoice> Choose_Columns(const std::vector<std::string>& header, MatchRule rule,
                                           const std::map<std::string, std::string>& given, char delimiter,
                                           std::string& error) {
    std::vector<RecordPart> parts;
    if (Rule_Needs_Address(rule)) {
        parts = {RecordPart::Line1, RecordPart::Line2, RecordPart::City, RecordPart::State, RecordPart::Zip};
    }
    // A name: its column, or the columns of its parts where a first or last
    // name column is named or found (and then no full-name column is read).
    bool name_parts = false;
    if (Rule_Needs_Name(rule)) {
        for (const RecordPart part : {RecordPart::First, RecordPart::Last}) {
            const auto named = given.find(std::string(Part_Name(part)));
            // A name the user gave decides without a look at the header: "" counts as no column,
            // anything else as one, even if it later proves missing. One of the two is enough, so
            // --last "" with a first name column in the header still selects the parts.
            name_parts |= named != given.end() ? !named->second.empty() : Find_Column(header, part).Column >= 0;
        }
        // A full-name column the user named wins over first and last. An empty one does not undo
        // the parts, but without them it ends in the "needs a column" error below.
        if (given.count("name") != 0 && !given.at("name").empty()) name_parts = false;
        if (name_parts) {
            parts.insert(parts.end(), {RecordPart::First, RecordPart::Middle, RecordPart::Last, RecordPart::Suffix});
        } else {
            parts.push_back(RecordPart::Name);
        }
    }

    ColumnChoice choice;
    std::vector<std::string> keyed, missing;
    bool told = false;  // a column found by another name than the one asked for
    for (RecordPart part : parts) {
        const std::string option = "--" + std::string(Part_Name(part));
        const bool needed = part == RecordPart::Line1 || part == RecordPart::Name;
        const auto named = given.find(std::string(Part_Name(part)));
        // Views the string inside given, which must stay unchanged while this is in use. Left
        // unset, it makes the lookup go by the part's own names.
        std::optional<std::string_view> name;
        if (named != given.end()) {
            if (named->second.empty()) {
                if (!needed) continue;  // none, as the user said
                error = option + " needs a column: the " + std::string(Part_Name(part)) + " is what is keyed";
                return std::nullopt;
            }
            name = named->second;
        }
        const ColumnFound found = Find_Column(header, part, name);
        // A part that is otherwise optional becomes required once the user names a column for it,
        // so a mistyped option stops the run instead of keying the part as empty.
        const bool required = needed || name;
        switch (found.Found) {
            case ColumnFound::How::Ambiguous:
                // Positions count from 0 and messages from 1: indexes 3 and 7 are shown as columns
                // 4 and 8.
                if (header[static_cast<std::size_t>(found.Column)] == header[static_cast<std::size_t>(found.Other)]) {
                    // No name given can tell them apart.
                    error = "the input has two columns named '" +
                            Quote_For_Message(header[static_cast<std::size_t>(found.Column)]) + "' (columns " +
                            std::to_string(found.Column + 1) + " and " + std::to_string(found.Other + 1) +
                            "), and its " + std::string(Part_Name(part)) +
                            " could be either: rename one in the header row";
                    return std::nullopt;
                }
                error = "the input has two columns that could be " + std::string(Part_Name(part)) + ": '" +
                        Quote_For_Message(header[static_cast<std::size_t>(found.Column)]) + "' (column " +
                        std::to_string(found.Column + 1) + ") and '" +
                        Quote_For_Message(header[static_cast<std::size_t>(found.Other)]) + "' (column " +
                        std::to_string(found.Other + 1) + "); name one with " + option;
                return std::nullopt;
            case ColumnFound::How::None:
                if (required) {
                    error = "the input has no column '" + Quote_For_Message(name ? *name : Part_Name(part)) +
                            "' (its columns are: " + Column_List(header) + "); name it with " + option +
                            Separator_Hint(header, delimiter);
                    return std::nullopt;
                }
                // A middle name or suffix that is not there is no loss worth a note.
                if (part != RecordPart::Middle && part != RecordPart::Suffix) missing.emplace_back(Part_Name(part));
                // Goes on to the next part of the loop, past the assignment below, so the part's
                // field keeps its initial value.
                continue;
            case ColumnFound::How::Folded:
            case ColumnFound::How::Alias: told = true; break;
            case ColumnFound::How::Exact: break;
        }
        Column_Of(choice.Columns, part) = found.Column;
        keyed.push_back(std::string(Part_Name(part)) + " from '" +
                        Quote_For_Message(header[static_cast<std::size_t>(found.Column)], 40) + "'");
    }
    // A second line missed would make every unit of a building one address: say so plainly.
    std::string second_line;
    if (std::find(missing.begin(), missing.end(), "line2") != missing.end()) {
        const KeyColumns& c = choice.Columns;
        const int used[] = {c.City, c.State, c.Zip, c.Name};
        // Line1 is a valid index here: line2 is looked for only along with line1, which comes
        // first and returns an error when not found.
        const int likely = Likely_Second_Line(header, c.Line1, used);
        if (likely >= 0) {
            const std::string name = Quote_For_Message(header[static_cast<std::size_t>(likely)], 40);
            second_line = "; line2 is not keyed from '" + name + "', which looks like the second line of '" +
                          Quote_For_Message(header[static_cast<std::size_t>(c.Line1)], 40) + "': give --line2 '" +
                          name + "' if it holds apartments or suites";
        }
    }
    // When every part was found by its exact name and at most middle or suffix is absent, Notice
    // stays empty.
    if (told || !missing.empty()) {
        choice.Notice = "columns keyed: " + Listed(keyed);
        if (!missing.empty()) {
            std::vector<std::string> options;
            for (const std::string& part : missing) options.push_back("--" + part);
            choice.Notice += "; no column for " + Listed(missing) + ": keyed as empty (name " +
                             (missing.size() == 1 ? "it" : "them") + " with " + Listed(options) +
                             ", or give \"\" for none)" + second_line;
        }
    }
    return choice;
}

std::string Column_Names_Help() {
    std::string help;
    for (RecordPart part : RecordParts) {
        std::string line = "  " + std::string(Part_Name(part)) + ":";
        // Pads the label to the ten columns that continuation lines are indented by: "  line1:" is
        // 8 characters and gains two spaces.
        line.resize(10, ' ');
        std::size_t width = line.size();
        help += line;
        bool first = true;
        for (std::string_view alias : Part_Aliases(part)) {
            const std::string item = std::string(first ? "" : ", ") + std::string(alias);
            // The item's own ", " counts towards the width: at width 70 an item of 8 characters
            // still fits, and one of 9 wraps. On a wrap the comma stays on the old line and the
            // bare alias opens the new one, so width restarts at 10 plus the alias.
            if (width + item.size() > 78) {
                help += ",\n          ";
                width = 10;
                help += alias;
                width += alias.size();
            } else {
                help += item;
                width += item.size();
            }
            first = false;
        }
        help += '\n';
    }
    return help;
}
