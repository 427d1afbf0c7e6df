#include "apps/matchkey/spool_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string Read_At(int fd, std::uint64_t offset, std::size_t bytes) {
    std::string text(bytes, '\0');
    EXPECT_EQ(::pread(fd, text.data(), bytes, static_cast<off_t>(offset)), static_cast<ssize_t>(bytes));
    return text;
}

// Many texts of different lengths, empty ones among them, each where Put said.
TEST(SpoolWriter, TextsLieWherePutSaid) {
    SpoolWriter spool("");
    std::vector<std::string> texts;
    std::vector<std::uint64_t> offsets;
    std::string text;
    for (int i = 0; i < 200; ++i) {
        texts.push_back(std::string(static_cast<std::size_t>(i % 7 == 0 ? 0 : 1000 * i), static_cast<char>('a' + i % 26)));
        text = texts.back();
        offsets.push_back(spool.Put(text));
        EXPECT_TRUE(text.empty()) << "the text is taken, row " << i;
    }
    spool.Flush();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(Read_At(spool.Fd(), offsets[i], texts[i].size()), texts[i]) << "text " << i;
    }
}

// Files beyond a size fail to grow, as on a full disk, until the end of the scope.
struct FileSizeLimit {
    rlimit saved{};
    void (*saved_handler)(int);
    explicit FileSizeLimit(rlim_t bytes) : saved_handler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
};

// A write that fails on the spool's thread is an error for whoever puts or
// flushes next, never lost.
TEST(SpoolWriter, AFailedWriteIsAnError) {
    std::string message = "no error";
    {
        FileSizeLimit limit(100000);
        SpoolWriter spool("");
        try {
            for (int i = 0; i < 100; ++i) {
                std::string text(10000, 'x');
                spool.Put(text);
            }
            spool.Flush();
        } catch (const TempFileError& e) {
            message = e.what();
        }
    }
    EXPECT_NE(message.find("cannot write a temporary file in "), std::string::npos) << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
}

}  // namespace
