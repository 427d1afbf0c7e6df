/*
 * Tests that texts land at the offsets Put returned and that a failed write reaches the caller as
 * TempFileError. The first test reads back through the spool's own descriptor, which is valid only
 * after Flush; the second writes past a file size limit.
 */
#include "apps/matchkey/spool_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "apps/matchkey/file_size_limit.h"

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
        // Every seventh text, from row 0, is empty; row 8 is 8000 times 'i'. A text written at a
        // wrong place thus shows up as a wrong letter or length.
        texts.push_back(
            std::string(static_cast<std::size_t>(i % 7 == 0 ? 0 : 1000 * i), static_cast<char>('a' + i % 26)));
        text = texts.back();
        offsets.push_back(spool.Put(text));
        EXPECT_TRUE(text.empty()) << "the text is taken, row " << i;
    }
    spool.Flush();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(Read_At(spool.Fd(), offsets[i], texts[i].size()), texts[i]) << "text " << i;
    }
}

// A write that fails on the spool's thread is an error for whoever puts or
// flushes next, never lost.
TEST(SpoolWriter, AFailedWriteIsAnError) {
    // Stays like this when nothing is thrown, which makes both checks below fail.
    std::string message = "no error";
    {
        FileSizeLimit limit(100000);
        SpoolWriter spool("");
        try {
            // Puts 1000000 bytes in all, ten times the limit's number. The error may come from a
            // later Put or only from Flush, depending on how far the thread has got.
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
