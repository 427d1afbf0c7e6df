#include "apps/matchkey/shards.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "apps/matchkey/chunk_reader.h"
#include "apps/matchkey/header.h"
#include "apps/matchkey/options.h"
#include "apps/matchkey/output.h"
#include "apps/matchkey/run_report.h"

namespace {

// The temporary name of the shard being written, for the signal handlers and
// the out-of-memory stop to remove: a fixed buffer, read without allocating.
char PartialShard[4096];
volatile std::sig_atomic_t PartialShardSet = 0;

const int EndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

void End_On_Signal(int signal) {
    Remove_Partial_Shard();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// While shards are written, a signal that ends the program takes the partial one with it.
class PartialShardRemoval {
  public:
    PartialShardRemoval() {
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i) {
            struct sigaction action = {};
            action.sa_handler = End_On_Signal;
            sigemptyset(&action.sa_mask);
            ::sigaction(EndingSignals[i], &action, &saved_[i]);
            // An ignored signal (SIGPIPE under some shells, SIGXFSZ in tests) stays ignored.
            if (saved_[i].sa_handler == SIG_IGN) ::sigaction(EndingSignals[i], &saved_[i], nullptr);
        }
    }
    ~PartialShardRemoval() {
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i) ::sigaction(EndingSignals[i], &saved_[i], nullptr);
    }
    PartialShardRemoval(const PartialShardRemoval&) = delete;
    PartialShardRemoval& operator=(const PartialShardRemoval&) = delete;

  private:
    struct sigaction saved_[std::size(EndingSignals)] = {};
};

// The shard being written: under a hidden temporary name in the shard's
// folder until it is whole, then under its own, so that a shard's name is
// only ever seen on a whole shard. Removed when it is not closed.
class Shard {
  public:
    Shard(std::string name, std::string_view start) : name_(std::move(name)) {
        // Refused before anything is written; the rename checks again.
        if (::access(name_.c_str(), F_OK) == 0) Refuse_Existing();
        const std::size_t slash = name_.rfind('/');
        const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
        temp_ = name_.substr(0, base) + "." + name_.substr(base) + ".XXXXXX";
        if (temp_.size() >= sizeof PartialShard) throw OutputError("cannot make " + name_ + ": the name is too long");
        // Made and noted for the signal handlers with the signals held, so that none ends the
        // program in between.
        sigset_t ending, before;
        sigemptyset(&ending);
        for (const int signal : EndingSignals) sigaddset(&ending, signal);
        ::sigprocmask(SIG_BLOCK, &ending, &before);
        fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
        const int error = errno;
        if (fd_ >= 0) {
            std::memcpy(PartialShard, temp_.c_str(), temp_.size() + 1);
            PartialShardSet = 1;
        }
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (fd_ < 0) throw OutputError("cannot make " + name_ + ": " + std::strerror(error));
        // A new file is made as an ordinary open makes it, under the umask, not mkostemp's 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd_, 0666 & ~mask);
        try {
            file_ = std::make_unique<OutputFile>(fd_, name_);
            Write(start);
        } catch (...) {
            ::close(fd_);
            Forget_Temp();
            throw;
        }
    }
    Shard(const Shard&) = delete;
    Shard& operator=(const Shard&) = delete;
    ~Shard() {
        if (fd_ < 0) return;
        ::close(fd_);
        Forget_Temp();
    }

    void Write(std::string_view text) { file_->Write(text); }

    // Closes the file (its last writes may fail only here) and gives it its name.
    const std::string& Close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            const int error = errno;
            Forget_Temp();
            throw OutputError("cannot write " + name_ + ": " + std::strerror(error));
        }
        // Never over a file of that name made meanwhile.
        int renamed = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, name_.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) renamed = ::rename(temp_.c_str(), name_.c_str());
        if (renamed != 0) {
            const int error = errno;
            Forget_Temp();
            if (error == EEXIST) Refuse_Existing();
            throw OutputError("cannot name " + name_ + ": " + std::strerror(error));
        }
        PartialShardSet = 0;
        return name_;
    }

  private:
    [[noreturn]] void Refuse_Existing() const {
        throw OutputError("cannot make " + name_ + ": " + std::strerror(EEXIST) +
                          " (remove the shards of an earlier split, or give another --into)");
    }
    void Forget_Temp() {
        ::unlink(temp_.c_str());  // before it is forgotten: a signal in between removes it again, harmlessly
        PartialShardSet = 0;
    }

    std::string name_;
    std::string temp_;
    int fd_ = -1;
    std::unique_ptr<OutputFile> file_;
};

