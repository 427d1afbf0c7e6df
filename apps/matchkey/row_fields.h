// The fields of rows that the batch tool wrote itself (CSV of one record),
// read back one row at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "apps/matchkey/csv.h"

class RowFields {
  public:
    // columns: how many fields a row has. An empty text is that many empty
    // fields (a reader passes over an empty line).
    RowFields(char delimiter, std::size_t columns) : delimiter_(delimiter), columns_(columns) {}

    // The views hold until the next Split.
    const std::vector<std::string_view>& Split(std::string_view text) {
        fields_.clear();
        if (!text.empty()) {
            reader_.emplace(text, delimiter_);
            if (reader_->Next(record_)) fields_.assign(record_.Fields.begin(), record_.Fields.end());
        }
        fields_.resize(columns_);
        return fields_;
    }

  private:
    char delimiter_;
    std::size_t columns_;
    std::optional<CsvRecordReader> reader_;  // its storage holds fields that had doubled quotes
    CsvRecord record_;
    std::vector<std::string_view> fields_;
};
