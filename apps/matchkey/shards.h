// matchkey split: a list cut into shards for engines that key shards apart.
// Each shard is a whole file: the input's byte order mark (when it has one)
// and header row as they came, then the next rows, cut between records, their
// bytes unchanged; so keying the shards one after another gives the rows that
// keying the list gives. Shards are named with a number of fixed width, so
// that their names sort in their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ShardSettings {
    std::uint64_t Rows = 0;  // in each shard; the last may have fewer
    std::string Prefix;      // the shards' names begin with this
    char Delimiter = ',';
    std::size_t MaxRecord = 0;
};

struct ShardCounts {
    std::uint64_t Shards = 0;
    std::uint64_t Rows = 0;
    std::uint64_t RecordsLeftOut = 0;  // longer than MaxRecord, reported
};

inline constexpr int ShardNumberDigits = 6;

// The name of shard number n (from 1): Prefix, n in ShardNumberDigits digits,
// and ".tsv" for tab-separated input, else ".csv".
std::string Shard_Name(const ShardSettings& settings, std::uint64_t n);

// Reads in (a file descriptor) to its end and writes the shards, each new
// file made (an existing one is never overwritten), and each one's name and
// a line end to out (a file descriptor) once it is complete. A shard is
// written under a hidden temporary name in its folder and given its own
// name once whole; on any failure, and on a signal that ends the program,
// the partial one is removed. A record longer than MaxRecord is reported on
// standard error and left out, as keying leaves it out. Throws InputError,
// or OutputError when a shard or out cannot be written, the message saying
// which shards are complete.
ShardCounts Split_Into_Shards(int in, int out, const ShardSettings& settings);

// Removes the shard being written, if any; safe in a signal handler (for the
// out-of-memory stop).
void Remove_Partial_Shard() noexcept;
