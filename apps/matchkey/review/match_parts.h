// What a match compared, as the review shows it: labelled parts ("zip 6270",
// "street OAK") in one line, cut with a mark where the room ends. The parts
// come from whatever the match compares, as label and value pairs.
#pragma once

#include <string>
#include <vector>

struct LabelledPart {
    std::string Label;  // code page 437
    std::string Value;  // code page 437, without its blanks at either end; an empty one is left out
};

// The mark at the end of a cut text (», code page 437).
inline constexpr char CutMark = '\xAF';

// "label value  label value", at most width characters: where it is longer,
// its last character is CutMark.
std::string Labelled_Parts(const std::vector<LabelledPart>& parts, int width);

// Text in at most width characters, its last CutMark where it had to be cut.
std::string Cut_With_Mark(std::string text, int width);
