// The decisions of a review (matchkey review), which purge honours. They are
// kept in a text file, one line a decision, each appended and handed to the
// disk as it is made, so that a review stopped at any moment loses nothing;
// read back, later lines overrule earlier ones:
//
//   matchkey review decisions 1 RULE   the first line: the rule of the groups
//   at GROUP                           the group last shown
//   keep GROUP MEMBER PRINT            the group's record to keep
//   rule GROUP                         no record chosen: purge's rule keeps one
//   out GROUP MEMBER PRINT             the record is not the same as the
//                                      others: a group of its own
//   in GROUP MEMBER PRINT              put back into the group
//   done GROUP, skip GROUP             looked at; passed over
//
// GROUP is the group's number as dupes gives it, MEMBER a record's place in
// its group (from 1, in the list's order), PRINT 16 hexadecimal digits that
// fingerprint the record's input fields, so that decisions are never applied
// to the records of another list.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "keying/match_values.h"

struct GroupDecision {
    std::uint64_t Keep = 0;  // the member to keep; 0: as purge's rule says
    std::uint64_t KeepPrint = 0;
    std::map<std::uint64_t, std::uint64_t> Out;  // members taken out, with their prints
    enum class Look : std::uint8_t { Open, Done, Skipped } Status = Look::Open;
};

struct ReviewDecisions {
    matchkey::MatchRule Rule = matchkey::MatchRule::Address;
    std::map<std::uint64_t, GroupDecision> Groups;
    std::uint64_t At = 0;  // the group last shown; 0: none
};

// The decisions in a file; throws InputError naming the file and line of
// anything it cannot read. A last line cut short (the review ended while
// writing it) does not count.
ReviewDecisions Read_Decisions(const std::string& path);
// The same from the file's text.
ReviewDecisions Parse_Decisions(std::string_view text, const std::string& path);

// Appends decisions to a file, each on the disk before Write returns; a new
// file (or an empty one) starts with the line of the rule, and a last line
// cut short is cut off first. Throws InputError when the file cannot be
// made or written, or holds the decisions of another rule.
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

// The lines for a decision.
std::string Decision_Line(std::string_view what, std::uint64_t group);
std::string Decision_Line(std::string_view what, std::uint64_t group, std::uint64_t member, std::uint64_t print);

// A record's fingerprint, from its input fields.
std::uint64_t Fields_Print(const std::vector<std::string_view>& fields);
