// The screen of a review, drawn with the toolkit into its 80x25 text screen:
//
//   row 1        the rule, the file, the group's number and place
//   row 2        how the group stands: the record purge will keep (chosen,
//                or the one its rule ranks first), those taken out
//   row 3        how many groups have been looked at, and skipped
//   row 4        the columns' names
//   rows 5-16    the group's records, one a row, in aligned columns: the
//                member's number, what the match compared, the input fields
//   rows 18-20   the record under the bar, a field at a time from the first
//                column the table shows (Left and Right move it)
//   rows 21-22   the address as the match read it, and what it compared
//   row 23       a message
//   rows 24-25   the keys
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "apps/matchkey/review/match_parts.h"
#include "apps/matchkey/review/review_list.h"
#include "apps/matchkey/review/review_session.h"
#include "keying/match_values.h"
#include "keying/record_keeping.h"

// Rows of records on the screen.
inline constexpr std::size_t ReviewRows = 12;
inline constexpr int ReviewFirstRow = 5;
inline constexpr int ReviewMessageRow = 23;

struct ReviewView {
    std::size_t Selected = 1;  // the member under the bar, from 1
    std::size_t Top = 1;       // the member on the first record row
    std::size_t Column = 0;    // the first input column shown
    std::string Message;       // code page 437
};

class ReviewScreen {
  public:
    // keep: purge's rule for the record it keeps, its PreferColumn among
    // the list's columns.
    ReviewScreen(const ReviewList& list, matchkey::MatchRule rule, matchkey::KeepOrder keep, std::string file_name);

    // Draws everything; moves view.Top so that the selected record shows.
    void Draw(const ReviewSession& session, ReviewView& view) const;
    // The member shown on a screen row (from 1); 0 for none.
    std::size_t Member_At(int row, const ReviewSession& session, const ReviewView& view) const;

    // What the match compared for a record, as the keying layer tells it,
    // and the address as it read it (code page 437).
    std::vector<LabelledPart> Matched_On(const std::vector<std::string_view>& fields) const;
    std::string Standardized(const std::vector<std::string_view>& fields) const;
    // The member purge keeps by its rule, without a review's choice.
    std::size_t Rule_Keeps(const ReviewList::Group& group) const;
    // What purge's rule is, in words ("--keep first").
    std::string Keep_Rule_Text() const;

  private:
    // What the table shows of a group: each member's cells and match text,
    // and the columns' widths.
    struct GroupTable {
        bool Made = false;
        std::size_t First = 0;  // the group's first record in the list
        std::vector<std::string> Names;
        std::vector<std::vector<std::string>> Cells;
        std::vector<std::string> Matched;       // cut to the column
        std::vector<std::string> MatchedWhole;  // for the record under the bar
        std::vector<int> Widths;
        int MatchedWidth = 10;
        std::size_t RuleKeeps = 1;
    };
    const GroupTable& Table_Of(const ReviewList::Group& group) const;

    const ReviewList& list_;
    matchkey::MatchRule rule_;
    matchkey::KeepOrder keep_;
    std::string file_name_;
    mutable GroupTable table_;  // the last group drawn's
};
