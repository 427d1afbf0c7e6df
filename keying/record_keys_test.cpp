#include "keying/record_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/cp437.h"
#include "keying/match_values.h"
#include "matchkey/address_key.h"
#include "matchkey/name_key.h"

using namespace matchkey;

namespace {

// What the key code itself gives for fields already in code page 437.
AddressKeyResult Direct_Address_Key(std::string_view line1, std::string_view line2, std::string_view city,
                                    std::string_view state, std::string_view zip) {
    AddressRecord record;
    record.Line1 = line1;
    record.Line2 = line2;
    record.City = city;
    record.State = state;
    record.Zip = zip;
    const AddressKey key = Match_Address(record);
    AddressKeyResult result;
    std::memcpy(result.Key.data(), key.Chars, AddressKeyBytes);
    result.ZipPart = AddressKeyParts.ZipPart.Str();
    result.StreetPart = AddressKeyParts.StreetPart.Str();
    result.HouseNumber = AddressKeyParts.HouseNumber;
    result.AptSum = AddressKeyParts.AptSum;
    return result;
}

struct AddressCase {
    const char* what;
    AddressFields utf8;
    // The same fields as the form would hold them: code page 437, cut.
    const char* line1;
    const char* line2;
    const char* city;
    const char* state;
    const char* zip;
};

const std::string Long = std::string(45, 'A') + " ST";

const AddressCase AddressCases[] = {
    {"plain ASCII",
     {"123 Main St", "Apt 4B", "Springfield", "IL", "12345"},
     "123 Main St",
     "Apt 4B",
     "Springfield",
     "IL",
     "12345"},
    {"letters outside ASCII are keyed in code page 437",
     {"12 Rue de l'\xC3\x89glise", "", "Z\xC3\xBCrich", "", "80\xC2\xBD"},
     "12 Rue de l'\x90glise",
     "",
     "Z\x81rich",
     "",
     "80\xAB"},
    {"characters the code page lacks become ?",
     {"5 \xE2\x82\xAC St", "\xE6\x9D\xB1 Apt 3", "", "", "1234\xF0\x9F\x98\x80"},
     "5 ? St",
     "? Apt 3",
     "",
     "",
     "1234?"},
    {"bytes that are no UTF-8 become ?",
     {"9 \xFF\xFE Ave", "\xC3", "Bad\x80", "", "12\xE2\x82"},
     "9 ?? Ave",
     "?",
     "Bad?",
     "",
     "12??"},
    {"fields are cut to what the form takes (39 characters a line, of the 40 the record holds)",
     {Long, Long, "Abcdefghijklmnopqrstuvwxyz", "ILL", "1234567"},
     "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
     "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
     "Abcdefghijklmno",
     "IL",
     "12345"},
    {"cutting counts characters, not bytes",
     {"", "",
      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
      "\xC3\xA9\xC3\xA9",
      "", ""},
     "",
     "",
     "\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82",
     "",
     ""},
    {"every field empty", {"", "", "", "", ""}, "", "", "", "", ""},
    {"a box", {"PO Box 77", "", "", "", "9"}, "PO Box 77", "", "", "", "9"},
};

TEST(RecordKeys, AddressKeyIsTheFormsKeyOfTheConvertedFields) {
    AddressKeyResult result;  // reused, as front ends do
    for (const AddressCase& c : AddressCases) {
        SCOPED_TRACE(c.what);
        Key_Address(c.utf8, result);
        const AddressKeyResult direct = Direct_Address_Key(c.line1, c.line2, c.city, c.state, c.zip);
        EXPECT_EQ(result.Key, direct.Key);
        EXPECT_EQ(result.ZipPart, direct.ZipPart);  // ASCII in every case here
        EXPECT_EQ(result.StreetPart, direct.StreetPart);
        EXPECT_EQ(result.HouseNumber, direct.HouseNumber);
        EXPECT_EQ(result.AptSum, direct.AptSum);
    }
}

// The view the batch tool writes from gives what the result gives, once its
// code page 437 parts are made UTF-8 and its key hexadecimal.
TEST(RecordKeys, ViewMatchesTheResult) {
    AddressKeyResult result;
    AddressKeyView view;
    for (const AddressCase& c : AddressCases) {
        SCOPED_TRACE(c.what);
        Key_Address(c.utf8, result);
        Key_Address(c.utf8, view);
        EXPECT_EQ(0, std::memcmp(view.Key, result.Key.data(), AddressKeyBytes));
        char out[4 * AddressPartCapacity * MaxUtf8PerCp437];  // room the compiler sees is enough
        EXPECT_EQ(std::string(out, Write_Utf8(out, view.ZipPart)), result.ZipPart);
        EXPECT_EQ(std::string(out, Write_Utf8(out, view.StreetPart)), result.StreetPart);
        EXPECT_EQ(view.HouseNumber, result.HouseNumber);
        EXPECT_EQ(view.AptSum, result.AptSum);
        char hex[2 * AddressKeyBytes];
        EXPECT_EQ(std::string(hex, Write_Address_Key_Hex(hex, view.Key)), Key_Hex(result.Key));
    }
}

// Every code page 437 character, alone and after ASCII of every length up to
// 9 (the words the ASCII case copies at a time): below 0x80 the byte itself,
// above it the character the screen shows.
// A key's view stays as it was keyed while the same fields are matched
// under every rule and another address is keyed by the form programs'
// Match_Address: nothing writes to the view's storage behind its holder
// (123 W ST once had its street part changed from blanks while the house
// number stayed).
TEST(RecordKeys, ViewStaysWhileTheAddressIsMatched) {
    const AddressFields cases[] = {
        {"123 W St", "", "", "", ""},
        {"123 W St", "", "Springfield", "IL", "62704"},
        {"PO Box 12", "", "Salem", "MA", "01970"},
        {"12 Main St", "Apt 4B", "", "", "12345"},
    };
    for (const AddressFields& fields : cases) {
        SCOPED_TRACE(fields.Line1);
        AddressKeyView view;
        Key_Address(fields, view);
        AddressKeyResult expected;
        Key_Address(fields, expected);
        const std::string key(reinterpret_cast<const char*>(view.Key), AddressKeyBytes);
        AddressMatch match;
        for (const MatchRule rule : {MatchRule::Address, MatchRule::Person, MatchRule::Household})
            Address_Match_Value(rule, fields, {"Jane Roe", {}, {}, {}, {}}, match);
        AddressRecord other;
        other.Line1 = "23 Elm Ave";
        other.Line2 = "Unit 9";
        other.Zip = "98765";
        Match_Address(other);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Key), AddressKeyBytes), key);
        EXPECT_EQ(std::memcmp(view.Key, expected.Key.data(), AddressKeyBytes), 0);
        EXPECT_EQ(view.ZipPart, expected.ZipPart);
        EXPECT_EQ(view.StreetPart, expected.StreetPart);
        EXPECT_EQ(view.HouseNumber, expected.HouseNumber);
        EXPECT_EQ(view.AptSum, expected.AptSum);
    }
}

