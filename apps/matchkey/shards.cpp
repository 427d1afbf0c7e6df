/*
 * Splits a delimited list into numbered files of at most settings.Rows rows, each beginning with
 * the input's header. Split_Into_Shards walks the records only to find where a shard must end and
 * copies the text between those points in whole slices. One Shard is open at a time and stays open
 * across chunks. Its name goes to the output only once it has closed without error, so a listed
 * shard is a finished one.
 */
#include "apps/matchkey/shards.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "apps/matchkey/chunk_reader.h"
#include "apps/matchkey/header.h"
#include "apps/matchkey/options.h"
#include "apps/matchkey/output.h"
#include "apps/matchkey/run_report.h"

namespace {

// The shard being written.
class Shard {
  public:
    Shard(std::string name, std::string_view start) : name_(std::move(name)) {
        // O_EXCL makes the open fail where the file exists, so an earlier shard is not
        // overwritten.
        fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            // Saved first, because building the message may change errno.
            const int error = errno;
            throw OutputError(
                "cannot make " + name_ + ": " + std::strerror(error) +
                (error == EEXIST ? " (remove the shards of an earlier split, or give another --into)" : ""));
        }
        file_ = std::make_unique<OutputFile>(fd_, name_);
        Write(start);
    }
    Shard(const Shard&) = delete;
    Shard& operator=(const Shard&) = delete;
    // Closes only a shard given up before Close, as when an exception unwinds; after Close, fd_ is
    // -1.
    ~Shard() {
        if (fd_ >= 0) ::close(fd_);
    }

    void Write(std::string_view text) { file_->Write(text); }

    // Closes the file; its last writes may fail only here.
    const std::string& Close() {
        const int fd = fd_;
        // Cleared before the close, so that the destructor does not close the same number again if
        // this throws.
        fd_ = -1;
        if (::close(fd) != 0) throw OutputError("cannot write " + name_ + ": " + std::strerror(errno));
        return name_;
    }

  private:
    std::string name_;
    int fd_ = -1;
    std::unique_ptr<OutputFile> file_;
};

std::string Long_Record_Left_Out(const LongRecord& record, long line, std::size_t max_record) {
    return "line " + std::to_string(line) + ": " + Long_Record_Problem(record, line, max_record) + " (--max-record); " +
           Lines_Text(line, record.Lines) +
           (record.Lines > 1 ? " are left out of the shards, as keying would leave them out"
                             : " is left out of the shards, as keying would leave it out");
}

}  // namespace

std::string Shard_Name(const ShardSettings& settings, std::uint64_t n) {
    char number[24];
    // Zero padding makes names sort in the order written: with prefix "out-" and a comma, shard 12
    // is "out-000012.csv".
    std::snprintf(number, sizeof number, "%0*llu", ShardNumberDigits, static_cast<unsigned long long>(n));
    return settings.Prefix + number + (settings.Delimiter == '\t' ? ".tsv" : ".csv");
}

ShardCounts Split_Into_Shards(int in, int out, const ShardSettings& settings) {
    constexpr std::uint64_t MostShards = 999999;
    // Ties MostShards to the width of the number: 999999 is the largest of six digits, so the two
    // must change together.
    static_assert(ShardNumberDigits == 6);
    ChunkReader reader(in, settings.Delimiter, settings.MaxRecord);
    Header header = Read_Header(reader, settings.Delimiter, settings.MaxRecord);
    const std::string start = (header.ByteOrderMark ? std::string(ByteOrderMark) : std::string()) + header.Text;
    const bool one_column = header.Names.size() == 1;  // an empty line is a row there

    OutputFile names(out);
    ShardCounts counts;
    std::unique_ptr<Shard> shard;
    std::uint64_t rows_in_shard = 0;
    const auto next_shard = [&] {
        // Done before the limit is checked, so the last finished shard is listed even when the
        // limit stops the run.
        if (shard) names.Write(shard->Close() + "\n");
        if (counts.Shards == MostShards) {
            throw OutputError("more than " + std::to_string(MostShards) +
                              " shards would be needed: give a larger --rows");
        }
        shard = std::make_unique<Shard>(Shard_Name(settings, ++counts.Shards), start);
        rows_in_shard = 0;
    };

    // Reading the header also took in text after it, which is handled as the first chunk; hence
    // the loop asks the reader for more only at its end.
    InputChunk chunk = std::move(header.Body);
    long line = header.BodyLine;
    do {
        const std::string_view text = chunk.Text;
        CsvRecordReader records(text, settings.Delimiter, line, true);
        CsvRecord record;
        std::size_t written = 0;  // text before this is in a shard
        while (records.Next(record)) {
            if (record.Blank && !one_column) continue;  // no row: it stays with the rows before it
            // A new shard waits for a row to put in it, so 6 rows at 3 a shard give two files, not
            // a third with the header alone.
            if (!shard || rows_in_shard == settings.Rows) {
                const std::size_t at = static_cast<std::size_t>(record.Text.data() - text.data());
                // The full shard gets all text up to this row, including empty lines passed over
                // since its last one.
                if (shard) shard->Write(text.substr(written, at - written));
                written = at;
                next_shard();
            }
            ++rows_in_shard;
            ++counts.Rows;
        }
        // The slices point into the chunk's text, which the next read replaces, so the rest is
        // written now; the shard's row count carries on into the next chunk.
        if (written < text.size()) {
            if (!shard) next_shard();  // empty lines alone
            shard->Write(text.substr(written));
        }
        line = records.Line();
        if (chunk.LeftOut) {
            std::fprintf(stderr, "matchkey: %s\n",
                         Long_Record_Left_Out(*chunk.LeftOut, line, settings.MaxRecord).c_str());
            ++counts.RecordsLeftOut;
            // The left-out record's lines are in no chunk's text, so they are added here to keep
            // later line numbers right.
            line += chunk.LeftOut->Lines;
        }
    } while (reader.Next(chunk));
    if (shard) names.Write(shard->Close() + "\n");
    return counts;
}
