#include "apps/matchkey/review/review.h"

#include <cstdio>
#include <exception>

#include "apps/matchkey/review/review_list.h"
#include "apps/matchkey/review/review_screen.h"
#include "apps/matchkey/review/review_session.h"
#include "apps/matchkey/review_decisions.h"
#include "common/latin_folding.h"
#include "keying/column_names.h"
#include "keying/record_keys.h"
#include "textui/input/key_reading.h"
#include "textui/input/line_editor.h"
#include "textui/screen/console.h"
#include "textui/screen/screen_writing.h"
#include "textui/terminal/terminal.h"
#include "textui/toolkit_start.h"

using namespace matchkey;
using namespace textui;

namespace {

// The code lies in the range of typed characters too, so it means F3 only while Last_Key_Typed is
// false.
constexpr KeyCode F3 = 189;

// Takes either case: for 'q' the second test is 'q' - 'a' + 'A', which is 'Q'. Last_Key_Typed
// keeps out a function key whose code happens to equal the letter's.
bool Is(KeyCode key, char letter) { return Last_Key_Typed && (key == letter || key == letter - 'a' + 'A'); }

// Asks for the text to search for on the message row, any character of the
// screen's (a paste too); false on Esc.
bool Ask_Search(Text& text) {
    constexpr EditKind AnyCharacter = 12;
    Write_At(1, ReviewMessageRow, 14, 0, Text(" Search for: "));
    Edit_Line(14, ReviewMessageRow, 50, 0, 7, AnyCharacter, text);
    return Edit_Last_Key != keys::Esc;
}

std::string Groups_Text(std::size_t n) { return std::to_string(n) + (n == 1 ? " group" : " groups"); }

// Purge's rule for the record it keeps, as the options give it: the review
// shows which record that is. Throws InputError for a --prefer column the
// file lacks, as purge does.
KeepOrder Keep_Order_Of(const Options& o, const ReviewList& list) {
    KeepOrder order;
    order.Keep = o.Keep;
    order.Descending = o.Descending;
    if (o.Prefer.empty()) return order;
    const std::vector<std::string>& columns = list.Columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (Lower_Ascii(columns[c]) == Lower_Ascii(o.Prefer)) {
            order.PreferColumn = static_cast<int>(c);
            return order;
        }
    }
    throw InputError(o.File + " has no column '" + o.Prefer + "' for --prefer");
}

// One key of the review: false when it ends the review.
bool Handle_Key(KeyCode key, ReviewSession& session, const ReviewScreen& screen, ReviewView& view, Text& search) {
    const std::size_t group_before = session.Position();
    const std::size_t size = session.Current().Size;
    const bool typed = Last_Key_Typed;
    std::size_t found = 0;
    if (key == keys::F10 || key == keys::Esc || Is(key, 'q')) return false;
    if (!typed && (key == keys::Up || key == keys::MouseUp)) {
        if (view.Selected > 1) --view.Selected;
    } else if (!typed && (key == keys::Down || key == keys::MouseDown)) {
        if (view.Selected < size) ++view.Selected;
    } else if (!typed && key == keys::Home) {
        view.Selected = 1;
    } else if (!typed && key == keys::End) {
        view.Selected = size;
    } else if (!typed && key == keys::Left) {
        if (view.Column > 0) --view.Column;
    } else if (!typed && key == keys::Right) {
        // No upper limit here: Draw cuts Column back to the last one.
        ++view.Column;
    } else if (!typed && key == keys::MouseLeftButton) {
        // Member_At gives 0 for a click outside the records, and the bar then stays.
        if (const std::size_t member = screen.Member_At(Last_Click.Row, session, view)) view.Selected = member;
    } else if (Is(key, 'k')) {
        session.Choose(view.Selected);
    } else if (Is(key, 'o') || (!typed && key == keys::Del)) {
        session.Take_Out(view.Selected);
    } else if (key == keys::Enter) {
        session.Done();
        // Done moves on by itself; the place is unchanged only when there was no next group.
        if (session.Position() == group_before) view.Message = "That was the last group: F10 ends, PgUp goes back.";
    } else if (Is(key, 's')) {
        session.Skip();
        if (session.Position() == group_before) view.Message = "That was the last group: F10 ends, PgUp goes back.";
    } else if (!typed && key == keys::PgDn) {
        if (!session.Next()) view.Message = "This is the last group.";
    } else if (!typed && key == keys::PgUp) {
        if (!session.Back()) view.Message = "This is the first group.";
    } else if (key == '/' || (!typed && key == F3) || Is(key, 'n')) {
        // N repeats the last text without asking, but asks as / does while there is none yet.
        const bool again = Is(key, 'n') && search.Length > 0;
        if ((again || Ask_Search(search)) && search.Length > 0) {
            found = session.Search(search.View());
            if (found == 0) view.Message = "No other group holds \"" + std::string(search.View()) + "\".";
        }
    } else {
        view.Message = "That key does nothing here: the keys are below.";
    }
    // Selected and Top belong to the group left behind, so a move to another one starts them
    // afresh.
    if (session.Position() != group_before) {
        view.Selected = found != 0 ? found : 1;  // a search's record under the bar
        view.Top = 1;
    }
    return true;
}

}  // namespace

int Run_Review(const Options& o) {
    // Everything that can fail on the input fails before the terminal is taken.
    const ReviewList list(o);
    const KeepOrder keep = Keep_Order_Of(o, list);
    if (list.Groups().empty()) {
        std::fprintf(stderr, "matchkey: %s has no group of two or more records: there is nothing to review\n",
                     o.File.c_str());
        return 0;
    }
    // Before the decisions are opened: a review that cannot run writes nothing,
    // and fails with the batch tool's status for what it cannot do.
    Check_Terminal("matchkey review", FailureStatus);
    DecisionsWriter writer(o.Decisions, o.Rule);
    ReviewSession session(list, Read_Decisions(o.Decisions), writer, o.BiggestFirst);
    const ReviewScreen screen(list, o.Rule, keep, o.File);
    ReviewView view;
    if (session.Looked_At() + session.Skipped() > 0) {
        view.Message = "Going on where the review stopped: " + Groups_Text(session.Looked_At()) + " looked at";
        view.Message += session.Skipped() > 0 ? ", " + std::to_string(session.Skipped()) + " skipped." : ".";
    }

    Start_Toolkit("matchkey review");
    Text search;
    for (;;) {
        screen.Draw(session, view);
        const KeyCode key = Get_Key();
        view.Message.clear();
        try {
            if (!Handle_Key(key, session, screen, view, search)) break;
        } catch (const std::exception& e) {
            // The decision was not made: what the screen shows is still what the file holds.
            view.Message = Cp437_Nearest(e.what());
        }
    }
    Clear_Screen();
    Restore_Terminal();
    const std::string skipped = session.Skipped() > 0 ? ", " + std::to_string(session.Skipped()) + " skipped" : "";
    std::fprintf(stderr, "matchkey: %zu of %s looked at%s; the decisions are in %s\n", session.Looked_At(),
                 Groups_Text(session.Groups()).c_str(), skipped.c_str(), o.Decisions.c_str());
    return 0;
}
