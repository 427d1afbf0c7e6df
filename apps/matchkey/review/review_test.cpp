/*
 * Tests the list, the session and the screen's answers on real files: each test writes a small
 * dupes output to a temporary file, reads it with ReviewList and works on from there. The session
 * tests add a second file for the decisions, which passes through DecisionsWriter and
 * Read_Decisions as in a real review. The screen is asked only for what it computes, such as the
 * record kept and the parts matched on; nothing is drawn.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/matchkey/chunk_reader.h"
#include "apps/matchkey/header.h"
#include "apps/matchkey/review/review_list.h"
#include "apps/matchkey/review/review_screen.h"
#include "apps/matchkey/review/review_session.h"

using namespace matchkey;

namespace {

// A file of its own for one test, removed when the object goes. Objects made from its path should
// be declared after it, so that they are gone before the file is.
struct TempPath {
    std::string path;
    TempPath() {
        char name[] = "/tmp/review-test-XXXXXX";
        // mkstemp writes the name it made into the array, which is why this is no constant, and
        // creates the file; only the name is needed afterwards, so the descriptor is closed.
        const int fd = ::mkstemp(name);
        if (fd >= 0) ::close(fd);
        path = name;
    }
    ~TempPath() { std::remove(path.c_str()); }
    // The stream lives for this statement only, so the text is written out and the file closed
    // before the next line reads it.
    void Write(const std::string& text) const { std::ofstream(path) << text; }
    std::string Read() const {
        std::stringstream s;
        s << std::ifstream(path).rdbuf();
        return s.str();
    }
};

// A dupes output as dupes street writes it (key columns, group and its
// size), groups interleaved, a record with quotes, and a single.
const std::string Grouped =
    "\xEF\xBB\xBFname,line1,zip,key,zip_part,street_part,house_number,apt_sum,group,group_size\n"
    "Ann,1 Elm St,11111,k,11111,E,1,0,1,2\n"
    "Bob,9 Oak St,22222,k,22222,O,9,0,2,3\n"
    "\"Cy \"\"C\"\", Jr\",9 Oak St,22222,k,22222,O,9,0,2,3\n"
    "Dee,5 Fir St,33333,k,33333,F,5,0,3,1\n"
    "Ann,1 Elm St,11111,k,11111,E,1,0,1,2\n"
    "Bo,9 Oak St,22222,k,22222,O,9,0,2,3\n";

// Options for the street rule, which the header of Grouped fits; tests of another rule change Rule
// afterwards.
Options Review_Options(const std::string& file) {
    Options o;
    o.Merge = MergeCommand::Review;
    o.Rule = MatchRule::Street;
    o.File = file;
    return o;
}

TEST(ReviewList, GroupsOfTwoOrMoreInTheirOrder) {
    TempPath file;
    file.Write(Grouped);
    const ReviewList list(Review_Options(file.path));
    // The file begins with a UTF-8 byte order mark, which must not become part of "name", and the
    // columns from key on are not the input's.
    EXPECT_EQ(list.Columns(), (std::vector<std::string>{"name", "line1", "zip"}));
    // Group 3 has a single record, Dee, and is passed over.
    ASSERT_EQ(list.Groups().size(), 2u);
    EXPECT_EQ(list.Groups()[0].Number, 1u);
    EXPECT_EQ(list.Groups()[1].Number, 2u);
    EXPECT_EQ(list.Groups()[1].Size, 3u);
    const std::size_t first = list.Groups()[1].First;
    EXPECT_EQ(list.Fields(first)[0], "Bob");
    // The quoted field keeps its comma, and its doubled quotes are read as single ones.
    EXPECT_EQ(list.Fields(first + 1)[0], "Cy \"C\", Jr");
    // Bo stands in the file after a record of group 1, yet follows the others of group 2 in the
    // list.
    EXPECT_EQ(list.Fields(first + 2)[0], "Bo");
}

TEST(ReviewList, AScoredExplainedOutputHasItsGroupsBeforeTheScoresColumns) {
    Options dupes;
    dupes.Dupes = true;
    dupes.Rule = MatchRule::Person;
    dupes.Explain = true;
    dupes.Score.On = true;
    const std::vector<std::string> added = Added_Columns(dupes);
    // The rows below take the score's columns to be the last ones added, from match_weight on;
    // this stops the test if that no longer holds.
    ASSERT_EQ(added.back(), "match_doubtful_weight");
    std::string header = "name,line1,zip";
    for (const std::string& column : added) header += "," + column;
    // The added columns empty but for the group and its size, then the score's.
    auto row = [&](const std::string& input, const std::string& group, const std::string& score) {
        std::string text = input;
        for (const std::string& column : added) {
            if (column == "match_weight") break;
            text += "," + (column == "group"        ? group.substr(0, group.find(','))
                           : column == "group_size" ? group.substr(group.find(',') + 1)
                                                    : "");
        }
        return text + "," + score + "\n";
    };
    TempPath file;
    file.Write(header + "\n" + row("Ann,1 Elm St,11111", "1,2", ",2,14.50") + row("Bob,9 Oak St,22222", "2,1", ",,") +
               row("Anne,1 Elm St,11111", "1,2", "33.10,,"));
    // These options say nothing of --explain or the score, so the list has to recognise both from
    // the header.
    Options o = Review_Options(file.path);
    o.Rule = MatchRule::Person;
    const ReviewList list(o);
    EXPECT_EQ(list.Columns(), (std::vector<std::string>{"name", "line1", "zip"}));
    ASSERT_EQ(list.Groups().size(), 1u);
    EXPECT_EQ(list.Groups()[0].Size, 2u);
    // Bob's row stands between the two of group 1, so this also shows that the group is gathered
    // across it.
    EXPECT_EQ(list.Fields(list.Groups()[0].First + 1)[0], "Anne");
}

TEST(ReviewList, WhatIsNoDupesOutputIsRefused) {
    // Each file goes wrong in one way only, and message is the part of the error that tells which.
    // The second cuts Grouped at the last "Bo,", which "Bob," does not match, so group 2 is left
    // with two of its three records.
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"no group columns", "name,line1,zip\nAnn,1 Elm St,1\n", "is no output of matchkey dupes street"},
        {"a record of a group missing", Grouped.substr(0, Grouped.rfind("Bo,")),
         "holds 2 records of group 2, whose group_size is 3"},
        {"a group that is no number",
         "line1,zip,key,zip_part,street_part,house_number,apt_sum,group,group_size\n"
         "1 Elm,1,k,1,E,1,0,x,2\n",
         "line 2: its group and group_size are no numbers"},
        {"a row cut short", "line1,zip,key,zip_part,street_part,house_number,apt_sum,group,group_size\n1 Elm,1\n",
         "line 2: not a row of matchkey dupes (2 fields, the header has 9)"},
    };
    for (const auto& c : cases) {
        TempPath file;
        file.Write(c.text);
        try {
            const ReviewList list(Review_Options(file.path));
            // This reports the case and lets the loop go on; an exception of another type than
            // InputError would end the test as failed.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// One session decides on the group of three and moves about, then a second one starts from the
// file alone and must find the same place and decisions.
TEST(ReviewSession, DecisionsGoToTheFileAndComeBack) {
    TempPath file, decisions;
    file.Write(Grouped);
    decisions.Write("");
    const ReviewList list(Review_Options(file.path));
    {
        DecisionsWriter writer(decisions.path, MatchRule::Street);
        ReviewSession session(list, Read_Decisions(decisions.path), writer, true);
        EXPECT_EQ(session.Current().Number, 2u);  // the biggest first
        // Record 2 is chosen and taken out, which clears the choice; then record 3 is chosen. What
        // remains is Keep 3 with record 2 out, and the resumed session is held to that below.
        session.Choose(2);
        session.Take_Out(2);  // taken out: no longer the one kept
        EXPECT_EQ(session.Decision().Keep, 0u);
        session.Choose(3);
        session.Done();
        EXPECT_EQ(session.Current().Number, 1u);
        // Group 1 is the smaller of the two and so the last in this order.
        EXPECT_FALSE(session.Next());
        // From the last position the search goes round to group 2. The text has a quote in it, so
        // it matches the field as read and not as written in the file.
        EXPECT_EQ(session.Search("cy \"c"), 2u);  // round to the first, case aside: its second record
        EXPECT_EQ(session.Current().Number, 2u);
        EXPECT_EQ(session.Search("nobody"), 0u);
        // The search moved to group 2; this goes back to group 1, the place the resumed session
        // has to start from.
        session.Next();
        EXPECT_EQ(session.Looked_At(), 1u);
    }
    // The block above has ended, so the first session and its writer are gone before the file is
    // read.
    const std::string written = decisions.Read();
    EXPECT_EQ(written.substr(0, written.find('\n')), "matchkey review decisions 1 street");
    DecisionsWriter writer(decisions.path, MatchRule::Street);
    ReviewSession resumed(list, Read_Decisions(decisions.path), writer, true);
    EXPECT_EQ(resumed.Current().Number, 1u);  // where it stopped
    resumed.Back();
    EXPECT_EQ(resumed.Decision().Keep, 3u);
    // Record 2 is still out, as choosing record 3 changed nothing about it.
    EXPECT_EQ(resumed.Decision().Out.size(), 1u);
    EXPECT_EQ(resumed.Decision().Status, GroupDecision::Look::Done);

    // The same decisions for another file are refused.
    TempPath other;
    std::string changed = Grouped;
    // Only the name in record 2 of group 2 changes, the one taken out; the group numbers and sizes
    // stay the same, so the record's print alone can tell the files apart.
    changed.replace(changed.find("\"Cy"), 3, "\"Di");
    other.Write(changed);
    const ReviewList other_list(Review_Options(other.path));
    EXPECT_THROW(ReviewSession(other_list, Read_Decisions(decisions.path), writer, false), InputError);
}

// Search in the file's own text, case and accents aside, whatever the code
// page can show; skipped groups are counted apart from those looked at.
TEST(ReviewSession, SearchFoldsAccentsAndSkipsAreCountedApart) {
    TempPath file, decisions;
    // The escapes are the UTF-8 of the accented letters: the first name begins with an L with a
    // stroke, and the third ends in an e with two dots.
    file.Write(
        "name,line1,zip,key,zip_part,street_part,house_number,apt_sum,group,group_size\n"
        "\xC5\x81ukasz M\xC3\xBCller,1 Elm St,11111,k,11111,E,1,0,1,2\n"
        "Lukas,1 Elm St,11111,k,11111,E,1,0,1,2\n"
        "Zo\xC3\xAB,9 Oak St,22222,k,22222,O,9,0,2,2\n"
        "Zoe,9 Oak St,22222,k,22222,O,9,0,2,2\n");
    decisions.Write("");
    const ReviewList list(Review_Options(file.path));
    DecisionsWriter writer(decisions.path, MatchRule::Street);
    ReviewSession session(list, Read_Decisions(decisions.path), writer, false);
    // The searches run in this order in one session, each from where the last one ended. The two
    // for "Zoe" both return member 1, as the accented record comes first in its group, and
    // "nobody" leaves the session at group 2. In code page 437, 0x81 is ü and 0x89 is ë.
    const struct {
        const char* typed;  // code page 437, as the prompt holds it
        std::uint64_t group;
        std::size_t member;
    } cases[] = {
        {"MULLER", 1, 1}, {"m\x81ller", 1, 1}, {"lukasz", 1, 1}, {"ZO\x89", 2, 1}, {"zoe", 2, 1}, {"nobody", 2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session.Search(c.typed), c.member) << c.typed;
        EXPECT_EQ(session.Current().Number, c.group) << c.typed;
    }
    // The searches ended at group 2, so the session goes back to the first before skipping.
    session.Go_To(0);
    session.Skip();  // group 1, then group 2
    EXPECT_EQ(session.Looked_At(), 0u);
    EXPECT_EQ(session.Skipped(), 1u);
    // Group 2 is the last one, so it is marked and stays current; the skip of group 1 still
    // counts.
    session.Done();
    EXPECT_EQ(session.Looked_At(), 1u);
    EXPECT_EQ(session.Skipped(), 1u);
}

// The record purge keeps by its rule, as the screen says it.
TEST(ReviewScreen, TheRecordPurgesRuleKeeps) {
    TempPath file;
    // Of the four input columns Bob has three filled, Cy all four and Bo only the name, so each
    // rule has one clear answer.
    file.Write(
        "name,line1,zip,updated,key,zip_part,street_part,house_number,apt_sum,group,group_size\n"
        "Bob,9 Oak St,,2023-01-02,k,22222,O,9,0,2,3\n"
        "Cy,9 Oak St,22222,2024-03-01,k,22222,O,9,0,2,3\n"
        "Bo,,,,k,22222,O,9,0,2,3\n");
    const ReviewList list(Review_Options(file.path));
    const ReviewList::Group& group = list.Groups()[0];
    // A KeepOrder holds the keep rule, the preferred column (-1 for none, 3 for updated) and
    // whether it is descending. Cy has the later date and Bob the earlier; in ascending order Bob
    // is kept, though Bo's empty date would sort before his as plain text.
    const struct {
        KeepOrder order;
        std::size_t kept;
        const char* says;
    } cases[] = {
        {{KeepRule::First, -1, false}, 1, "--keep first"},
        {{KeepRule::Last, -1, false}, 3, "--keep last"},
        {{KeepRule::Complete, -1, false}, 2, "--keep complete"},
        {{KeepRule::First, 3, true}, 2, "--prefer updated --descending"},
        {{KeepRule::First, 3, false}, 1, "--prefer updated"},
    };
    for (const auto& c : cases) {
        const ReviewScreen screen(list, MatchRule::Street, c.order, file.path);
        EXPECT_EQ(screen.Rule_Keeps(group), c.kept) << c.says;
        EXPECT_EQ(screen.Keep_Rule_Text(), c.says);
    }
}

// A list with first and last name columns shows the name the groups were
// made of, read from its parts.
TEST(ReviewScreen, WhatWasMatchedOnReadsANamesParts) {
    TempPath file;
    Options dupes;
    dupes.Dupes = true;
    dupes.Rule = MatchRule::Person;
    std::string header = "First Name,Last Name,line1,zip";
    for (const std::string& column : Added_Columns(dupes)) header += "," + column;
    // The values for the columns dupes adds, up to the group, whose number and size follow in each
    // row. Their count must agree with Added_Columns for this rule, since a row of another length
    // than the header is refused.
    const std::string keyed = ",k,22222,O,9,0,n";
    file.Write(header + "\nRobert,Jones,9 Oak St,22222" + keyed + ",1,2\nBob,Jones,9 Oak St,22222" + keyed + ",1,2\n");
    Options o = Review_Options(file.path);
    o.Rule = MatchRule::Person;
    const ReviewList list(o);
    ASSERT_EQ(list.Groups().size(), 1u);
    // The rule is passed to the screen as well as to the list, as the screen works out the parts
    // by its own.
    const ReviewScreen screen(list, MatchRule::Person, {KeepRule::First, -1, false}, file.path);
    std::string shown;
    for (const LabelledPart& part : screen.Matched_On(list.Fields(list.Groups()[0].First))) {
        shown += part.Label + "=" + part.Value + ";";
    }
    // The signs around the name make the test ask for the whole value, so that ROBERTSON would not
    // do, while the label is left open.
    EXPECT_NE(shown.find("=ROBERT;"), std::string::npos) << shown;
    EXPECT_NE(shown.find("=JONES;"), std::string::npos) << shown;
}

}  // namespace