// What is left of a split that failed after shards were written.
std::string Complete_Shards(const ShardSettings& settings, std::uint64_t complete) {
    if (complete == 0) return "no shard is complete";
    if (complete == 1) return Shard_Name(settings, 1) + " is complete";
    return Shard_Name(settings, 1) + " to " + Shard_Name(settings, complete) + " (" + std::to_string(complete) +
           " shards) are complete";
}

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

void Remove_Partial_Shard() noexcept {
    if (PartialShardSet != 0) ::unlink(PartialShard);
}

ShardCounts Split_Into_Shards(int in, int out, const ShardSettings& settings) {
    constexpr std::uint64_t MostShards = 999999;
    static_assert(ShardNumberDigits == 6);
    ChunkReader reader(in, settings.Delimiter, settings.MaxRecord);
    Header header = Read_Header(reader, settings.Delimiter, settings.MaxRecord);
    const std::string start = (header.ByteOrderMark ? std::string(ByteOrderMark) : std::string()) + header.Text;
    const bool one_column = header.Names.size() == 1;  // an empty line is a row there

    OutputFile names(out);
    ShardCounts counts;
    std::unique_ptr<Shard> shard;
    std::uint64_t rows_in_shard = 0;
    std::uint64_t complete = 0;  // closed under their own names
    const auto close_shard = [&] {
        const std::string& name = shard->Close();
        ++complete;
        names.Write(name + "\n");
    };
    const auto next_shard = [&] {
        if (shard) close_shard();
        if (counts.Shards == MostShards) {
            throw OutputError("more than " + std::to_string(MostShards) +
                              " shards would be needed: give a larger --rows");
        }
        shard = std::make_unique<Shard>(Shard_Name(settings, ++counts.Shards), start);
        rows_in_shard = 0;
    };
    const auto write_shards = [&] {
        InputChunk chunk = std::move(header.Body);
        long line = header.BodyLine;
        do {
            const std::string_view text = chunk.Text;
            CsvRecordReader records(text, settings.Delimiter, line, true);
            CsvRecord record;
            std::size_t written = 0;  // text before this is in a shard
            while (records.Next(record)) {
                if (record.Blank && !one_column) continue;  // no row: it stays with the rows before it
                if (!shard || rows_in_shard == settings.Rows) {
                    const std::size_t at = static_cast<std::size_t>(record.Text.data() - text.data());
                    if (shard) shard->Write(text.substr(written, at - written));
                    written = at;
                    next_shard();
                }
                ++rows_in_shard;
                ++counts.Rows;
            }
            if (written < text.size()) {
                if (!shard) next_shard();  // empty lines alone
                shard->Write(text.substr(written));
            }
            line = records.Line();
            if (chunk.LeftOut) {
                std::fprintf(stderr, "matchkey: %s\n",
                             Long_Record_Left_Out(*chunk.LeftOut, line, settings.MaxRecord).c_str());
                ++counts.RecordsLeftOut;
                line += chunk.LeftOut->Lines;
            }
        } while (reader.Next(chunk));
        if (shard) close_shard();
    };

    const PartialShardRemoval removal;
    // A split that fails leaves whole shards only, and says which they are.
    const auto what_is_left = [&](const std::exception& e) {
        const bool partial = shard && complete < counts.Shards;
        shard.reset();
        if (!partial && complete == 0) return std::string(e.what());  // nothing was written
        return std::string(e.what()) + (partial ? "; the shard being written is removed, and " : "; ") +
               Complete_Shards(settings, complete);
    };
    try {
        write_shards();
    } catch (const InputError& e) {
        throw InputError(what_is_left(e));
    } catch (const OutputError& e) {
        throw OutputError(what_is_left(e));
    }
    return counts;
}
