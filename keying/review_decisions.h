// The decisions of a review (matchkey review) and how a purge honours them.
// They are kept in a text file, one line a decision; read back, later lines
// overrule earlier ones:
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
//
// A purge keeps the record a review chose before any its rule would, and
// keeps a record taken out of its group as a group of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "keying/match_values.h"

namespace matchkey {

// Decisions that cannot be read, or do not fit the list they are applied to.
struct DecisionsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GroupDecision {
    std::uint64_t Keep = 0;  // the member to keep; 0: as purge's rule says
    std::uint64_t KeepPrint = 0;
    std::map<std::uint64_t, std::uint64_t> Out;  // members taken out, with their prints
    enum class Look : std::uint8_t { Open, Done, Skipped } Status = Look::Open;
};

struct ReviewDecisions {
    MatchRule Rule = MatchRule::Address;
    std::map<std::uint64_t, GroupDecision> Groups;
    std::uint64_t At = 0;  // the group last shown; 0: none
};

// The decisions in a file's text (path names it in messages); throws
// DecisionsError naming the line of anything it cannot read. A last line cut
// short (the review ended while writing it) does not count.
ReviewDecisions Parse_Decisions(std::string_view text, const std::string& path);

// The first line of a rule's decisions.
std::string Decisions_Heading(MatchRule rule);
// The text up to its last line end: what a review finished writing.
std::string_view Whole_Lines(std::string_view text);

// The lines for a decision.
std::string Decision_Line(std::string_view what, std::uint64_t group);
std::string Decision_Line(std::string_view what, std::uint64_t group, std::uint64_t member, std::uint64_t print);

// A record's fingerprint, from its input fields.
std::uint64_t Fields_Print(const std::vector<std::string_view>& fields);

// A review's decisions as a purge meets the records of groups of two or
// more, each group's members counted as they come in the list's order.
class DecidedGroups {
  public:
    // Throws DecisionsError when the decisions are of another rule than rule.
    DecidedGroups(ReviewDecisions decisions, std::string path, MatchRule rule);
    bool Any() const { return !groups_.empty(); }

    enum class Verdict : std::uint8_t { Ranked, Chosen, TakenOut };
    // The next record of group, of row row, and its fields (asked for only
    // where a decision names the record): ranked by the rule, chosen to be
    // kept, or taken out. Throws DecisionsError when the record is not the
    // one reviewed.
    Verdict Take(std::uint64_t group, std::uint64_t row, const std::function<std::vector<std::string_view>()>& fields);

    // After the last record: throws DecisionsError where a decision met no
    // record; calls emptied(first row) for each group whose records were all
    // taken out, which writes none in its place.
    void Finish(const std::function<void(std::uint64_t first_row)>& emptied) const;
    std::uint64_t Applied() const { return applied_; }

  private:
    [[noreturn]] void Refuse(std::uint64_t group, const std::string& why) const;
    struct Group {
        GroupDecision decision;
        std::uint64_t seen, left, first_row;  // members met, and of them kept in the group
    };
    std::string path_;
    std::map<std::uint64_t, Group> groups_;
    std::uint64_t applied_ = 0;
};

}  // namespace matchkey
