/*
 * Keeps the place and the decisions of a review in step with the decisions file: each decision
 * writes its line through the writer and then changes decisions_, and each move to another group
 * goes through Go_To, which records the place. Positions index order_, whose entries index the
 * list's groups, while members count from 1 within a group. The constructor checks earlier
 * decisions against the list by the prints of their records before anything is written.
 */
#include "apps/matchkey/review/review_session.h"

#include <algorithm>
#include <numeric>

#include "apps/matchkey/chunk_reader.h"
#include "common/cp437.h"
#include "common/latin_folding.h"
#include "keying/column_names.h"
#include "keying/record_keys.h"

using namespace matchkey;

namespace {

// Code page 437 text as UTF-8.
std::string Utf8_Of(std::string_view cp437) {
    std::string utf8;
    // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
    // index.
    for (char c : cp437) Append_Utf8(utf8, Cp437ToUnicode[static_cast<unsigned char>(c)]);
    return utf8;
}

}  // namespace

ReviewSession::ReviewSession(const ReviewList& list, ReviewDecisions earlier, DecisionsWriter& writer,
                             bool biggest_first)
    : list_(list), writer_(writer), order_(list.Groups().size()), decisions_(std::move(earlier)) {
    std::iota(order_.begin(), order_.end(), 0);
    if (biggest_first) {
        // A stable sort leaves groups of equal size in the list's order, so the same list gives
        // the same order each time.
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t x, std::size_t y) { return list.Groups()[x].Size > list.Groups()[y].Size; });
    }
    // Where the earlier review stopped; and its decisions were about these records.
    for (std::size_t p = 0; p < order_.size(); ++p) {
        const ReviewList::Group& g = list.Groups()[order_[p]];
        if (g.Number == decisions_.At) at_ = p;
        const auto d = decisions_.Groups.find(g.Number);
        if (d == decisions_.Groups.end()) continue;
        // Works on a copy of the records taken out, with the kept one added, so that one loop
        // checks both kinds and the decisions stay as they were read.
        std::map<std::uint64_t, std::uint64_t> prints = d->second.Out;
        if (d->second.Keep != 0) prints[d->second.Keep] = d->second.KeepPrint;
        for (const auto& [member, print] : prints) {
            // The size is compared first, so that no record beyond the group is read.
            if (member > g.Size || Fields_Print(list.Fields(g.First + member - 1)) != print) {
                throw InputError("the decisions are about other records than those of this file: in group " +
                                 std::to_string(g.Number) + " record " + std::to_string(member) +
                                 " is not the one reviewed (give the review of another file other --decisions)");
            }
        }
    }
    // A new review records its first group at once; a resumed one that is back at its recorded
    // place writes nothing.
    if (!order_.empty()) Show_Position();
}

const GroupDecision& ReviewSession::Decision() const {
    // Shared by all groups without a decision, so that looking at a group adds no entry for it.
    static const GroupDecision none;
    const auto d = decisions_.Groups.find(Current().Number);
    return d == decisions_.Groups.end() ? none : d->second;
}

// Makes an empty decision when the group has none yet, so this is for changes only; Decision is
// the one for reading.
GroupDecision& ReviewSession::Current_Decision() { return decisions_.Groups[Current().Number]; }

std::size_t ReviewSession::Count(GroupDecision::Look status) const {
    std::size_t n = 0;
    for (const ReviewList::Group& g : list_.Groups()) {
        const auto d = decisions_.Groups.find(g.Number);
        n += d != decisions_.Groups.end() && d->second.Status == status ? 1 : 0;
    }
    return n;
}

std::size_t ReviewSession::Looked_At() const { return Count(GroupDecision::Look::Done); }

std::size_t ReviewSession::Skipped() const { return Count(GroupDecision::Look::Skipped); }

std::uint64_t ReviewSession::Print(std::size_t member) const {
    return Fields_Print(list_.Fields(Current().First + member - 1));
}

void ReviewSession::Show_Position() {
    if (decisions_.At == Current().Number) return;
    writer_.Write(Decision_Line("at", Current().Number));
    decisions_.At = Current().Number;
}

// Choosing the kept member again goes back to the rule, with a "rule" line and Keep at 0. Member
// must be from 1 to the group's size, since 0 stands for no choice.
void ReviewSession::Choose(std::size_t member) {
    GroupDecision& d = Current_Decision();
    if (d.Keep == member) {
        writer_.Write(Decision_Line("rule", Current().Number));
        d.Keep = 0;
        return;
    }
    const std::uint64_t print = Print(member);
    writer_.Write(Decision_Line("keep", Current().Number, member, print));
    d.Keep = member;
    d.KeepPrint = print;
    // A record cannot be both the chosen one and taken out; Take_Out clears Keep for the same
    // reason.
    d.Out.erase(member);
}

void ReviewSession::Take_Out(std::size_t member) {
    GroupDecision& d = Current_Decision();
    const std::uint64_t print = Print(member);
    if (d.Out.count(member) != 0) {
        writer_.Write(Decision_Line("in", Current().Number, member, print));
        d.Out.erase(member);
        return;
    }
    writer_.Write(Decision_Line("out", Current().Number, member, print));
    // The print is stored with the member so that a later session can tell whether it is still the
    // same record.
    d.Out[member] = print;
    // Putting the record back later does not make it the chosen one again.
    if (d.Keep == member) d.Keep = 0;
}

void ReviewSession::Done() {
    writer_.Write(Decision_Line("done", Current().Number));
    Current_Decision().Status = GroupDecision::Look::Done;
    // On the last group this does nothing, and the group just marked stays on the screen.
    Next();
}

void ReviewSession::Skip() {
    writer_.Write(Decision_Line("skip", Current().Number));
    Current_Decision().Status = GroupDecision::Look::Skipped;
    Next();
}

bool ReviewSession::Next() {
    // Adding to at_ rather than subtracting from size() also holds for an empty order.
    if (at_ + 1 >= order_.size()) return false;
    Go_To(at_ + 1);
    return true;
}

bool ReviewSession::Back() {
    if (at_ == 0) return false;
    Go_To(at_ - 1);
    return true;
}

void ReviewSession::Go_To(std::size_t position) {
    if (position >= order_.size()) return;
    at_ = position;
    Show_Position();
}

// The typed text becomes UTF-8 and is folded like the fields, and must lie within a single field.
std::size_t ReviewSession::Search(std::string_view text) {
    const std::string wanted = Search_Folded(Utf8_Of(text));
    // An empty text would be found in every field, and an empty order would make the remainder
    // below divide by zero.
    if (wanted.empty() || order_.empty()) return 0;
    // Steps run from 1 to the number of groups, so the current group comes last: at position 1 of
    // 2 the search looks at 0, then 1.
    for (std::size_t step = 1; step <= order_.size(); ++step) {
        const std::size_t p = (at_ + step) % order_.size();
        const ReviewList::Group& g = list_.Groups()[order_[p]];
        for (std::size_t i = g.First; i < g.First + g.Size; ++i) {
            for (std::string_view field : list_.Fields(i)) {
                if (Search_Folded(field).find(wanted) != std::string::npos) {
                    Go_To(p);
                    return i - g.First + 1;
                }
            }
        }
    }
    return 0;
}
