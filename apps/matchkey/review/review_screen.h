// The screen of a review, drawn with the toolkit into its 80x25 text screen:
//
//   row 1        the file, the group's number and place
//   row 2        how the group stands: the record chosen, those taken out
//   row 3        how many groups have been looked at
//   row 4        the columns' names
//   rows 5-16    the group's records, one a row, in aligned columns: the
//                member's number, what the match compared, the input fields
//   rows 18-22   the record under the bar: every field, and the address as
//                the match read it
//   row 23       a message
//   rows 24-25   the keys
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "apps/matchkey/review/review_list.h"
#include "apps/matchkey/review/review_session.h"
#include "keying/match_values.h"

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
    ReviewScreen(const ReviewList& list, matchkey::MatchRule rule, std::string file_name);

    // Draws everything; moves view.Top so that the selected record shows.
    void Draw(const ReviewSession& session, ReviewView& view) const;
    // The member shown on a screen row (from 1); 0 for none.
    std::size_t Member_At(int row, const ReviewSession& session, const ReviewView& view) const;

    // What the match compared for a record, as the keying layer tells it,
    // and the address as it read it (code page 437).
    std::string Matched_On(const std::vector<std::string_view>& fields) const;
    std::string Standardized(const std::vector<std::string_view>& fields) const;

  private:
    // What the table shows of a group: each member's cells and match text,
    // and the columns' widths.
    struct GroupTable {
        bool Made = false;
        std::size_t First = 0;  // the group's first record in the list
        std::vector<std::string> Names;
        std::vector<std::vector<std::string>> Cells;
        std::vector<std::string> Matched;
        std::vector<int> Widths;
        int MatchedWidth = 10;
    };
    const GroupTable& Table_Of(const ReviewList::Group& group) const;

    const ReviewList& list_;
    matchkey::MatchRule rule_;
    std::string file_name_;
    mutable GroupTable table_;  // the last group drawn's
};
