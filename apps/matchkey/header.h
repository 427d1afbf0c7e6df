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
    std::string Text;            // the row as it came, ended by LineEnd
    std::string LineEnd = "\n";  // the row's own: "\n", "\r\n" or "\r" ("\n" for none)
    bool ByteOrderMark = false;  // the input begins with one
    InputChunk Body;             // the rest of the chunk the header came in
    long BodyLine = 1;           // the line Body starts on
};

inline constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The header row: the first record, after an optional byte order mark.
// Throws InputError when there is none, it is not valid CSV, or it is longer
// than max_record; and with a message naming the cause when the input is
// UTF-16 or UTF-32, or a byte order mark is doubled or follows blank lines.
Header Read_Header(ChunkReader& reader, char delimiter, std::size_t max_record);

struct OutputPlan {
    KeyColumns Columns;
    std::vector<bool> Dropped;  // input columns left out (--replace); empty: none
    std::string Header;         // the header row written out, with its line end
    std::string Notice;         // for standard error: the columns keyed (see ColumnChoice)
    std::string InputColumns;   // its input columns alone, without a line end
};

// The columns matchkey adds, in their order, after --prefix.
std::vector<std::string> Added_Columns(const Options& options);

// The columns keyed from, found in a header as Choose_Columns finds them
// for the options' rule; on a missing one, the message for the user. notice,
// where given, receives what to say of the columns on standard error.
std::optional<KeyColumns> Find_Key_Columns(const std::vector<std::string>& header, const Options& options,
                                           std::string& error, std::string* notice = nullptr);

// Plans the output for an input header, its rows ended by line_end; on a
// missing column or one named like an added column (without --replace), the
// message for the user.
std::optional<OutputPlan> Plan_Output(const std::vector<std::string>& header, const Options& options,
                                      std::string& error, std::string_view line_end = "\n");

// The header's names for a message: the first few, each cut short.
std::string Column_List(const std::vector<std::string>& header);

// Input text as a message may quote it: control characters (C1 too) and
// bytes that are no UTF-8 escaped, so that nothing reaches a terminal that
// it would obey or garble; cut to about max_bytes (never inside a UTF-8
// sequence), "..." where it was cut.
std::string Quote_For_Message(std::string_view text, std::size_t max_bytes = 60);
