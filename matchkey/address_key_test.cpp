/*
 * Checks the address key from whole records down to the helpers that read digits and code street
 * words. Most record tests build an AddressRecord, pass it to Match_Address and compare the key's
 * bytes; some also read the parts the call leaves in AddressKeyParts. Those parts are shared by
 * the tests on a thread and overwritten by the next call without caller-owned parts, so they must
 * be read before it. Random input then checks key length, repeatability and the return of the word
 * table's storage.
 */
#include "matchkey/address_key.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/program_services.h"

using namespace matchkey;

namespace {

// The 13 key bytes from their parts: the zip count, positions 2-5, positions
// 6-12 (street part 1-5, then its 5th and 4th position) and the apartment sum.
std::string Key(int zip_count, std::string zip4, std::string street7, int apt_sum) {
    // Built by count, not from a C string, so that a zip count of 0 stays in the key as a real
    // byte.
    std::string key(1, static_cast<char>(zip_count));
    key += zip4 + street7;
    key += static_cast<char>(apt_sum);
    return key;
}

// City and State stay unset, as the key doesn't read them.
AddressRecord Address(const char* line1, const char* line2 = "", const char* zip = "") {
    AddressRecord r;
    r.Line1 = line1;
    r.Line2 = line2;
    r.Zip = zip;
    return r;
}

// Reads the five stored characters whatever the Length, because the key copies them that way:
// after "RR" is written over "BOX" the Length is 2, yet the X still reaches the key.
std::string Street_Storage() { return std::string(AddressKeyParts.StreetPart.Chars, 5); }

struct AddressCase {
    const char* line1;
    const char* line2;
    const char* zip;
    std::string key;
    const char* street;  // all five positions of StreetPart
    int house;
    int apt;
};

// Address lines with the key and parts they must give, first through AddressKeyParts and then
// through parts the caller owns.
TEST(MatchAddress, ExamplesGiveKeyAndParts) {
    // Apt 4B sums to 4 + ('B' - 'A') = 5, and Suite 200 to 2 + 0 + 0 = 2. House number 40000 wraps
    // in 16 bits to 40000 - 65536 = -25536. A BOX or RR marker survives only when one word is left
    // after the house number: "RR 2 Box 45" leaves 45 and keeps BOX, while "PO Box 123" leaves
    // none and gets a blank street. In "5 Elm, Apt 1/2" the 1/2 goes as a street word before the
    // apartment is read, so the sum is 0.
    const AddressCase cases[] = {
        {"123 Main St.", "", "12345", Key(5, "1234", "5      ", 0), "5    ", 123, 0},
        {"123 Main St", "Apt 4B", "12345", Key(5, "1234", "5      ", 5), "5    ", 123, 5},
        {"123 N. Main Street", "Suite 200", "54321", Key(5, "5432", "236    ", 2), "236  ", 123, 2},
        {"PO Box 123", "", "00501", Key(5, "0050", "       ", 0), "     ", 123, 0},
        {"RR 2 Box 45", "", "1234", Key(4, "1234", "BOX    ", 0), "BOX  ", 2, 0},
        {"c/o John Smith", "45 Elm Ave", "", Key(0, "    ", "45     ", 0), "45   ", 45, 0},
        {"ATTN Billing", "PO Box 77", "", Key(0, "    ", "       ", 0), "     ", 77, 0},
        {"%Acme Corp", "1 Broadway", "", Key(0, "    ", "163    ", 0), "163  ", 1, 0},
        {"C.O. Jane Doe", "9 Elm", "", Key(0, "    ", "45     ", 0), "45   ", 9, 0},
        {"500 W 42nd St", "", "10036", Key(5, "1003", "42ND  D", 0), "42ND ", 500, 0},
        {"12 1000TH ST", "", "", Key(0, "    ", "1000TT0", 0), "1000T", 12, 0},
        {"500 West 42 Street", "", "", Key(0, "    ", "       ", 0), "     ", 500, 0},
        {"One Main Plaza", "", "", Key(0, "    ", "5      ", 0), "5    ", 0, 0},
        {"77 Old Mill Creek Blvd", "", "ABCDE", Key(4, "    ", "544    ", 0), "544  ", 77, 0},
        {"123 Main St Apt", "", "", Key(0, "    ", "5      ", 0), "5    ", 123, 0},
        {"Apt 5", "", "", Key(0, "    ", "       ", 5), "     ", 0, 5},
        {"12-34 Oak Rd | deliver to back", "", "", Key(0, "    ", "2      ", 0), "2    ", 1234, 0},
        {"40000 Lake Shore Dr", "Unit 12", "", Key(0, "    ", "26     ", 3), "26   ", -25536, 3},
        {"1A2B Main St", "", "", Key(0, "    ", "5      ", 0), "5    ", 0, 0},
        {"Box 12 RR 3", "", "", Key(0, "    ", "RRX    ", 0), "RRX  ", 12, 0},
        {"ATTN: Billing", "PO Box 77", "", Key(0, "    ", "1445225", 0), "14452", 0, 0},
        {"5 Elm", "Apt 1/2", "", Key(0, "    ", "45     ", 0), "45   ", 5, 0},
        {"", "", "", Key(0, "    ", "       ", 0), "     ", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line1) + " / " + c.line2 + " / " + c.zip);
        const AddressKey key = Match_Address(Address(c.line1, c.line2, c.zip));
        EXPECT_EQ(key.Str(), c.key);
        EXPECT_EQ(Street_Storage(), c.street);
        EXPECT_EQ(AddressKeyParts.HouseNumber, c.house);
        EXPECT_EQ(AddressKeyParts.AptSum, c.apt);
        // The same into parts the caller owns, with AddressKeyParts left as it was.
        const std::string street_before = Street_Storage(), zip_before = AddressKeyParts.ZipPart.Str();
        // Saved before the calls below, which must leave the thread's own parts alone.
        const int house_before = AddressKeyParts.HouseNumber, apt_before = AddressKeyParts.AptSum;
        AddressKeyPartsState own;
        // Fills the caller's parts with another address first, so that a street, house number or
        // apartment sum not reset by the next call would show.
        EXPECT_EQ(Match_Address(Address("99 Oak Ave", "Unit 7", "54321"), own).Str(), Key(5, "5432", "2      ", 7));
        EXPECT_EQ(Match_Address(Address(c.line1, c.line2, c.zip), own).Str(), c.key);
        EXPECT_EQ(std::string(own.StreetPart.Chars, 5), c.street);
        // AddressKeyParts still holds this case's zip from the first call, so it serves as the
        // expected value.
        EXPECT_EQ(own.ZipPart.Str(), AddressKeyParts.ZipPart.Str());
        EXPECT_EQ(own.HouseNumber, c.house);
        EXPECT_EQ(own.AptSum, c.apt);
        EXPECT_EQ(Street_Storage(), street_before);
        EXPECT_EQ(AddressKeyParts.ZipPart.Str(), zip_before);
        EXPECT_EQ(AddressKeyParts.HouseNumber, house_before);
        EXPECT_EQ(AddressKeyParts.AptSum, apt_before);
    }
}

