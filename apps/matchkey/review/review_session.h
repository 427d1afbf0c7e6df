// Where a review stands and what it has decided: the groups in the order
// they are shown, the one on the screen, and each group's decisions. Every
// change is written to the decisions file before it takes effect, so that
// what the screen shows is always on the disk; a session made from the
// decisions of an earlier one goes on where that one stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/matchkey/review/review_list.h"
#include "apps/matchkey/review_decisions.h"

class ReviewSession {
  public:
    // earlier: the decisions read back (none for a new review).
    ReviewSession(const ReviewList& list, matchkey::ReviewDecisions earlier, DecisionsWriter& writer,
                  bool biggest_first);

    std::size_t Groups() const { return order_.size(); }
    std::size_t Position() const { return at_; }  // in the order shown
    const ReviewList::Group& Current() const { return list_.Groups()[order_[at_]]; }
    // The current group's decisions (members from 1).
    const matchkey::GroupDecision& Decision() const;
    std::size_t Looked_At() const;  // groups marked looked at (done)
    std::size_t Skipped() const;    // groups passed over with skip

    // The record to keep, or back to the rule when it is the one chosen.
    void Choose(std::size_t member);
    // The record is not the same as the others, or back into the group.
    void Take_Out(std::size_t member);
    // The group looked at (done) or passed over (skip), then the next.
    void Done();
    void Skip();
    // Another group; false when there is none that way.
    bool Next();
    bool Back();
    void Go_To(std::size_t position);
    // Goes to the next group after the current one (round to the first)
    // with a record whose fields hold text (code page 437, as typed), case
    // and accents aside (Muller finds Müller); returns that record's member,
    // 0 when there is none.
    std::size_t Search(std::string_view text);

  private:
    std::uint64_t Print(std::size_t member) const;
    std::size_t Count(matchkey::GroupDecision::Look status) const;
    matchkey::GroupDecision& Current_Decision();
    void Show_Position();

    const ReviewList& list_;
    DecisionsWriter& writer_;
    std::vector<std::size_t> order_;  // group indexes in the order shown
    std::size_t at_ = 0;
    matchkey::ReviewDecisions decisions_;
};
