/*
 * Checks that contained calls report a stop and then go on working, that large texts are given
 * back, and that matches, agreement and weights come out as expected. The heap limit and the stop
 * hook are globals, so the tests that change them run in a fixture that restores both. Agreement
 * is checked twice over: against a table of expected answers, and against what Group_Rows makes of
 * the same two values. The last test reads the SQL script named by a build macro and compares its
 * declared columns with the library's.
 */
#include "postgres/contained_keys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/program_services.h"
#include "keying/match_groups.h"

using namespace matchkey;

namespace {

// Saves the process-wide stop hook and heap limit before a test changes them and puts them back
// afterwards, so that tests run later in the same process do not inherit a tiny heap.
class ContainedKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_hook_ = Stop_Hook;
        saved_capacity_ = HeapCapacity;
        // After the hook is saved, since this call replaces it.
        Contain_Key_Stops();
    }
    void TearDown() override {
        // Goes through the setter, not a plain assignment, so the blocks kept under the test's
        // limit are given back as well.
        Set_Key_Heap_Capacity(saved_capacity_);
        Stop_Hook = saved_hook_;
    }
    StopProc saved_hook_ = nullptr;
    std::size_t saved_capacity_ = 0;
};

enum class Keying { Address, Name };

// Keys with capacity bytes free in the heap: whether it worked, the failure,
// and the key in hexadecimal.
struct Outcome {
    bool ok;
    KeyFailure failure;
    std::string key;
};

// Sets the limit relative to what the heap holds at this moment, so the outcome does not depend on
// what earlier tests left allocated. With capacity 0 the first new block is refused; with 1 << 20
// there is 1 MiB to spare.
Outcome Key_With_Capacity(Keying keying, std::size_t capacity) {
    Set_Key_Heap_Capacity(0);  // gives back the kept blocks, so that HeapInUse is all there is
    Set_Key_Heap_Capacity(HeapInUse + capacity);
    const AddressFields address{"123 Main St.", "Apt 4B", "Springfield", "IL", "12345"};
    const char* const name = "Mr. John Q. Public Jr.";
    Outcome outcome{};
    if (keying == Keying::Address) {
        AddressKeyResult result;
        outcome.ok = Contained_Key_Address(address, result, outcome.failure);
        // Read whether or not the keying worked, so look at ok before trusting key.
        outcome.key = Key_Hex(result.Key);
    } else {
        NameKeyResult result;
        outcome.ok = Contained_Key_Name(name, result, outcome.failure);
        outcome.key = Key_Hex(result.Key);
    }
    return outcome;
}

// Keys the same input three times: with room, with none, and with room again. The third pass shows
// that a stop leaves nothing behind that spoils the next key, and the first that the expected key
// is right to begin with.
TEST_F(ContainedKeysTest, TheStopComesBackAsAFailureAndTheNextKeyIsRight) {
    const struct {
        const char* what;
        Keying keying;
        const char* key;
    } cases[] = {
        {"address", Keying::Address, "05313233343520202020202005"},
        {"name", Keying::Name, "3134322020323520205100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome before = Key_With_Capacity(c.keying, std::size_t{1} << 20);
        ASSERT_TRUE(before.ok) << before.failure.Message;
        EXPECT_EQ(before.key, c.key);

        // the block kept from the key above must not slip past the lower limit
        const Outcome failed = Key_With_Capacity(c.keying, 0);
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.failure.What, KeyFailure::Kind::NoMemory);
        // Pins the whole message, the 450 bytes included, so a change to the size of the first
        // block the key code asks for shows up here. Both cases, address and name, expect the same
        // size.
        EXPECT_EQ(std::string(failed.failure.Message),
                  "Out of memory: a block of 450 bytes was asked for; the largest free block is 0 bytes.");

        const Outcome after = Key_With_Capacity(c.keying, std::size_t{1} << 20);
        ASSERT_TRUE(after.ok) << after.failure.Message;
        EXPECT_EQ(after.key, c.key);
    }
}

