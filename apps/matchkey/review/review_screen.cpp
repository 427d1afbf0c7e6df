/*
 * Draws one review into the text screen and tells which member a mouse row stands for. Draw first
 * brings the view into range, then takes the current group's cells from Table_Of, which makes them
 * once per group with Rule_Keeps and Matched_On and keeps them in table_. Text is turned into code
 * page 437 before it is measured or cut, so that one byte is one cell and size() is a width. Later
 * writes cover earlier ones on a row, and the ruler is put together after the table, so the order
 * inside Draw matters.
 */
#include "apps/matchkey/review/review_screen.h"

#include <algorithm>
#include <utility>

#include "apps/matchkey/review/record_panel.h"
#include "apps/matchkey/run_report.h"
#include "common/latin_folding.h"
#include "keying/record_keys.h"
#include "textui/input/key_reading.h"
#include "textui/screen/console.h"
#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"

using namespace matchkey;
using namespace textui;

namespace {

// Colours of the text screen.
constexpr std::uint8_t Black = 0, Blue = 1, Cyan = 3, Red = 4, Grey = 7, LightGreen = 10, LightCyan = 11, LightRed = 12,
                       Yellow = 14, White = 15;

// Code page 437 text at x, y in exactly width cells: cut, or filled with blanks.
void Put(int x, int y, std::uint8_t fg, std::uint8_t bg, std::string_view text, int width) {
    if (width <= 0 || x > ScreenColumns) return;
    // Columns count from 1, so the one at x is included: at x = 75 of 80 columns, 6 cells are
    // left, and a width of 10 becomes 6.
    width = std::min(width, ScreenColumns - x + 1);
    std::string cells(text.substr(0, static_cast<std::size_t>(width)));
    // The blanks give the whole width its background colour, also where the text is shorter or
    // empty.
    cells.resize(static_cast<std::size_t>(width), ' ');
    Write_At(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), fg, bg, Text(cells));
}

void Line(int y, std::uint8_t fg, std::uint8_t bg, std::string_view text) { Put(1, y, fg, bg, text, ScreenColumns); }

// A column's width: its name's and its values', at most `most`.
constexpr int MostColumnWidth = 24;
// Labelled_Parts is given this width for the table's cell; the row above the message shows the
// same parts with more room.
constexpr int MatchedOnWidth = 30;

}  // namespace

// The list is held by reference and must outlive the screen. The file name is converted once here,
// so that Draw can measure the title in cells.
ReviewScreen::ReviewScreen(const ReviewList& list, MatchRule rule, KeepOrder keep, std::string file_name)
    : list_(list), rule_(rule), keep_(keep), file_name_(Cp437_Nearest(file_name)) {}

namespace {

// A record's field of a column, empty for -1.
auto Field_Of(const std::vector<std::string_view>& fields) {
    // The function returned refers to fields and does not copy them, so it may be used only while
    // that vector lives; the callers here use it within one call.
    return [&fields](int column) { return column < 0 ? std::string_view() : fields[static_cast<std::size_t>(column)]; };
}

AddressFields Address_Of(const KeyColumns& c, const std::vector<std::string_view>& fields) {
    return Address_Fields_Of(c, Field_Of(fields));
}

// What --explain shows of a match, as labelled parts: each component but
// the whole address line, labelled by its column's name.
std::vector<LabelledPart> Explained_Parts(MatchRule rule, const AddressMatch& match) {
    std::vector<std::string_view> values;
    Explain_Values(rule, match, values);
    // Values and column names are paired by position, and the loop below ends with the shorter of
    // the two.
    const std::span<const std::string_view> columns = Explain_Columns(rule);
    std::vector<LabelledPart> shown;
    for (std::size_t i = 0; i < values.size() && i < columns.size(); ++i) {
        std::string_view label = columns[i];
        // The label loses the six characters of "match_", so that a column match_name is labelled
        // "name". Doing this first lets the test below find the address line under either form of
        // its name.
        if (label.starts_with("match_")) label.remove_prefix(6);
        if (label == "address" || values[i].empty()) continue;
        shown.push_back({std::string(label), Cp437_Nearest(values[i])});
    }
    return shown;
}

}  // namespace

