/*
 * Joins label and value pairs into one line and cuts text to a width; the joining ends in the
 * cutting, so both mark a cut in the same way.
 */
#include "apps/matchkey/review/match_parts.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

std::string Cut_With_Mark(std::string text, int width) {
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    if (text.size() <= w) return text;
    text.resize(w);
    // The mark takes the place of the last character kept, so "abcd" at width 3 becomes "ab" and
    // the mark. At width 0 there is no last character to replace.
    if (w > 0) text.back() = CutMark;
    return text;
}

std::string Labelled_Parts(const std::vector<LabelledPart>& parts, int width) {
    std::string text;
    for (const LabelledPart& part : parts) {
        std::string_view value = part.Value;  // without the blanks a key part is padded with
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        if (value.empty()) continue;
        if (!text.empty()) text += "  ";
        if (!part.Label.empty()) text += part.Label + " ";
        text += value;
    }
    return Cut_With_Mark(std::move(text), width);
}
