/*
 * Checks that keying which runs out of memory comes back as a failure and does not spoil the next
 * key, and that a match on a very long address gives its memory back without changing later
 * matches. The fixture puts the global stop hook and heap limit back after its test.
 * Key_With_Capacity sets the limit relative to what the heap already holds, which lets a test
 * bring about a shortage at will.
 */
#include "postgres/contained_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "common/program_services.h"

using namespace matchkey;

namespace {

class ContainedKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both globals are saved before Contain_Key_Stops, so that TearDown restores what was
        // there before the test.
        saved_hook_ = Stop_Hook;
        saved_capacity_ = HeapCapacity;
        Contain_Key_Stops();
    }
    void TearDown() override {
        Set_Key_Heap_Capacity(saved_capacity_);
        Stop_Hook = saved_hook_;
    }
    StopProc saved_hook_ = nullptr;
    std::size_t saved_capacity_ = 0;
};

enum class Keying { Address, Name, PersonMatch };

// Keys with capacity bytes free in the heap: whether it worked, the failure,
// and the key in hexadecimal (for a match, its text).
struct Outcome {
    bool ok;
    KeyFailure failure;
    std::string key;
};

Outcome Key_With_Capacity(Keying keying, std::size_t capacity) {
    Set_Key_Heap_Capacity(0);  // gives back the kept blocks, so that HeapInUse is all there is
    // With capacity 0 the limit equals what is already held, so the first new block is refused;
    // with 1 << 20 there is 1 MiB to spare.
    Set_Key_Heap_Capacity(HeapInUse + capacity);
    const AddressFields address{"123 Main St.", "Apt 4B", "Springfield", "IL", "12345"};
    const char* const name = "Mr. John Q. Public Jr.";
    // A failure keeps the first exception it records, so each call starts with an empty one.
    Outcome outcome{};
    if (keying == Keying::Address) {
        AddressKeyResult result;
        outcome.ok = Contained_Key_Address(address, result, outcome.failure);
        outcome.key = Key_Hex(result.Key);
    } else if (keying == Keying::Name) {
        NameKeyResult result;
        outcome.ok = Contained_Key_Name(name, result, outcome.failure);
        outcome.key = Key_Hex(result.Key);
    } else {
        RecordMatch result;
        outcome.ok = Contained_Match(MatchRule::Person, address, name, result, outcome.failure);
        outcome.key = result.Text;
    }
    return outcome;
}

TEST_F(ContainedKeysTest, TheStopComesBackAsAFailureAndTheNextKeyIsRight) {
    const struct {
        const char* what;
        Keying keying;
        const char* key;
    } cases[] = {
        {"address", Keying::Address, "05313233343520202020202005"},
        {"name", Keying::Name, "3134322020323520205100"},
        {"person match", Keying::PersonMatch, "1234||5    |123|5|4B|142  25  Q"},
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
        // The same text is expected of all three keyings: each must fail on a request for 450
        // bytes.
        EXPECT_EQ(std::string(failed.failure.Message),
                  "Out of memory: a block of 450 bytes was asked for; the largest free block is 0 bytes.");

        const Outcome after = Key_With_Capacity(c.keying, std::size_t{1} << 20);
        ASSERT_TRUE(after.ok) << after.failure.Message;
        EXPECT_EQ(after.key, c.key);
    }
}

TEST(ContainedMatchTest, ALongFieldsMemoryIsGivenBackAndTheNextMatchesAreRight) {
    std::string long_line = "12 ";
    // Each pass adds three UTF-8 bytes, so 524,288 passes add 1,572,864, well over the 1,048,576
    // of KeptMatchBytes.
    for (int i = 0; i < 1 << 19; ++i) long_line += "\u6771";  // a street of 1.5 MB
    long_line += " St";
    const AddressFields long_address{long_line, "Apt 4B", "Springfield", "IL", "12345"};
    const AddressFields short_address{"123 Main St.", "Apt 4B", "Springfield", "IL", "12345"};
    RecordMatch result;
    KeyFailure failure;
    ASSERT_TRUE(Contained_Match(MatchRule::Address, long_address, {}, result, failure)) << failure.Message;
    // A copy, because the release below empties result.Text if it is over the limit.
    const std::string long_text = result.Text;
    ASSERT_GT(result.Parts.Standard.Line1.size(), KeptMatchBytes);

    Release_Long_Match(result);
    EXPECT_LE(result.Parts.Standard.Line1.capacity(), KeptMatchBytes);
    ASSERT_TRUE(Contained_Match(MatchRule::Address, short_address, {}, result, failure)) << failure.Message;
    EXPECT_EQ(result.Text, "1234||5    |123|5|4B");
    // a short match keeps what it holds
    const char* const held = result.Parts.Standard.Line1.data();
    Release_Long_Match(result);
    EXPECT_EQ(result.Parts.Standard.Line1.data(), held);
    // The trimmed result has to grow again here and still give the text of the first long match.
    ASSERT_TRUE(Contained_Match(MatchRule::Address, long_address, {}, result, failure)) << failure.Message;
    EXPECT_EQ(result.Text, long_text);
}

}  // namespace