TEST(RecordKeys, Utf8OfEveryCp437Character) {
    for (unsigned b = 0; b < 256; ++b) {
        std::string one_utf8;
        if (b < 0x80) {
            one_utf8 = std::string(1, static_cast<char>(b));
        } else {
            Append_Utf8(one_utf8, Cp437ToUnicode[b]);
        }
        for (std::size_t lead = 0; lead <= 9; ++lead) {
            const std::string cp437 = std::string(lead, 'x') + static_cast<char>(b);
            char out[16 * MaxUtf8PerCp437];
            std::memset(out, '#', sizeof out);
            char* const end = Write_Utf8(out, cp437);
            EXPECT_EQ(std::string(out, end), std::string(lead, 'x') + one_utf8) << "byte " << b << ", lead " << lead;
            EXPECT_EQ(*end, '#');
        }
    }
}

// Every length, so that the eight bytes looked at together fall everywhere.
TEST(RecordKeys, KeyHexOfEveryLength) {
    std::uint8_t key[40];
    for (std::size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::size_t length = 0; length <= sizeof key; ++length) {
        std::string expected;
        for (std::size_t i = 0; i < length; ++i) {
            static constexpr char Digits[] = "0123456789abcdef";
            expected += Digits[key[i] >> 4];
            expected += Digits[key[i] & 15];
        }
        char out[2 * sizeof key + 1];
        std::memset(out, '#', sizeof out);
        char* const end = Write_Key_Hex(out, key, length);
        EXPECT_EQ(std::string(out, end), expected) << "length " << length;
        EXPECT_EQ(*end, '#') << "length " << length;
        std::string appended = "x";
        Append_Key_Hex(appended, key, length);
        EXPECT_EQ(appended, "x" + expected);
    }
}

TEST(RecordKeys, ShownText) {
    AddressKeyResult result;
    Key_Address({"123 Main St.", "Apt 4B", "Springfield", "IL", "12345"}, result);
    EXPECT_EQ(Key_Hex(result.Key), "05313233343520202020202005");
    EXPECT_EQ(result.ZipPart, "12345");
    EXPECT_EQ(result.StreetPart, "5    ");
    EXPECT_EQ(result.HouseNumber, 123);
    EXPECT_EQ(result.AptSum, 5);

    Key_Address({"12 Main St", "", "", "", "12A"}, result);
    EXPECT_EQ(result.ZipPart, "    ");
}

