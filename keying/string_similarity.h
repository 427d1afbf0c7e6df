// How alike two texts are, for the graded comparisons of the match score.
#pragma once

#include <string_view>

namespace matchkey {

// The Jaro-Winkler similarity of two texts compared byte by byte: 1 for the
// same text, 0 for texts with nothing in common or where either is empty;
// a shared beginning (up to four bytes) counts more, as typing errors are
// rarer there.
double Jaro_Winkler(std::string_view a, std::string_view b);

}  // namespace matchkey