// Computes the match again from the record's input fields, since the list does not hand out the
// columns dupes added. The name rule reads the name alone, the street rule makes the address key
// and shows its two parts, and the other rules read address and name together.
std::vector<LabelledPart> ReviewScreen::Matched_On(const std::vector<std::string_view>& fields) const {
    const KeyColumns& c = list_.Key_Columns();
    if (rule_ == MatchRule::Name) {
        // Only the name is filled in here, so that Explained_Parts serves this rule too.
        AddressMatch parts;
        Name_Match_Value(Name_Fields_Of(c, Field_Of(fields)), parts.Name);
        return Explained_Parts(rule_, parts);
    }
    const AddressFields address = Address_Of(c, fields);
    if (rule_ == MatchRule::Street) {
        AddressKeyResult key;
        Key_Address(address, key);
        // These two labels are fixed, and both parts are passed on even when one is empty, unlike
        // in Explained_Parts.
        return {{"zip", Cp437_Nearest(key.ZipPart)}, {"street", Cp437_Nearest(key.StreetPart)}};
    }
    AddressMatch parts;
    Address_Match_Value(rule_, address, Name_Fields_Of(c, Field_Of(fields)), parts);
    return Explained_Parts(rule_, parts);
}

// The member with the lowest rank text wins. The comparison is strict, so the earlier of two equal
// ranks stays: of the ranks "b", "a", "a" member 2 is kept. Members count from 1, records in the
// list from group.First, hence the - 1.
std::size_t ReviewScreen::Rule_Keeps(const ReviewList::Group& group) const {
    std::size_t best = 1;
    std::string best_rank, rank;
    for (std::size_t m = 1; m <= group.Size; ++m) {
        // Append_Rank adds to the text it is given, so the last member's rank has to go first.
        rank.clear();
        Append_Rank(rank, keep_, m, list_.Fields(group.First + m - 1));
        if (m == 1 || rank < best_rank) {
            best = m;
            best_rank = rank;
        }
    }
    return best;
}

std::string ReviewScreen::Keep_Rule_Text() const {
    // A preferred column goes before the keep rule in the text: with column 3 named "updated" and
    // Descending set it reads "--prefer updated --descending", whatever Keep holds.
    if (keep_.PreferColumn >= 0) {
        return "--prefer " + Cp437_Nearest(list_.Columns()[static_cast<std::size_t>(keep_.PreferColumn)]) +
               (keep_.Descending ? " --descending" : "");
    }
    switch (keep_.Keep) {
        case KeepRule::Last: return "--keep last";
        case KeepRule::Complete: return "--keep complete";
        // First leaves the switch for the return below, which also gives every path a result.
        case KeepRule::First: break;
    }
    return "--keep first";
}

std::string ReviewScreen::Standardized(const std::vector<std::string_view>& fields) const {
    // The name and street rules give no such text, and Draw leaves out the "read as" row when it
    // is empty.
    if (rule_ == MatchRule::Name || rule_ == MatchRule::Street) return "";
    AddressMatch parts;
    // The name is passed empty because only the address parts are used below.
    Address_Match_Value(rule_, Address_Of(list_.Key_Columns(), fields), {}, parts);
    std::string text;
    for (const std::string& part : {parts.Parts.Address, parts.Parts.City, parts.Parts.State, parts.Parts.Zip}) {
        // Empty parts are passed over before the comma is added, so an address without city and
        // state reads "9 OAK ST, 22222", with no commas in a row.
        if (part.empty()) continue;
        if (!text.empty()) text += ", ";
        text += part;
    }
    return Cp437_Nearest(text);
}

// Turns a row back into a member by the Top that the last Draw left: with Top 4, row 7 is member
// 6. The session must have a group, since its current one is read.
std::size_t ReviewScreen::Member_At(int row, const ReviewSession& session, const ReviewView& view) const {
    if (row < ReviewFirstRow || row >= ReviewFirstRow + static_cast<int>(ReviewRows)) return 0;
    const std::size_t member = view.Top + static_cast<std::size_t>(row - ReviewFirstRow);
    // Rows below the last record of a short group belong to no member.
    return member <= session.Current().Size ? member : 0;
}