TEST(RecordKeys, NameKey) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string cp437;
    } cases[] = {
        {"plain", "Mr. John Q. Public Jr.", "Mr. John Q. Public Jr."},
        {"outside ASCII", "Jos\xC3\xA9 M\xC3\xBCller", "Jos\x82 M\x81ller"},
        {"no code page 437 form", "\xE5\xB1\xB1\xE7\x94\xB0 Taro", "?? Taro"},
        {"invalid UTF-8", "Ann\xFF Lee", "Ann? Lee"},
        {"cut at 255 characters", std::string(300, 'B') + " Smith", std::string(255, 'B')},
        {"empty", "", ""},
    };
    NameKeyResult result;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Key_Name(c.utf8, result);
        Text text;
        text = c.cp437;
        const NameKey direct = Match_Name(text);
        EXPECT_EQ(0, std::memcmp(result.Key.data(), direct.Chars, NameKeyBytes));
    }
    Key_Name("Mr. John Q. Public Jr.", result);
    EXPECT_EQ(Key_Hex(result.Key), "3134322020323520205100");
}

}  // namespace

namespace {

// ASCII text of every length up to 20, whole or cut to max, with one "é"
// (0x82 in code page 437) or one byte that is no UTF-8 at every place: the
// words the conversion copies at a time must miss neither.
TEST(Utf8ToCp437, EveryLengthWithANonAsciiByteAnywhere) {
    const struct {
        const char* name;
        std::string utf8;
        char cp437;
    } odd[] = {{"none", "", 0}, {"two-byte character", "\xc3\xa9", '\x82'}, {"no UTF-8", "\xff", '?'}};
    for (const auto& c : odd) {
        for (std::size_t length = 0; length <= 20; ++length) {
            for (std::size_t place = 0; place <= length; ++place) {
                if (c.utf8.empty() && place > 0) break;
                std::string utf8, expected;
                for (std::size_t i = 0; i < length; ++i) {
                    utf8 += static_cast<char>('a' + i);
                    expected += static_cast<char>('a' + i);
                }
                utf8.insert(place, c.utf8);
                if (!c.utf8.empty()) expected.insert(place, 1, c.cp437);
                EXPECT_EQ(Is_Utf8(utf8), c.cp437 != '?') << c.name << ", length " << length << ", place " << place;
                for (const std::size_t max : {expected.size(), expected.size() + 5, expected.size() / 2}) {
                    char out[64];
                    std::memset(out, '#', sizeof out);
                    const std::size_t written = Utf8_To_Cp437(utf8, out, max);
                    EXPECT_EQ(std::string(out, written), expected.substr(0, max))
                        << c.name << ", length " << length << ", place " << place << ", max " << max;
                    EXPECT_EQ(out[written], '#') << "wrote past the text: " << c.name << ", length " << length;
                }
            }
        }
    }
}

// What is told to be no UTF-8 is what the keying reads as "?" for that: not
// a character the code page lacks.
TEST(Utf8ToCp437, WhatIsNoUtf8) {
    const struct {
        const char* what;
        std::string text;
        bool utf8;
    } cases[] = {
        {"Latin-1", "San Jos\xE9, CA", false},
        {"Windows-1252 quotes",
         "\x93"
         "Bob\x94 Smith",
         false},
        {"a sequence cut at the end", "Jos\xC3", false},
        {"a continuation byte alone",
         "a\x80"
         "b",
         false},
        {"an overlong \"|\"",
         "5 Oak St\xE0\x81\xBC"
         "Apt 4",
         false},
        {"an overlong \"/\" in two bytes", "a\xC0\xAF", false},
        {"an encoded surrogate", "a\xED\xA0\x80", false},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80", false},
        {"the last code point", "a\xF4\x8F\xBF\xBF", true},
        {"the last before the surrogates", "a\xED\x9F\xBF", true},
        {"a character without a code page 437 form", "\xE2\x82\xAC 5", true},
        {"a NUL byte", std::string("a\0b", 3), true},
        {"empty", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Is_Utf8(c.text), c.utf8) << c.what;
}

// Text for the screen: every character one cell, whatever its UTF-8 length.
TEST(RecordKeys, Cp437TextForTheScreen) {
    EXPECT_EQ(Cp437_Text("Z\xC3\xBCrich"), "Z\x81rich");  // ü
    EXPECT_EQ(Cp437_Text("\xE2\x82\xAC 5"), "? 5");       // € has no code
    EXPECT_EQ(Cp437_Text("a\xFF"
                         "b"),
              "a?b");  // no UTF-8
    // A broken sequence is one "?"; an overlong form is no character but bytes that begin none.
    EXPECT_EQ(Cp437_Text("a\xE2\x82"
                         "b\xE2\x82"),
              "a?b?");
    EXPECT_EQ(Cp437_Text("\xE0\x81\xBC|\xF0\x9F\x98"), "???|?");
    EXPECT_EQ(Cp437_Text(std::string(300, 'x')), std::string(300, 'x'));
    EXPECT_EQ(Cp437_Text(""), "");
}

}  // namespace
