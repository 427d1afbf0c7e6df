/*
 * Turns the text of review decisions into one state per group and applies it while records stream
 * past. Parse_Decisions folds the lines in order, and the DecidedGroups constructor holds on to
 * just the groups where a record is chosen or taken out. Take must then be called once for each
 * record of a group, in the list's order, because it numbers the members by counting its own
 * calls. Finish comes after the last record, to catch decisions whose member never came.
 * Fields_Print links the two halves: Take recomputes it and compares it with the print read from
 * the file.
 */
#include "keying/review_decisions.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace matchkey {

namespace {

constexpr std::string_view Heading = "matchkey review decisions 1 ";

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
        // A run of blanks gives no empty words, and min turns the npos after the last word into
        // the line's end.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

bool Number_Of(std::string_view word, std::uint64_t& n, int base = 10) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n, base);
    // The whole word must be used up: "12x" fails, and so do a leading sign and a value past 64
    // bits.
    return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

}  // namespace

std::string Decisions_Heading(MatchRule rule) { return std::string(Heading) + std::string(Match_Rule_Name(rule)); }

std::string_view Whole_Lines(std::string_view text) {
    const std::size_t end = text.rfind('\n');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

ReviewDecisions Parse_Decisions(std::string_view text, const std::string& path) {
    ReviewDecisions decisions;
    text = Whole_Lines(text);
    std::size_t line_number = 0;
    for (std::size_t at = 0; at < text.size();) {
        // Whole_Lines left a line end at the close of the text, so this find cannot give npos.
        const std::size_t end = text.find('\n', at);
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        const auto bad = [&](const std::string& why) {
            return DecisionsError("the decisions " + path + ", line " + std::to_string(line_number) + ": " + why);
        };
        if (line_number == 1) {
            const auto rule =
                line.rfind(Heading, 0) == 0 ? Match_Rule_Named(line.substr(Heading.size())) : std::nullopt;
            if (!rule) throw bad("not the first line of the decisions of matchkey review");
            decisions.Rule = *rule;
            continue;
        }
        const std::vector<std::string_view> words = Words(line);
        std::uint64_t group = 0, member = 0, print = 0;
        const bool with_member = words.size() == 4 && Number_Of(words[2], member) && member > 0 &&
                                 words[3].size() == 16 && Number_Of(words[3], print, 16);
        // A line has two words, or four with a readable member and print. Group and member 0 are
        // refused because 0 stands for none in At and Keep.
        if (words.size() < 2 || !Number_Of(words[1], group) || group == 0 || (words.size() != 2 && !with_member)) {
            throw bad("cannot read \"" + std::string(line.substr(0, 60)) + "\"");
        }
        const std::string_view what = words[0];
        if (what == "at" && words.size() == 2) {
            decisions.At = group;
            continue;
        }
        // This makes an entry even for a group that was merely done or skipped; the DecidedGroups
        // constructor passes over those.
        GroupDecision& d = decisions.Groups[group];
        if (what == "keep" && with_member) {
            d.Keep = member;
            d.KeepPrint = print;
            // A member is never both kept and out: "keep" and "out" each cancel the other for the
            // same member, so Take has one print to compare.
            d.Out.erase(member);
        } else if (what == "rule" && words.size() == 2) {
            d.Keep = 0;
        } else if (what == "out" && with_member) {
            d.Out[member] = print;
            if (d.Keep == member) d.Keep = 0;
        } else if (what == "in" && with_member) {
            d.Out.erase(member);
        } else if ((what == "done" || what == "skip") && words.size() == 2) {
            d.Status = what == "done" ? GroupDecision::Look::Done : GroupDecision::Look::Skipped;
        } else {
            throw bad("cannot read \"" + std::string(line.substr(0, 60)) + "\"");
        }
    }
    if (line_number == 0) throw DecisionsError("the decisions " + path + " are empty");
    return decisions;
}

std::string Decision_Line(std::string_view what, std::uint64_t group) {
    return std::string(what) + " " + std::to_string(group);
}

std::string Decision_Line(std::string_view what, std::uint64_t group, std::uint64_t member, std::uint64_t print) {
    char hex[17];
    // Zeros pad the print to 16 digits, as Parse_Decisions refuses any other length; the 17th byte
    // holds the terminator.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(print));
    return Decision_Line(what, group) + " " + std::to_string(member) + " " + hex;
}

// This is 64-bit FNV-1a. The prints are stored in decision files, so changing the hash would make
// Take refuse decisions already written.
std::uint64_t Fields_Print(const std::vector<std::string_view>& fields) {
    std::uint64_t h = 14695981039346656037u;
    const auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211u; };
    for (std::string_view field : fields) {
        // Each field's length goes in before its bytes, so that "ab", "c" and "a", "bc" do not
        // feed the same bytes.
        for (int b = 0; b < 4; ++b) mix(static_cast<unsigned char>(field.size() >> (8 * b)));
        for (char c : field) mix(static_cast<unsigned char>(c));
    }
    return h;
}

DecidedGroups::DecidedGroups(ReviewDecisions decisions, std::string path, MatchRule rule) : path_(std::move(path)) {
    if (decisions.Rule != rule) {
        throw DecisionsError("the decisions " + path_ + " are of a review of the rule " +
                             std::string(Match_Rule_Name(decisions.Rule)) + ", not " +
                             std::string(Match_Rule_Name(rule)));
    }
    for (auto& [group, d] : decisions.Groups) {
        if (d.Keep != 0 || !d.Out.empty()) groups_[group] = {std::move(d), 0, 0, 0};
    }
}

DecidedGroups::Verdict DecidedGroups::Take(std::uint64_t group, std::uint64_t row,
                                           const std::function<std::vector<std::string_view>()>& fields) {
    const auto at = groups_.find(group);
    if (at == groups_.end()) return Verdict::Ranked;
    Group& g = at->second;
    // Counted before any decision is looked up, so undecided records also take a number and later
    // members keep their places.
    const std::uint64_t member = ++g.seen;
    if (member == 1) g.first_row = row;
    const auto out = g.decision.Out.find(member);
    const bool chosen = g.decision.Keep == member;
    if (out == g.decision.Out.end() && !chosen) {
        ++g.left;
        return Verdict::Ranked;
    }
    const std::uint64_t print = chosen ? g.decision.KeepPrint : out->second;
    if (Fields_Print(fields()) != print) Refuse(group, "record " + std::to_string(member) + " is not the one reviewed");
    ++applied_;
    if (chosen) {
        ++g.left;
        return Verdict::Chosen;
    }
    return Verdict::TakenOut;
}

void DecidedGroups::Finish(const std::function<void(std::uint64_t first_row)>& emptied) const {
    for (const auto& [group, g] : groups_) {
        if (g.seen == 0) Refuse(group, "it is no group of two or more");
        // The map is ordered, so rbegin is the highest member taken out. With Keep 2, member 5 out
        // and 3 records seen, last is 5 and the group is refused.
        const std::uint64_t last =
            std::max(g.decision.Keep, g.decision.Out.empty() ? 0 : g.decision.Out.rbegin()->first);
        if (last > g.seen) Refuse(group, "it has " + std::to_string(g.seen) + " records, not " + std::to_string(last));
        if (g.left == 0) emptied(g.first_row);
    }
}

void DecidedGroups::Refuse(std::uint64_t group, const std::string& why) const {
    throw DecisionsError("the decisions " + path_ + " do not fit this list: in group " + std::to_string(group) + " " +
                         why + " (review the output of matchkey dupes of this list, with the same rule and options)");
}

}  // namespace matchkey
