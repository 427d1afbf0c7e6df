// The fields of rows that the batch tool wrote itself (CSV of one record),
// read back one row at a time.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/matchkey/csv.h"

class RowFields {
  public:
    // columns: how many fields a row has. An empty text is that many empty
    // fields (a reader passes over an empty line).
    RowFields(char delimiter, std::size_t columns) : delimiter_(delimiter), columns_(columns) {}

    // The views point into text, or into storage of their own that holds
    // until the next Split.
    const std::vector<std::string_view>& Split(std::string_view text) {
        fields_.clear();
        unquoted_.clear();
        if (!text.empty()) {
            CsvRecordReader reader(text, delimiter_);
            if (reader.Next(record_)) {
                for (std::string_view field : record_.Fields) {
                    // A field that had doubled quotes lies in the reader's storage, which goes with it.
                    const bool in_text =
                        std::less_equal<const char*>()(text.data(), field.data()) &&
                        std::less_equal<const char*>()(field.data() + field.size(), text.data() + text.size());
                    fields_.push_back(in_text || field.empty() ? field
                                                               : std::string_view(unquoted_.emplace_back(field)));
                }
            }
        }
        fields_.resize(columns_);
        return fields_;
    }

  private:
    char delimiter_;
    std::size_t columns_;
    CsvRecord record_;
    std::vector<std::string_view> fields_;
    std::deque<std::string> unquoted_;
};