// The table: each column as wide as its name and values, at most
// MostColumnWidth. Made when the group changes, not on every key.
const ReviewScreen::GroupTable& ReviewScreen::Table_Of(const ReviewList::Group& group) const {
    // The first record's index is enough to know a group by, since no two groups begin at the same
    // record. The reference returned is to table_ itself, so a call for another group changes what
    // it shows.
    if (table_.Made && table_.First == group.First) return table_;
    const std::vector<std::string>& names = list_.Columns();
    GroupTable t;
    t.Made = true;
    t.First = group.First;
    t.Cells.resize(group.Size);
    t.Matched.resize(group.Size);
    t.MatchedWhole.resize(group.Size);
    // This reads records through list_.Fields, whose views hold only until the next call, so it
    // must not move into the loop below between taking fields and using them.
    t.RuleKeeps = Rule_Keeps(group);
    for (const std::string& n : names) {
        t.Names.push_back(Cp437_Nearest(n));
        // Measured after the conversion: "Müller" is 7 bytes in UTF-8 but 6 cells on the screen.
        t.Widths.push_back(static_cast<int>(t.Names.back().size()));
    }
    for (std::size_t m = 0; m < group.Size; ++m) {
        const std::vector<std::string_view>& fields = list_.Fields(group.First + m);
        const std::vector<LabelledPart> matched = Matched_On(fields);
        // The row for this text is ScreenColumns - 2 wide and begins with "matched on: ", which is
        // 12 characters; that leaves ScreenColumns - 14.
        t.MatchedWhole[m] = Labelled_Parts(matched, ScreenColumns - 14);
        t.Matched[m] = Labelled_Parts(matched, MatchedOnWidth);
        // MatchedWidth starts at 10, the length of the heading "matched on", so short values do
        // not cut the heading.
        t.MatchedWidth = std::max(t.MatchedWidth, static_cast<int>(t.Matched[m].size()));
        for (std::size_t c = 0; c < names.size(); ++c) {
            t.Cells[m].push_back(Cp437_Nearest(fields[c]));
            t.Widths[c] = std::max(t.Widths[c], static_cast<int>(t.Cells[m][c].size()));
        }
    }
    // The limit comes after all values were measured, and the cells are cut only then, as a
    // column's final width is not known before its last value.
    for (int& w : t.Widths) w = std::min(w, MostColumnWidth);
    // A value wider than its column shows the cut.
    for (std::vector<std::string>& cells : t.Cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) cells[c] = Cut_With_Mark(std::move(cells[c]), t.Widths[c]);
    }
    t.MatchedWidth = std::min(t.MatchedWidth, MatchedOnWidth);
    // The table is built aside and moved in when finished, so an exception on the way leaves the
    // previous group's table whole.
    table_ = std::move(t);
    return table_;
}

