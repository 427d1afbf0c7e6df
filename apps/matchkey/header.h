// The header row: which columns are keyed, which are left out, and the
// header written out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/matchkey/chunk_reader.h"
#include "apps/matchkey/options.h"
#include "apps/matchkey/row_keyer.h"

struct Header {
    std::vector<std::string> Names;
    InputChunk Body;   // the rest of the chunk the header came in
    long BodyLine = 1;  // the line Body starts on
};

// The header row: the first record, after an optional byte order mark.
// Throws InputError when there is none, it is not valid CSV, or it is longer
// than max_record.
Header Read_Header(ChunkReader& reader, char delimiter, std::size_t max_record);

struct OutputPlan {
    KeyColumns Columns;
    std::vector<bool> Dropped;  // input columns left out (--replace); empty: none
    std::string Header;         // the header row written out, with its line end
    std::string InputColumns;   // its input columns alone, without a line end
};

// The columns matchkey adds, in their order.
std::vector<std::string> Added_Columns(const Options& options);

// The columns keyed from, found in a header by the options' names; on a
// missing one, the message for the user.
std::optional<KeyColumns> Find_Key_Columns(const std::vector<std::string>& header, const Options& options,
                                           std::string& error);

// Plans the output for an input header; on a missing column or one named like
// an added column (without --replace), the message for the user.
std::optional<OutputPlan> Plan_Output(const std::vector<std::string>& header, const Options& options,
                                      std::string& error);

// Input text as a message may quote it: control characters escaped, cut to
// about max_bytes (never inside a UTF-8 sequence), "..." where it was cut.
std::string Quote_For_Message(std::string_view text, std::size_t max_bytes = 60);
