/*
 * Checks how review decisions are parsed from text and how they are kept in a file between runs.
 * The parsing tests pass strings straight to the parser, while the writer tests use temporary
 * files and compare their exact bytes after each step. Inner blocks set how long a writer lives,
 * because its destructor closes the file and so frees the lock that the next writer needs. The
 * last test covers the print of a record's fields.
 */
#include "apps/matchkey/review_decisions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/matchkey/chunk_reader.h"

using namespace matchkey;

namespace {

// Ends in a line end because only whole lines count: the same kind of heading without one is
// reported as empty in the next test.
const std::string Head = "matchkey review decisions 1 person\n";

TEST(ReviewDecisions, LaterLinesOverruleEarlierOnes) {
    const ReviewDecisions d = Parse_Decisions(Head +
                                                  "at 3\n"
                                                  "keep 3 2 00000000000000aa\n"
                                                  "out 3 2 00000000000000aa\n"  // taken out: no longer kept
                                                  "out 3 4 00000000000000bb\n"
                                                  "done 3\n"
                                                  "keep 9 1 00000000000000cc\n"
                                                  "out 9 3 00000000000000dd\n"
                                                  "in 9 3 00000000000000dd\n"
                                                  "skip 12\n"
                                                  "keep 12 2 00000000000000ee\n"
                                                  "rule 12\n"
                                                  "at 9\n"
                                                  "out 9 2 0000",  // cut short: not counted
                                              "d");
    EXPECT_EQ(d.Rule, MatchRule::Person);
    EXPECT_EQ(d.At, 9u);
    ASSERT_EQ(d.Groups.size(), 3u);
    const GroupDecision& g3 = d.Groups.at(3);
    // 0 means that no record is kept. "keep 3 2" had set 2, and "out 3 2" both cleared it and put
    // record 2 among those taken out.
    EXPECT_EQ(g3.Keep, 0u);
    EXPECT_EQ(g3.Out, (std::map<std::uint64_t, std::uint64_t>{{2, 0xaa}, {4, 0xbb}}));
    EXPECT_EQ(g3.Status, GroupDecision::Look::Done);
    const GroupDecision& g9 = d.Groups.at(9);
    // Record 1 stays kept because the later out and in lines concern record 3; that pair cancels
    // itself, so Out ends empty.
    EXPECT_EQ(g9.Keep, 1u);
    EXPECT_EQ(g9.KeepPrint, 0xccu);
    EXPECT_TRUE(g9.Out.empty());
    EXPECT_EQ(d.Groups.at(12).Keep, 0u);
    // "rule 12" undoes the keep but not the look, so the status from "skip 12" outlasts both later
    // lines.
    EXPECT_EQ(d.Groups.at(12).Status, GroupDecision::Look::Skipped);
}

TEST(ReviewDecisions, WhatCannotBeReadIsAnError) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "the decisions d are empty"},
        {"matchkey review decisions 1 person", "the decisions d are empty"},  // no whole line
        {"a list,of,records\n", "d, line 1: not the first line"},
        {"matchkey review decisions 1 nonsense\n", "d, line 1: not the first line"},
        {"matchkey review decisions 1 address\nkeep 3\n", "d, line 2: cannot read \"keep 3\""},
        {"matchkey review decisions 1 address\nat 1\nout 0 1 00000000000000aa\n", "d, line 3: cannot read"},
        {"matchkey review decisions 1 address\nout 2 1 aa\n", "d, line 2: cannot read"},
        {"matchkey review decisions 1 address\ndrop 2\n", "d, line 2: cannot read \"drop 2\""},
    };
    // Each message is searched for as a substring, so a case may give only its beginning. Group 0
    // is refused, and so is a print of fewer than sixteen digits, such as "aa".
    for (const auto& c : cases) {
        try {
            Parse_Decisions(c.text, "d");
            ADD_FAILURE() << c.text << ": no error";
        } catch (const DecisionsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Opens the file afresh, so it sees what a live writer has already written. A file that cannot be
// opened gives the same empty string as an empty one.
std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ReviewDecisions, WrittenLineByLineAndResumed) {
    char name[] = "/tmp/decisions-test-XXXXXX";
    // mkstemp fills in the X's in place, so name must be a writable array. It leaves an empty
    // file, which the writer treats as new and gives a heading.
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string path = name;
    {
        DecisionsWriter writer(path, MatchRule::Address);
        writer.Write(Decision_Line("at", 5));
        writer.Write(Decision_Line("keep", 5, 2, 0x1234));
        // Read while the writer is still open, which shows that lines reach the file at each Write
        // and not at closing. The print 0x1234 is padded to sixteen digits.
        EXPECT_EQ(Contents(path), "matchkey review decisions 1 address\nat 5\nkeep 5 2 0000000000001234\n");
    }
    {
        std::ofstream append(path, std::ios::app);
        append << "out 5 3 00";  // a review ended while writing
    }
    {
        DecisionsWriter writer(path, MatchRule::Address);  // resumed: the piece is cut off
        // Had the piece stayed, this line would have joined it as "out 5 3 00done 5".
        writer.Write(Decision_Line("done", 5));
    }
    const ReviewDecisions d = Read_Decisions(path);
    EXPECT_EQ(d.Groups.at(5).Keep, 2u);
    EXPECT_TRUE(d.Groups.at(5).Out.empty());
    EXPECT_EQ(d.Groups.at(5).Status, GroupDecision::Look::Done);
    EXPECT_THROW(DecisionsWriter(path, MatchRule::Person), InputError);  // another rule's decisions
    std::remove(name);
    // Opening creates a missing file but not a missing folder.
    EXPECT_THROW(DecisionsWriter("/nonexistent/folder/d", MatchRule::Address), InputError);
}

// One review at a time writes a decisions file: a second is refused, naming
// the file, and writes nothing; once the first has ended the file is free.
TEST(ReviewDecisions, ASecondWriterOfOneFileIsRefused) {
    char name[] = "/tmp/decisions-test-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        DecisionsWriter first(name, MatchRule::Address);
        first.Write(Decision_Line("at", 1));
        try {
            // A flock lock belongs to one opening of the file, so a second opening conflicts even
            // within the same process. The lock is requested without waiting; otherwise this line
            // would hang.
            DecisionsWriter second(name, MatchRule::Address);
            ADD_FAILURE() << "a second writer of one file";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("the decisions ") + name +
                                                 " are being written by another matchkey review"),
                      std::string::npos)
                << e.what();
        }
        first.Write(Decision_Line("done", 1));
        EXPECT_EQ(Contents(name), "matchkey review decisions 1 address\nat 1\ndone 1\n");
    }
    {
        DecisionsWriter again(name, MatchRule::Address);
        // Lines go after whatever another program added meanwhile, never over it.
        std::ofstream(name, std::ios::app) << "skip 4\n";
        // The lock is advisory, so the stream above could write despite it. Append mode moves this
        // write to the current end of the file, after "skip 4".
        again.Write(Decision_Line("at", 2));
    }
    EXPECT_EQ(Contents(name), "matchkey review decisions 1 address\nat 1\ndone 1\nskip 4\nat 2\n");
    std::remove(name);
}