// Uses one result for a long, a short and again a long match, as a session would, with a release
// in between. It checks both that the memory goes and that an emptied result can be filled again.
TEST(ContainedMatchTest, ALongFieldsMemoryIsGivenBackAndTheNextMatchesAreRight) {
    std::string long_line = "12 ";
    // The letter takes 3 bytes in UTF-8, so 524,288 of them make 1,572,864 bytes, well over the
    // 1,048,576 of KeptMatchBytes.
    for (int i = 0; i < 1 << 19; ++i) long_line += "\u6771";  // a street of 1.5 MB
    long_line += " St";
    const AddressFields long_address{long_line, "Apt 4B", "Springfield", "IL", "12345"};
    const AddressFields short_address{"123 Main St.", "Apt 4B", "Springfield", "IL", "12345"};
    RecordMatch result;
    KeyFailure failure;
    ASSERT_TRUE(Contained_Match(MatchRule::Address, long_address, RecordName{}, result, failure)) << failure.Message;
    // Copied now, because the short match below overwrites result.Text.
    const std::string long_text = result.Text;
    ASSERT_GT(result.Parts.Parts.Street.size(), KeptMatchBytes);
    ASSERT_GT(result.Parts.Parts.Address.size(), KeptMatchBytes);

    Release_Long_Match(result);
    // Capacity is what counts here: clearing the string would bring its size to 0 and still hold
    // the buffer.
    EXPECT_LE(result.Parts.Parts.Street.capacity(), KeptMatchBytes);
    EXPECT_LE(result.Parts.Parts.Address.capacity(), KeptMatchBytes);
    ASSERT_TRUE(Contained_Match(MatchRule::Address, short_address, RecordName{}, result, failure)) << failure.Message;
    // Nothing of the long street may remain. The city is not in the text of this address, which
    // has a zip; the address of the next test has no zip and shows its city.
    EXPECT_EQ(result.Text, "12345|||123||MAIN|ST||4B");
    // a short match keeps what it holds
    const char* const held = result.Text.data();
    Release_Long_Match(result);
    // An unchanged data pointer shows that the text was neither swapped out nor allocated anew.
    EXPECT_EQ(result.Text.data(), held);
    ASSERT_TRUE(Contained_Match(MatchRule::Address, long_address, RecordName{}, result, failure)) << failure.Message;
    EXPECT_EQ(result.Text, long_text);
}

// Cuts fall in the middle of multi-byte letters on purpose. A partial letter at the end of a
// street or city is dropped whole, while a lone byte kept for a state or an initial is written as
// % and its hexadecimal digits, so the text is valid UTF-8 in both cases.
TEST(ContainedMatchTest, ATextCutToItsRoomStaysUtf8) {
    // A server keeps a text datum only as valid text of its encoding. Letters
    // that are not folded to ASCII: a street and a city longer than their
    // rooms (20 and 16 bytes), a name's parts too, and a middle initial and a
    // state of which the value keeps a byte or two.
    const std::string line1 = "12 " + std::string(17, 'X') + "\u0416\u0416 St";
    // The street is 17 + 2 + 2 = 21 bytes for a room of 20: the first Cyrillic letter ends at byte
    // 19 and stays, the second would need byte 21 and goes. The city is 11 letters of 2 bytes, 22
    // in all, of which 8 letters fill its 16 bytes. The state's single character is F0 9F 98 80,
    // of which two bytes are kept.
    const AddressFields address{line1, "", "\u041d\u041e\u0412\u041e\u0421\u0418\u0411\u0418\u0420\u0421\u041a",
                                "\U0001F600", ""};
    const char* const name =
        "\u0416\u043e\u0440\u0436\u0435\u0441\u0442\u0432\u043e \u0416\u043e\u0440\u0430 "
        "\u0416\u0438\u0432\u043e\u043f\u0438\u0441\u0446\u0435\u0432\u0430";
    for (const MatchRule rule : {MatchRule::Address, MatchRule::Person}) {
        RecordMatch result;
        KeyFailure failure;
        ASSERT_TRUE(Contained_Match(rule, address, name, result, failure)) << failure.Message;
        EXPECT_TRUE(Is_Utf8(result.Text)) << result.Text;
        const std::string cut =
            "-|\u041d\u041e\u0412\u041e\u0421\u0418\u0411\u0418 %F0%9F||12||" + std::string(17, 'X') + "\u0416|ST||";
        // Compares only the beginning, which both rules share; under the person rule the name's
        // components follow it.
        EXPECT_EQ(result.Text.substr(0, cut.size()), cut);
    }
    RecordMatch result;
    KeyFailure failure;
    ASSERT_TRUE(Contained_Match(MatchRule::Person, address, "Smith, John \u0416\u043e\u0440\u0430", result, failure));
    EXPECT_TRUE(Is_Utf8(result.Text)) << result.Text;
    // The Cyrillic middle name begins with the bytes D0 96, and the one byte kept for the initial
    // appears as %D0. The comma makes SMITH the surname though it is written first.
    EXPECT_NE(result.Text.find("|SMITH|JOHN|%D0|0"), std::string::npos) << result.Text;
}