namespace {

// "1 group", "2 groups".
std::string Count_Of(std::size_t n, const std::string& one, const std::string& many) {
    return Thousands(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Besides drawing, this corrects the view in place: Selected, Top and Column come back within the
// current group and its columns, so a caller may step them past an end.
void ReviewScreen::Draw(const ReviewSession& session, ReviewView& view) const {
    Clear_Rect(1, 1, ScreenColumns, MaxScreenRows, Grey, Black);
    const std::string title = " matchkey review " + std::string(Match_Rule_Name(rule_)) + "  " + file_name_;
    // This must come before Current and Decision, which read a group and have none to read here.
    if (session.Groups() == 0) {
        Line(1, White, Blue, title);
        Line(3, Grey, Black, " No group has two or more records: there is nothing to review.");
        Line(MaxScreenRows, Black, Cyan, " F10 end");
        return;
    }
    const ReviewList::Group& group = session.Current();
    const GroupDecision& decision = session.Decision();
    view.Selected = std::clamp<std::size_t>(view.Selected, 1, group.Size);
    if (view.Selected < view.Top) view.Top = view.Selected;
    // Top moves just far enough to show the bar: with member 15 selected and Top 1, Top becomes 4
    // and the rows show 4 to 15.
    if (view.Selected >= view.Top + ReviewRows) view.Top = view.Selected - ReviewRows + 1;
    // Top may be left over from a longer group. For 20 records it is at most 9, which still fills
    // all 12 rows; a group that fits on the screen starts at 1.
    view.Top = std::clamp<std::size_t>(view.Top, 1, group.Size > ReviewRows ? group.Size - ReviewRows + 1 : 1);
    const GroupTable& table = Table_Of(group);

    // Rows 1 to 3: where the review stands, and how the group does.
    const std::string place = "group " + std::to_string(group.Number) + "  (" + Thousands(session.Position() + 1) +
                              " of " + Thousands(session.Groups()) + ")  ";
    // The title gets what the place leaves, less one blank: a place of 20 characters stands in
    // columns 61 to 80, and the title is cut to 59. Line fills the whole row, so the place has to
    // be written after it.
    Line(1, White, Blue, Cut_With_Mark(title, ScreenColumns - static_cast<int>(place.size()) - 1));
    Put(ScreenColumns - static_cast<int>(place.size()) + 1, 1, White, Blue, place, static_cast<int>(place.size()));
    // Keep is 0 when the reviewer chose no record; the rule's choice then stands.
    const std::size_t kept = decision.Keep != 0 ? decision.Keep : table.RuleKeeps;
    std::string standing = " " + std::to_string(group.Size) + " records; purge keeps record " + std::to_string(kept) +
                           (decision.Keep != 0 ? " (chosen with K)" : " (by " + Keep_Rule_Text() + ")");
    if (!decision.Out.empty()) standing += "; " + std::to_string(decision.Out.size()) + " not the same";
    standing += decision.Status == GroupDecision::Look::Done      ? "; looked at"
                : decision.Status == GroupDecision::Look::Skipped ? "; skipped"
                                                                  : "";
    Line(2, Yellow, Black, Cut_With_Mark(standing, ScreenColumns));
    std::string looked =
        Thousands(session.Looked_At()) + " of " + Count_Of(session.Groups(), "group", "groups") + " looked at";
    if (session.Skipped() > 0) looked += ", " + Thousands(session.Skipped()) + " skipped";
    looked += " ";
    Put(ScreenColumns - static_cast<int>(looked.size()) + 1, 3, Grey, Black, looked, static_cast<int>(looked.size()));

    const std::vector<std::string>& names = list_.Columns();
    const std::vector<int>& widths = table.Widths;
    const int matched_width = table.MatchedWidth;
    const std::vector<std::string>& shown_names = table.Names;
    // Without columns the first one is 0, since size() - 1 would wrap round to a huge number.
    view.Column = std::min(view.Column, names.empty() ? 0 : names.size() - 1);
    // The mark takes columns 1 and 2, the number 3 to 5, the match begins at 7; one blank follows
    // it. With a match 10 wide the fields begin at 18.
    const int fields_x = 6 + matched_width + 2;
    bool columns_cut = false;  // the table's last columns lie beyond the screen's edge
    // The header and the records go through the same function, which keeps their columns in line.
    const auto put_row = [&](int y, std::uint8_t fg, std::uint8_t bg, std::string_view mark, std::string_view number,
                             std::string_view match, const auto& values) {
        // The row is filled first, so that the gaps between the cells have the bar's colour too.
        Line(y, fg, bg, "");
        Put(1, y, fg, bg, mark, 2);
        Put(3, y, fg, bg, number, 3);
        Put(7, y, fg, bg, match, matched_width);
        int x = fields_x;
        for (std::size_t c = view.Column; c < names.size(); ++c) {
            // A column that does not fit whole is the last one drawn: at x = 70 with a width of 24
            // it would end at 93, so its value is cut with a mark to the 11 cells left.
            if (x + widths[c] - 1 > ScreenColumns) {
                columns_cut = true;
                if (x <= ScreenColumns) Put(x, y, fg, bg, Cut_With_Mark(values[c], ScreenColumns - x + 1), widths[c]);
                break;
            }
            Put(x, y, fg, bg, values[c], widths[c]);
            x += widths[c] + 2;
        }
    };
    std::vector<std::string> header_names;
    for (std::size_t c = 0; c < shown_names.size(); ++c)
        header_names.push_back(Cut_With_Mark(shown_names[c], widths[c]));
    put_row(ReviewFirstRow - 1, White, Blue, "", "#", "matched on", header_names);
    for (std::size_t r = 0; r < ReviewRows; ++r) {
        const std::size_t member = view.Top + r;
        if (member > group.Size) break;
        const bool out = decision.Out.count(member) != 0, keeps = kept == member;
        const bool under_bar = member == view.Selected;
        // The bar's colours go before all others; its red background still tells a member taken
        // out from the rest.
        const std::uint8_t fg = under_bar ? Black : out ? LightRed : keeps ? LightGreen : Grey;
        const std::uint8_t bg = under_bar ? (out ? Red : Cyan) : Black;
        // K the record chosen, k the one the rule keeps.
        put_row(ReviewFirstRow + static_cast<int>(r), fg, bg,
                keeps ? (decision.Keep != 0 ? "K" : "k")
                : out ? "x"
                      : "",
                std::to_string(member), table.Matched[member - 1], table.Cells[member - 1]);
    }

    // The record under the bar, a field at a time from the table's first
    // column, broken between fields; the address as the match read it.
    const int below = ReviewFirstRow + static_cast<int>(ReviewRows);
    // Taken only after Table_Of, whose own calls of Fields would end these views.
    const std::vector<std::string_view>& fields = list_.Fields(group.First + view.Selected - 1);
    std::vector<std::string> values;
    for (std::string_view field : fields) values.push_back(Cp437_Nearest(field));
    const std::string standard = Standardized(fields);
    const int panel_rows = ReviewMessageRow - 1 - below - (standard.empty() ? 0 : 1);
    const PanelPage panel = Record_Panel(shown_names, values, view.Column, ScreenColumns - 2, panel_rows);
    for (std::size_t l = 0; l < panel.Lines.size(); ++l)
        Put(2, below + 1 + static_cast<int>(l), Grey, Black, panel.Lines[l], ScreenColumns - 2);
    if (!standard.empty())
        Put(2, ReviewMessageRow - 2, LightCyan, Black, Cut_With_Mark("read as: " + standard, ScreenColumns - 2),
            ScreenColumns - 2);
    Put(2, ReviewMessageRow - 1, LightCyan, Black, "matched on: " + table.MatchedWhole[view.Selected - 1],
        ScreenColumns - 2);

    // The ruler waits until here because columns_cut is set while the rows are drawn and
    // panel.Next comes from the panel.
    std::string ruler = " record " + std::to_string(view.Selected) + " of " + std::to_string(group.Size);
    if (view.Top > 1) ruler += "  (more above)";
    // Top + ReviewRows is the first member below the table: with Top 1, a group of 12 has nothing
    // more below, one of 13 has.
    if (view.Top + ReviewRows <= group.Size) ruler += "  (more below)";
    // 0x1B and 0x1A are the left and right arrows of code page 437. A hex escape takes in every
    // hex digit after it, so the blank behind it is needed before a word like "columns".
    if (view.Column > 0) ruler += "  (\x1B columns to the left)";
    if (columns_cut || panel.Next < names.size()) ruler += "  (\x1A more columns)";
    ruler += " ";
    // The line is drawn across the row first, and the ruler's text then covers a part of it from
    // column 3.
    Line(below, LightCyan, Black, std::string(ScreenColumns, '\xC4'));
    Put(3, below, LightCyan, Black, ruler, static_cast<int>(ruler.size()));

    Line(ReviewMessageRow, Yellow, Black, view.Message.empty() ? "" : " " + view.Message);
    Line(24, Black, Cyan, " \x18\x19 record  K keep  O not the same  Enter looked at  S skip  PgDn next PgUp back");
    // The mouse is off where the terminal reports none (the Linux console).
    Line(25, Black, Cyan,
         std::string(" / search  N again  \x1B\x1A columns  ") + (Mouse_Present ? "click a record  " : "") +
             "F10 end (decisions are saved)");
    Set_Cursor_Shape(0x20, 0);  // no cursor: the bar shows the place
}
