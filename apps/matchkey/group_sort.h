// Records of any length sorted by a key of bytes, within a memory budget:
// records collect in memory, and when they pass the budget they are sorted
// and written as a run to a temporary file; at the end the runs are merged
// (in several passes when there are too many for the budget at once). purge
// sorts the rows of groups of two or more this way, by group and rank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "keying/sort_keys.h"  // the keys purge sorts by

class GroupSort {
  public:
    // Throws TempFileError when a temporary file cannot be made or written.
    GroupSort(std::size_t budget_bytes, const std::string& temp_dir);
    ~GroupSort();
    GroupSort(const GroupSort&) = delete;
    GroupSort& operator=(const GroupSort&) = delete;

    // A record: key and payload are copied. Keys compare byte by byte (a key
    // that is the start of another comes first); equal keys keep no order.
    void Put(std::string_view key, std::string_view payload);
    // Ends putting; then Next gives the records in key order.
    void Finish();
    // The next record; false after the last. The views hold until the next call.
    bool Next(std::string_view& key, std::string_view& payload);

    std::uint64_t Records() const { return records_; }
    // How many runs went to temporary files before they were merged.
    std::uint64_t Runs_Spilled() const { return runs_spilled_; }

  private:
    struct Runs;
    void Sort();
    void Spill();
    void Release_Memory();

    std::size_t budget_;
    std::size_t block_bytes_;
    std::string dir_;
    std::uint64_t records_ = 0;
    std::uint64_t runs_spilled_ = 0;
    // In memory: records as (key length, payload length, key, payload), in
    // blocks that stay where they are as more come, and where each begins:
    // its key's first 16 bytes as numbers (compared first, and most keys
    // differ there) and its place.
    struct Start {
        std::uint64_t prefix[2];
        const char* at;
    };
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* block_end_ = nullptr;   // where the last block's records end
    std::size_t block_left_ = 0;  // bytes free after them
    std::size_t held_ = 0;        // bytes of the blocks
    std::vector<Start> starts_;
    std::size_t next_ = 0;
    std::unique_ptr<Runs> runs_;
};
