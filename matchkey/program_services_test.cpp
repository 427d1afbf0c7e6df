/*
 * Shrinks the heap limit to a small margin above current use and checks the block accounting, the
 * out-of-memory stop and the room a key computation needs. The stop hook is replaced by one that
 * throws, so a stop reaches the test as a Stopped with its code and message. HeapCapacity and
 * Stop_Hook outlive a test, so the fixture puts both back after each one.
 */
#include "common/program_services.h"

#include <gtest/gtest.h>

#include <string>

#include "matchkey/address_key.h"
#include "matchkey/name_key.h"

using namespace matchkey;

namespace {

struct Stopped {
    int code;
    std::string message;
};

// Copies the message into a string, because the view's characters may be gone once the throw
// unwinds the caller.
void Throwing_Stop(int code, std::string_view message) { throw Stopped{code, std::string(message)}; }

// Lowers the heap and catches the stop for one test.
class LowHeapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_capacity_ = HeapCapacity;
        Stop_Hook = Throwing_Stop;
        RecentBlocks.Release();  // so that HeapInUse is all there is
    }
    void TearDown() override {
        HeapCapacity = saved_capacity_;
        Stop_Hook = Exit_Stop;
    }
    std::size_t saved_capacity_ = 0;
};

TEST_F(LowHeapTest, BlocksAreCountedAndGivenBack) {
    HeapCapacity = HeapInUse + 1000;
    void* a = Take_Block(600);
    EXPECT_EQ(Largest_Free_Block(), 400u);
    Give_Back_Block(a, 600);
    EXPECT_EQ(Largest_Free_Block(), 1000u);
}

TEST_F(LowHeapTest, KeptBlocksMakeRoomForALargerOne) {
    HeapCapacity = HeapInUse + 1000;
    void* a = Take_Block(600);
    Give_Back_Block(a, 600);  // kept for reuse
    // The kept 600 bytes would leave 400 of the 1000, too few for 900, so they must be released
    // first; 100 then remain.
    void* b = Take_Block(900);
    EXPECT_EQ(Largest_Free_Block(), 100u);
    Give_Back_Block(b, 900);
    EXPECT_EQ(Largest_Free_Block(), 1000u);
}

TEST_F(LowHeapTest, OutOfMemoryStopsWithItsExitCode) {
    HeapCapacity = HeapInUse + 100;
    try {
        Take_Block(101);
        FAIL() << "no stop";
    } catch (const Stopped& s) {
        EXPECT_EQ(s.code, OutOfMemoryExitCode);
        EXPECT_NE(s.code, 0);
        EXPECT_NE(s.code, 10);
        EXPECT_EQ(s.message,
                  "Out of memory: a block of 101 bytes was asked for; the largest free block is "
                  "100 bytes.");
    }
}

TEST_F(LowHeapTest, KeysNeedTheirWordTable) {
    // One byte short of the word table's storage, which is 50 slots of 9 bytes, or 450.
    HeapCapacity = HeapInUse + 449;
    AddressRecord r;
    r.Line1 = "1 Elm";
    try {
        Match_Address(r);
        FAIL() << "no stop";
    } catch (const Stopped& s) {
        EXPECT_EQ(s.code, OutOfMemoryExitCode);
    }
    try {
        Match_Name(Text("John Smith"));
        FAIL() << "no stop";
    } catch (const Stopped& s) {
        EXPECT_EQ(s.code, OutOfMemoryExitCode);
    }
    HeapCapacity = HeapInUse + 450;
    EXPECT_EQ(Match_Name(Text("John Smith")).Length, 11);
}

}  // namespace
