#include "apps/matchkey/review/review_screen.h"

#include <algorithm>
#include <utility>

#include "apps/matchkey/run_report.h"
#include "keying/record_keys.h"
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
    width = std::min(width, ScreenColumns - x + 1);
    std::string cells(text.substr(0, static_cast<std::size_t>(width)));
    cells.resize(static_cast<std::size_t>(width), ' ');
    Write_At(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), fg, bg, Text(cells));
}

void Line(int y, std::uint8_t fg, std::uint8_t bg, std::string_view text) { Put(1, y, fg, bg, text, ScreenColumns); }

// A column's width: its name's and its values', at most `most`.
constexpr int MostColumnWidth = 24;
constexpr int MatchedOnWidth = 30;

}  // namespace

ReviewScreen::ReviewScreen(const ReviewList& list, MatchRule rule, std::string file_name)
    : list_(list), rule_(rule), file_name_(Cp437_Text(file_name)) {}

namespace {

AddressFields Address_Of(const KeyColumns& c, const std::vector<std::string_view>& fields) {
    const auto field = [&](int column) {
        return column < 0 ? std::string_view() : fields[static_cast<std::size_t>(column)];
    };
    return {field(c.Line1), field(c.Line2), field(c.City), field(c.State), field(c.Zip)};
}

}  // namespace

std::string ReviewScreen::Matched_On(const std::vector<std::string_view>& fields) const {
    const KeyColumns& c = list_.Key_Columns();
    NameKeyResult name;
    if (Rule_Needs_Name(rule_))
        Key_Name(c.Name < 0 ? std::string_view() : fields[static_cast<std::size_t>(c.Name)], name);
    if (rule_ == MatchRule::Name)
        return std::string(reinterpret_cast<const char*>(name.Key.data()), name.Key.size() - 1);
    const AddressFields address = Address_Of(c, fields);
    if (rule_ == MatchRule::Street) {
        AddressKeyResult key;
        Key_Address(address, key);
        return Cp437_Text(key.ZipPart + " " + key.StreetPart);
    }
    AddressMatch parts;
    const MatchValue value = Address_Match_Value(
        rule_, address, {c.Name < 0 ? std::string_view() : fields[static_cast<std::size_t>(c.Name)], {}, {}, {}, {}},
        parts);
    return Cp437_Text(Match_Text(rule_, value));
}

std::string ReviewScreen::Standardized(const std::vector<std::string_view>& fields) const {
    if (rule_ == MatchRule::Name || rule_ == MatchRule::Street) return "";
    AddressMatch parts;
    Address_Match_Value(rule_, Address_Of(list_.Key_Columns(), fields), {}, parts);
    std::string text;
    for (const std::string& part : {parts.Parts.Address, parts.Parts.City, parts.Parts.State, parts.Parts.Zip}) {
        if (part.empty()) continue;
        if (!text.empty()) text += ", ";
        text += part;
    }
    return Cp437_Text(text);
}

std::size_t ReviewScreen::Member_At(int row, const ReviewSession& session, const ReviewView& view) const {
    if (row < ReviewFirstRow || row >= ReviewFirstRow + static_cast<int>(ReviewRows)) return 0;
    const std::size_t member = view.Top + static_cast<std::size_t>(row - ReviewFirstRow);
    return member <= session.Current().Size ? member : 0;
}

// The table: each column as wide as its name and values, at most
// MostColumnWidth. Made when the group changes, not on every key.
const ReviewScreen::GroupTable& ReviewScreen::Table_Of(const ReviewList::Group& group) const {
    if (table_.Made && table_.First == group.First) return table_;
    const std::vector<std::string>& names = list_.Columns();
    GroupTable t;
    t.Made = true;
    t.First = group.First;
    t.Cells.resize(group.Size);
    t.Matched.resize(group.Size);
    for (const std::string& n : names) {
        t.Names.push_back(Cp437_Text(n));
        t.Widths.push_back(static_cast<int>(t.Names.back().size()));
    }
    for (std::size_t m = 0; m < group.Size; ++m) {
        const std::vector<std::string_view>& fields = list_.Fields(group.First + m);
        t.Matched[m] = Matched_On(fields);
        t.MatchedWidth = std::max(t.MatchedWidth, static_cast<int>(t.Matched[m].size()));
        for (std::size_t c = 0; c < names.size(); ++c) {
            t.Cells[m].push_back(Cp437_Text(fields[c]));
            t.Widths[c] = std::max(t.Widths[c], static_cast<int>(t.Cells[m][c].size()));
        }
    }
    for (int& w : t.Widths) w = std::min(w, MostColumnWidth);
    t.MatchedWidth = std::min(t.MatchedWidth, MatchedOnWidth);
    table_ = std::move(t);
    return table_;
}

