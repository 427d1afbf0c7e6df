/*
 * Lays out fields as the lines of one page, trying each field on a copy of the lines so far. The
 * copy becomes the page only if it still fits, so a field that overflows leaves the lines before
 * it untouched. Next then tells the caller which field the following page starts from.
 */
#include "apps/matchkey/review/record_panel.h"

#include <algorithm>
#include <string_view>

#include "textui/terminal/size_notice.h"

PanelPage Record_Panel(const std::vector<std::string>& names, const std::vector<std::string>& values, std::size_t first,
                       int width, int rows) {
    constexpr std::string_view Between = "   ";
    const auto w = static_cast<std::size_t>(std::max(width, 1));
    const auto most = static_cast<std::size_t>(std::max(rows, 1));
    PanelPage page;
    // A first beyond the end is brought back to it, which gives an empty page.
    page.Next = std::min(first, names.size());
    std::vector<std::string> lines(1);
    for (std::size_t c = page.Next; c < names.size() && c < values.size(); ++c) {
        const std::string field = names[c] + ": " + values[c];
        std::vector<std::string> added = lines;  // the page with this field
        std::string& last = added.back();
        if (last.empty() || last.size() + Between.size() + field.size() <= w) {
            if (!last.empty()) last += Between;
            if (last.size() + field.size() <= w) {
                last += field;
            } else {  // longer than a line: broken between its words
                const std::vector<std::string> parts = textui::Wrap_Words(field, static_cast<int>(w));
                // The last line is empty here, since a line with text gets this far only when the
                // field fits, so nothing is overwritten.
                last = parts.front();
                added.insert(added.end(), parts.begin() + 1, parts.end());
            }
        } else if (field.size() <= w) {
            added.push_back(field);
        } else {
            const std::vector<std::string> parts = textui::Wrap_Words(field, static_cast<int>(w));
            added.insert(added.end(), parts.begin(), parts.end());
        }
        if (added.size() > most) {
            // No field is placed yet, so this one can't wait for a next page: it is cut, and Next
            // moves past it, or paging would stay on it for good.
            if (c == page.Next && lines.size() == 1 && lines.front().empty()) {
                added.resize(most);  // the field alone is more than a page: what fits of it
                page.Lines = std::move(added);
                page.Next = c + 1;
            } else {
                page.Lines = std::move(lines);
            }
            return page;
        }
        lines = std::move(added);
        page.Next = c + 1;
    }
    // The one empty line is only the starting value; a page without fields has no lines.
    if (lines.size() == 1 && lines.front().empty()) lines.clear();
    page.Lines = std::move(lines);
    return page;
}