// An empty zip has no character that fails the digit test, so it stays empty with length 0 instead
// of becoming four blanks. The hyphen in 123-4 does fail it.
TEST(MatchAddress, ZipPartHoldsTheZipOnlyWhenAllDigits) {
    Match_Address(Address("1 Elm", "", "12345"));
    EXPECT_EQ(AddressKeyParts.ZipPart.Str(), "12345");
    Match_Address(Address("1 Elm", "", "123-4"));
    EXPECT_EQ(AddressKeyParts.ZipPart.Str(), "    ");
    Match_Address(Address("1 Elm", "", ""));
    EXPECT_EQ(AddressKeyParts.ZipPart.Str(), "");
}

TEST(MatchAddress, ShortZipIsFilledWithBlanksWhateverCameBefore) {
    // The size 5 is given because the text starts with a byte 0, which would otherwise end it. The
    // length byte and the digits are separate literals, since a hex escape would take the digits
    // after it as its own.
    const struct {
        const char* zip;
        std::string positions1to5;
    } cases[] = {
        {"", std::string("\0    ", 5)},
        {"1",
         "\x01"
         "1   "},
        {"12",
         "\x02"
         "12  "},
        {"123",
         "\x03"
         "123 "},
        {"1234",
         "\x04"
         "1234"},
    };
    for (const auto& c : cases) {
        Match_Address(Address("1 Elm", "", "98765"));  // leaves longer text behind
        EXPECT_EQ(Match_Address(Address("1 Elm", "", c.zip)).Str().substr(0, 5), c.positions1to5) << c.zip;
    }
}