void ReviewScreen::Draw(const ReviewSession& session, ReviewView& view) const {
    Clear_Rect(1, 1, ScreenColumns, MaxScreenRows, Grey, Black);
    if (session.Groups() == 0) {
        Line(1, White, Blue, " matchkey review  " + file_name_);
        Line(3, Grey, Black, " No group has two or more records: there is nothing to review.");
        Line(MaxScreenRows, Black, Cyan, " F10 end");
        return;
    }
    const ReviewList::Group& group = session.Current();
    const GroupDecision& decision = session.Decision();
    view.Selected = std::clamp<std::size_t>(view.Selected, 1, group.Size);
    if (view.Selected < view.Top) view.Top = view.Selected;
    if (view.Selected >= view.Top + ReviewRows) view.Top = view.Selected - ReviewRows + 1;
    view.Top = std::clamp<std::size_t>(view.Top, 1, group.Size > ReviewRows ? group.Size - ReviewRows + 1 : 1);

    // Rows 1 and 2: where the review stands, and how the group does.
    const std::string place = "group " + std::to_string(group.Number) + "  (" + Thousands(session.Position() + 1) +
                              " of " + Thousands(session.Groups()) + ")  ";
    Line(1, White, Blue, " matchkey review  " + file_name_);
    Put(ScreenColumns - static_cast<int>(place.size()) + 1, 1, White, Blue, place, static_cast<int>(place.size()));
    std::string standing = " " + std::to_string(group.Size) + " records; kept: " +
                           (decision.Keep != 0 ? "record " + std::to_string(decision.Keep) + " (chosen)"
                                               : std::string("as purge's rule says"));
    if (!decision.Out.empty()) standing += "; " + std::to_string(decision.Out.size()) + " not the same";
    standing += decision.Status == GroupDecision::Look::Done      ? "; looked at"
                : decision.Status == GroupDecision::Look::Skipped ? "; skipped"
                                                                  : "";
    Line(2, Yellow, Black, standing);
    const std::string looked = Thousands(session.Looked_At()) + " of " + Thousands(session.Groups()) + " looked at ";
    Put(ScreenColumns - static_cast<int>(looked.size()) + 1, 3, Grey, Black, looked, static_cast<int>(looked.size()));

    const std::vector<std::string>& names = list_.Columns();
    const GroupTable& table = Table_Of(group);
    const std::vector<int>& widths = table.Widths;
    const int matched_width = table.MatchedWidth;
    const std::vector<std::string>& shown_names = table.Names;
    view.Column = std::min(view.Column, names.empty() ? 0 : names.size() - 1);
    const int fields_x = 6 + matched_width + 2;
    const auto put_row = [&](int y, std::uint8_t fg, std::uint8_t bg, std::string_view mark, std::string_view number,
                             std::string_view match, const auto& values) {
        Line(y, fg, bg, "");
        Put(1, y, fg, bg, mark, 2);
        Put(3, y, fg, bg, number, 3);
        Put(7, y, fg, bg, match, matched_width);
        int x = fields_x;
        for (std::size_t c = view.Column; c < names.size() && x <= ScreenColumns; ++c) {
            Put(x, y, fg, bg, values[c], widths[c]);
            x += widths[c] + 2;
        }
    };
    put_row(ReviewFirstRow - 1, White, Blue, "", "#", "matched on", shown_names);
    for (std::size_t r = 0; r < ReviewRows; ++r) {
        const std::size_t member = view.Top + r;
        if (member > group.Size) break;
        const bool out = decision.Out.count(member) != 0, kept = decision.Keep == member;
        const bool under_bar = member == view.Selected;
        const std::uint8_t fg = under_bar ? Black : out ? LightRed : kept ? LightGreen : Grey;
        const std::uint8_t bg = under_bar ? (out ? Red : Cyan) : Black;
        put_row(ReviewFirstRow + static_cast<int>(r), fg, bg,
                kept  ? "K"
                : out ? "x"
                      : "",
                std::to_string(member), table.Matched[member - 1], table.Cells[member - 1]);
    }
    const int below = ReviewFirstRow + static_cast<int>(ReviewRows);
    std::string ruler = " record " + std::to_string(view.Selected) + " of " + std::to_string(group.Size);
    if (view.Top > 1) ruler += "  (more above)";
    if (view.Top + ReviewRows <= group.Size) ruler += "  (more below)";
    if (view.Column > 0) ruler += "  (columns to the left)";
    ruler += " ";
    Line(below, LightCyan, Black, std::string(ScreenColumns, '\xC4'));
    Put(3, below, LightCyan, Black, ruler, static_cast<int>(ruler.size()));

    // The record under the bar, whole: name: value, as many as fit.
    const std::vector<std::string_view>& fields = list_.Fields(group.First + view.Selected - 1);
    std::string details;
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (!details.empty()) details += "   ";
        details += shown_names[c] + ": " + Cp437_Text(fields[c]);
    }
    const std::string standard = Standardized(fields);
    int y = below + 1;
    for (std::size_t at = 0; at < details.size() && y < ReviewMessageRow - 1; at += ScreenColumns - 2, ++y) {
        Put(2, y, Grey, Black, std::string_view(details).substr(at, ScreenColumns - 2), ScreenColumns - 2);
    }
    if (!standard.empty()) Put(2, ReviewMessageRow - 1, LightCyan, Black, "read as: " + standard, ScreenColumns - 2);

    Line(ReviewMessageRow, Yellow, Black, view.Message.empty() ? "" : " " + view.Message);
    Line(24, Black, Cyan, " \x18\x19 record  K keep  O not the same  Enter looked at  S skip  PgDn next PgUp back");
    Line(25, Black, Cyan, " / search  N again  \x1B\x1A columns  click a record  F10 end (all is kept)");
    Set_Cursor_Shape(0x20, 0);  // no cursor: the bar shows the place
}
