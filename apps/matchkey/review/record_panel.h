// The review's panel of the record under the bar: "name: value" a field at a
// time, lines broken between fields (inside a field only between its words,
// and only where it is longer than a line), as many lines as the panel has.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct PanelPage {
    std::vector<std::string> Lines;
    std::size_t Next = 0;  // the first field not shown whole; the number of fields when all were
};

// The page of fields from first on, in lines of at most width characters.
// A field the page has no room for is left to the next page, so that no field
// is shown in part when the one before fits; only a field longer than the
// whole panel is cut, where the page ends.
PanelPage Record_Panel(const std::vector<std::string>& names, const std::vector<std::string>& values, std::size_t first,
                       int width, int rows);