TEST(MatchAddress, WritingsThatKeyAlikeOrApart) {
    const struct {
        AddressRecord a, b;
        bool same;
    } cases[] = {
        {Address("123 Main St", "", "12345"), Address("123 Main St  ", "", "12345"), true},
        {Address("123 Main St", "", "12345"), Address("123 Main St", "PO Box 9", "12345"), true},
        {Address("123 Main St", "", "12345"), Address("123 MAIN ST.", "", "12346"), true},
        {Address("12 Elm Ave", "Apt 4", "02134"), Address("12 Elm Av.", "Unit 4", "02134"), true},
        // STREET is no street word, so it leaves a different street code
        {Address("123 Main St", "", "12345"), Address("123 Main Street", "", "12345"), false},
        // "#4" carries no designator: the 4 is no apartment
        {Address("12 Elm Ave", "Apt 4", "02134"), Address("12 Elm Ave", "#4", "02134"), false},
    };
    for (const auto& c : cases) {
        const std::string a = Match_Address(c.a).Str();
        const std::string b = Match_Address(c.b).Str();
        EXPECT_EQ(a == b, c.same) << c.a.Line1.Str() << " / " << c.b.Line1.Str() << " " << c.b.Line2.Str();
    }
}

TEST(MatchAddress, CityAndStateDoNotEnterTheKey) {
    AddressRecord a = Address("9 Oak Rd", "", "11111");
    AddressRecord b = a;
    b.City = "Springfield";
    b.State = "IL";
    EXPECT_EQ(Match_Address(a).Str(), Match_Address(b).Str());
}

TEST(MatchAddress, AnyBytesGiveAThirteenByteKeyAndFreeTheTable) {
    // A fixed seed repeats the same records on each run, so a failure can be reproduced.
    std::mt19937 random(12345);
    auto bytes = [&](int max) {
        // Lengths run from 0 to max inclusive, and the bytes include 0, blanks, "|" and values
        // above 127.
        std::string s(random() % (max + 1), '\0');
        for (char& c : s) c = static_cast<char>(random() % 256);
        return s;
    };
    // Each call takes the word table's storage and gives it back; a block kept by some call could
    // leave the largest free one smaller at the end.
    const std::size_t free_before = Largest_Free_Block();
    for (int i = 0; i < 2000; ++i) {
        AddressRecord r;
        // The limits here and below exceed the fields' capacities (60 against 40, 20 against 15, 3
        // against 2, 6 against 5), so overlong input is tried too.
        r.Line1 = bytes(60);
        r.Line2 = bytes(60);
        r.City = bytes(20);
        r.State = bytes(3);
        r.Zip = bytes(6);
        const std::string first = Match_Address(r).Str();
        EXPECT_EQ(first.size(), 13u);
        // The second call starts from the parts the first one left, which must not change the key.
        EXPECT_EQ(Match_Address(r).Str(), first);
    }
    EXPECT_EQ(Largest_Free_Block(), free_before);
}

TEST(DigitHelpers, Table) {
    // The empty text is all digits, as nothing fails the test, but not mostly digits, as 0 is not
    // more than 0. 1A2B ties at two against two, which is not a majority. Digit_Value skips other
    // characters and wraps at 16 bits, so 65536 gives 0.
    const struct {
        const char* text;
        bool all, mostly;
        int value;
    } cases[] = {
        {"", true, false, 0},    {"123", true, true, 123},      {"12A", false, true, 12}, {"1A2B", false, false, 12},
        {"A1", false, false, 1}, {"40000", true, true, -25536}, {"65536", true, true, 0}, {"1234", true, true, 1234},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(All_Digits(Text(c.text)), c.all) << c.text;
        EXPECT_EQ(Mostly_Digits(Text(c.text)), c.mostly) << c.text;
        EXPECT_EQ(Digit_Value(Text(c.text)), c.value) << c.text;
    }
}

TEST(CodeStreetWord, OrdinalsKeptPlainNumbersBlank) {
    // A word that starts with a digit keeps its first five characters if it contains ST, ND, RD or
    // TH, so 1000TH becomes 1000T; otherwise it gives five blanks, as 4B does. Other words, the
    // empty one included, go through the phonetic code.
    const struct {
        const char* word;
        const char* code;
    } cases[] = {
        {"42ND", "42ND"}, {"5TH", "5TH"},  {"1000TH", "1000T"}, {"1ST", "1ST"},    {"3RD", "3RD"},
        {"42", "     "},  {"4B", "     "}, {"", "     "},       {"MAIN", "5    "}, {"ELM", "45   "},
    };
    for (const auto& c : cases) EXPECT_EQ(Code_Street_Word(Text(c.word)).Str(), c.code) << c.word;
}

}  // namespace
