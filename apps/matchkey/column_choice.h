// Which input columns a run keys, found by header name through the keying
// layer's table (keying/column_names.h), and what the user is told about it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/matchkey/row_keyer.h"
#include "keying/match_values.h"

struct ColumnChoice {
    KeyColumns Columns;
    // For standard error, empty when there is nothing to say: the column each
    // part is keyed from, when one was found by another name than its own
    // or the one given, and the parts keyed as empty for want of a column.
    std::string Notice;
};

// The columns of header for the parts rule reads; given holds the names the
// user gave, by part name ("" for no column); delimiter is the one the header
// was read with. nullopt and error set when a column that must be there
// (line1, name) or one given is missing, or two columns could be the same part.
std::optional<ColumnChoice> Choose_Columns(const std::vector<std::string>& header, matchkey::MatchRule rule,
                                           const std::map<std::string, std::string>& given, char delimiter,
                                           std::string& error);

// The names looked for, for the usage text: a line for each part.
std::string Column_Names_Help();