// The table covers agreement that survives a component missing on one side, and its limit: Salem
// with and without a zip is one address, but a unit on one side and a zip on the other make two.
// Records with no address, or with only a place and no street, do not agree even with an identical
// record.
TEST(ContainedAgreeTest, APairIsOneWhereTheBatchToolsGroupingOfTheTwoSaysSo) {
    const struct {
        const char* what;
        MatchRule rule;
        const char* name;
        AddressFields address;
        const char* other_name;
        AddressFields other;
        bool agree;
    } cases[] = {
        {"written two ways",
         MatchRule::Address,
         "",
         {"123 Main St.", "Apt 4B", "Springfield", "IL", "62701"},
         "",
         {"123 MAIN STREET # 4B", "", "Springfield", "IL", "62701-1234"},
         true},
        {"another street type",
         MatchRule::Address,
         "",
         {"10 Main St", "", "", "", "62701"},
         "",
         {"10 Main Ave", "", "", "", "62701"},
         false},
        {"another house number",
         MatchRule::Address,
         "",
         {"10 Main St", "", "", "", "62701"},
         "",
         {"12 Main St", "", "", "", "62701"},
         false},
        {"another zip",
         MatchRule::Address,
         "",
         {"100 N State St", "", "", "", "60602"},
         "",
         {"100 N State St", "", "", "", "60603"},
         false},
        {"a typing error in the street",
         MatchRule::Address,
         "",
         {"10 Washington Ave", "", "", "", "62701"},
         "",
         {"10 Washingtn Ave", "", "", "", "62701"},
         true},
        {"a zip on one side",
         MatchRule::Address,
         "",
         {"10 Main St", "", "Salem", "MA", "01970"},
         "",
         {"10 Main St", "", "Salem", "MA", ""},
         true},
        {"a unit on one side",
         MatchRule::Address,
         "",
         {"125 S Wacker Drive 14th Floor", "", "", "", "60606"},
         "",
         {"125 S Wacker Drive", "", "", "", "60606"},
         true},
        {"each lacks what the other has",
         MatchRule::Address,
         "",
         {"10 Main St Apt 4", "", "Salem", "MA", ""},
         "",
         {"10 Main St", "", "Salem", "MA", "01970"},
         false},
        {"two units",
         MatchRule::Address,
         "",
         {"10 Main St Apt 4", "", "", "", "01970"},
         "",
         {"10 Main St Apt 5", "", "", "", "01970"},
         false},
        {"no address at all", MatchRule::Address, "", {}, "", {}, false},
        {"no street at one place",
         MatchRule::Address,
         "",
         {"", "", "Salem", "MA", "01970"},
         "",
         {"", "", "Salem", "MA", "01970"},
         false},
        {"one person",
         MatchRule::Person,
         "Mr. John Q. Smith",
         {"10 Main St", "", "", "", "01970"},
         "JOHN SMITH",
         {"10 Main Street", "", "", "", "01970"},
         true},
        {"two people",
         MatchRule::Person,
         "John Smith",
         {"10 Main St", "", "", "", "01970"},
         "Mary Smith",
         {"10 Main St", "", "", "", "01970"},
         false},
        {"one household",
         MatchRule::Household,
         "John Smith",
         {"10 Main St", "", "", "", "01970"},
         "Mary Smith",
         {"10 Main St", "", "", "", "01970"},
         true},
        {"two households",
         MatchRule::Household,
         "John Smith",
         {"10 Main St", "", "", "", "01970"},
         "John Jones",
         {"10 Main St", "", "", "", "01970"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordMatch first, second;
        KeyFailure failure;
        for (const bool swapped : {false, true}) {
            // Starts as the wrong answer, so a call that returned true without setting it would
            // fail the check below.
            bool agree = !c.agree;
            ASSERT_TRUE(
                swapped
                    ? Contained_Agree(c.rule, c.other, c.other_name, c.address, c.name, first, second, agree, failure)
                    : Contained_Agree(c.rule, c.address, c.name, c.other, c.other_name, first, second, agree, failure))
                << failure.Message;
            // The expectation is the same in both orders: which record comes first must not
            // matter.
            EXPECT_EQ(agree, c.agree) << (swapped ? "swapped: " : "") << first.Text << " / " << second.Text;
        }
        // what the batch tool's grouping makes of the two
        const MatchValue values[] = {first.Value, second.Value};
        RowGroup groups[2];
        Group_Rows(values, groups);
        // Ties Contained_Agree to the batch grouping: both are held to the same expected answer,
        // so if one of them changes its mind about a pair, the test fails.
        EXPECT_EQ(groups[0].Group == groups[1].Group, c.agree);
    }
}

// A name in its parts: keyed as the parts not empty, in order, with a blank
// between, and matched on the parts as they are.
TEST(ContainedMatchTest, ANameInItsParts) {
    // Sets Parts and leaves Full empty, so the names built here take the path that joins or reads
    // the parts.
    const auto parts = [](std::string_view first, std::string_view middle, std::string_view last,
                          std::string_view suffix) { return RecordName{{}, first, middle, last, suffix, true}; };
    // A first name of 1 MiB, so that joining is tried on a text far beyond usual lengths as well.
    const std::string long_first(1 << 20, 'A');
    const struct {
        RecordName name;
        std::string written;  // the same name as one text
    } keys[] = {
        {parts("Bob", "Q", "Jones", "Jr"), "Bob Q Jones Jr"},
        {parts("Bob", "", "Jones", ""), "Bob Jones"},
        {parts("", "", "", ""), ""},
        {parts(long_first, "", "Jones", ""), long_first + " Jones"},
    };
    // Each name goes through both overloads, and the two keys must be equal. An empty middle name
    // must leave a single blank, as in "Bob Jones", and four empty parts must key as the empty
    // text does.
    for (const auto& k : keys) {
        SCOPED_TRACE(k.written.substr(0, 20));
        NameKeyResult from_parts, whole;
        KeyFailure failure;
        ASSERT_TRUE(Contained_Key_Name(k.name, from_parts, failure)) << failure.Message;
        ASSERT_TRUE(Contained_Key_Name(std::string_view(k.written), whole, failure)) << failure.Message;
        EXPECT_EQ(Key_Hex(from_parts.Key), Key_Hex(whole.Key));
    }

    // Both records of a pair get this same address, so the names alone decide whether they agree.
    const AddressFields address{"12 Main St", "", "", "", "01970"};
    const struct {
        const char* what;
        MatchRule rule;
        RecordName name, other;
        bool agree;
    } pairs[] = {
        {"a nickname", MatchRule::Person, parts("Bob", "", "Jones", ""), parts("Robert", "Q.", "JONES", ""), true},
        {"father and son", MatchRule::Person, parts("Frank", "", "Hill", "Jr"), parts("Frank", "", "Hill", "Sr"),
         false},
        {"father and son, one household", MatchRule::Household, parts("Frank", "", "Hill", "Jr"),
         parts("Frank", "", "Hill", "Sr"), true},
        {"a surname of two words", MatchRule::Household, parts("Ana", "", "Garcia Lopez", ""),
         parts("Luis", "", "Garcia Lopez", ""), true},
        {"two households", MatchRule::Household, parts("Ann", "", "Lee", ""), parts("Ann", "", "Park", ""), false},
    };
    // Jr and Sr make two persons of one household, so the same pair of names appears under both
    // rules with opposite answers. "Garcia Lopez" checks that a surname given in its own column is
    // matched whole, without the guessing a full name would need.
    for (const auto& c : pairs) {
        SCOPED_TRACE(c.what);
        RecordMatch first, second;
        KeyFailure failure;
        bool agree = !c.agree;
        ASSERT_TRUE(Contained_Agree(c.rule, address, c.name, address, c.other, first, second, agree, failure))
            << failure.Message;
        EXPECT_EQ(agree, c.agree) << first.Text << " / " << second.Text;
    }
}

// Goes from the typical model to weighing with it, then to writing it out and reading it in again,
// and last to texts that must be refused. The one model object serves throughout.
TEST(ContainedWeighTest, ModelsAreReadOrRefusedAndPairsWeighed) {
    const AddressFields one{"15 Oxley St", "", "Campsie", "", "31530"};
    // The same address with two digits of the zip exchanged: 31530 against 31350.
    const AddressFields typed{"15 Oxley St", "", "Campsie", "", "31350"};
    auto whole = [](const char* name) { return RecordName{name, {}, {}, {}, {}, false}; };
    MatchModel model;
    std::string error;
    KeyFailure failure;
    ASSERT_TRUE(Contained_Typical_Model(MatchRule::Person, model, failure));
    RecordMatch first, second;
    double weight = 0;
    bool matches = false;
    // Typing errors in the given name, the surname and the zip at once still have to leave the
    // pair above the threshold.
    ASSERT_TRUE(Contained_Weigh(model, one, whole("Andrew Matthews"), typed, whole("Andsew Matthas"), first, second,
                                weight, matches, failure));
    // Accepts 33.25 to 33.35. The figure follows from the typical model's numbers, so changing
    // those means working it out again.
    EXPECT_NEAR(weight, 33.3, 0.05);
    EXPECT_TRUE(matches);
    // The addresses and surnames are identical here, which leaves the given names as the only
    // ground for refusing the match.
    ASSERT_TRUE(Contained_Weigh(model, one, whole("Andrew Matthews"), one, whole("Maria Matthews"), first, second,
                                weight, matches, failure));
    EXPECT_FALSE(matches);  // two given names that are not alike, whatever the rest weighs

    // the text of a saved model reads back as the model; other texts say why not
    ASSERT_TRUE(Contained_Read_Model(MatchRule::Person, Model_Text(model), model, error, failure)) << error;
    // Each entry gives a text and the beginning of its error: a model for another rule, a chance
    // of 2 where the range ends at 1, and an empty text.
    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"rule address\n", "the model is for the rule address, not person"},
        {"rule person\ngiven equal 2 0.1\n", "the model cannot be used: line 2: m and u are chances from 0 to 1"},
        {"", "the model cannot be used: "},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(Contained_Read_Model(MatchRule::Person, c.text, model, error, failure));
        // Separates the two meanings of false: a refused text is explained in error and leaves
        // failure unset, while a failure of the reading itself would set it.
        EXPECT_FALSE(failure);
        // rfind from position 0 tests for a prefix, so the rest of the message for the empty text
        // is left open.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// The script declares address_match_parts' columns, which must be the
// library's explain columns in its order: the SQL names them, the library
// fills them by position.
TEST(ExtensionScriptTest, AddressMatchPartsDeclaresTheExplainColumns) {
    // The path comes from the build as a macro, so the test reads the script from wherever the
    // build points.
    std::ifstream file(MATCHKEY_SQL_UPDATE);
    ASSERT_TRUE(file) << MATCHKEY_SQL_UPDATE;
    std::stringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    const std::size_t begin = script.find("CREATE FUNCTION address_match_parts(");
    ASSERT_NE(begin, std::string::npos);
    // The search starts at begin, so it finds the RETURNS that ends this function's parameter list
    // and not one of an earlier function.
    const std::size_t end = script.find("RETURNS", begin);
    const std::string declaration = script.substr(begin, end - begin);
    // each "OUT name text"
    std::vector<std::string> declared;
    std::istringstream words(declaration);
    for (std::string word, name, type; words >> word;) {
        // Reads the two words after OUT as name and type. Other words, such as those of the input
        // parameters, are passed over.
        if (word == "OUT" && words >> name >> type) {
            // Only the beginning is compared, because splitting at blanks leaves punctuation on
            // the type, as in "text,".
            EXPECT_EQ(type.rfind("text", 0), 0u) << name << " is " << type;
            declared.push_back(name);
        }
    }
    const auto columns = Explain_Columns(MatchRule::Address);
    // Comparing vectors checks the number of columns and their order along with the names, so two
    // columns exchanged in the script fail here too.
    EXPECT_EQ(declared, std::vector<std::string>(columns.begin(), columns.end()));
}

}  // namespace