// Only a piece of a line the review was writing is cut off; any other file
// given as the decisions is refused and stays as it is.
TEST(ReviewDecisions, AWriterChangesNoOtherFile) {
    const std::string heading = "matchkey review decisions 1 address\n";
    const struct {
        const char* what;
        std::string before;
        std::string after;  // empty: refused, the file unchanged
    } cases[] = {
        {"empty", "", heading},
        {"the heading cut short", "matchkey review deci", heading},
        {"the heading without its line end", "matchkey review decisions 1 address", heading},
        {"a line cut short after decisions", heading + "at 5\nkeep 5 2 00", heading + "at 5\n"},
        {"notes without a line end", "call Ann about the Oak Ln records", ""},
        {"another rule's heading cut short", "matchkey review decisions 1 pers", ""},
        {"notes", "call Ann\nabout the Oak Ln records", ""},
        {"a list", "line1,zip\n1 Elm St,11111\n", ""},
    };
    // Without a whole line, the text must be a prefix of this rule's heading: "matchkey review
    // deci" is, but the one ending in "1 pers" is not. With a whole line, as in "call Ann\n", the
    // text goes to the parser, which refuses it.
    for (const auto& c : cases) {
        char name[] = "/tmp/decisions-test-XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, c.before.data(), c.before.size()), static_cast<ssize_t>(c.before.size()));
        ::close(fd);
        if (c.after.empty()) {
            EXPECT_THROW(DecisionsWriter(name, MatchRule::Address), InputError) << c.what;
            EXPECT_EQ(Contents(name), c.before) << c.what;
        } else {
            // The unnamed writer is destroyed within this statement, so the file is closed before
            // its contents are compared.
            EXPECT_NO_THROW(DecisionsWriter(name, MatchRule::Address)) << c.what;
            EXPECT_EQ(Contents(name), c.after) << c.what;
        }
        std::remove(name);
    }
}

TEST(ReviewDecisions, PrintsTellFieldsApart) {
    const std::uint64_t print = Fields_Print({"Ann", "12 Oak Ln"});
    EXPECT_EQ(print, Fields_Print({"Ann", "12 Oak Ln"}));
    // Both pairs join to "Ann12 Oak Ln", so the print has to depend on where one field ends. In
    // the next check even an empty last field counts.
    EXPECT_NE(print, Fields_Print({"Ann1", "2 Oak Ln"}));
    EXPECT_NE(print, Fields_Print({"Ann", "12 Oak Ln", ""}));
}

}  // namespace
