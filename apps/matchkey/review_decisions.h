// A review's decisions (keying/review_decisions.h) in their file: read, and
// written as they are made, each line handed to the disk before the next, so
// that a review stopped at any moment loses nothing.
#pragma once

#include <string>

#include "keying/review_decisions.h"

// The decisions in a file; throws InputError naming the file and line of
// anything it cannot read. A last line cut short (the review ended while
// writing it) does not count.
matchkey::ReviewDecisions Read_Decisions(const std::string& path);
// Appends decisions to a file, each on the disk before Write returns; a new
// file (or an empty one, or one holding only the start of that line) starts
// with the line of the rule, and a last line cut short after whole lines of
// decisions is cut off first. Throws InputError, changing nothing, when the
// file cannot be made or written, holds anything but decisions, or those of
// another rule, or when another writer (another review) holds it: the file
// is locked for as long as the writer lives.
class DecisionsWriter {
  public:
    DecisionsWriter(const std::string& path, matchkey::MatchRule rule);
    ~DecisionsWriter();
    DecisionsWriter(const DecisionsWriter&) = delete;
    DecisionsWriter& operator=(const DecisionsWriter&) = delete;

    // A line without its line end.
    void Write(const std::string& line);

  private:
    std::string path_;
    int fd_ = -1;
};
