/*
 * Checks the conversion against a table of byte strings, and the name lookup against spellings
 * that differ in case and dashes. The table covers one-, two- and three-byte results, a start past
 * the first byte and input that must stay as it is.
 */
#include "apps/matchkey/input_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(InputEncoding, SingleBytesBecomeUtf8) {
    const struct {
        InputEncoding encoding;
        std::string in;
        std::size_t from;
        std::string out;
    } cases[] = {
        {InputEncoding::Latin1, "Caf\xE9", 0, "Caf\xC3\xA9"},
        {InputEncoding::Latin1, "\x80\xFF", 0, "\xC2\x80\xC3\xBF"},
        {InputEncoding::Cp1252, "\x80 \x93x\x94 \x9F", 0, "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC5\xB8"},
        {InputEncoding::Cp1252, "\x81\x8D\x8F\x90\x9D", 0,
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},            // undefined: C1
        {InputEncoding::Cp1252, "\xE9\xE9", 1, "\xE9\xC3\xA9"},  // only from `from` on
        {InputEncoding::Cp1252, "plain,ascii\n", 0, "plain,ascii\n"},
        {InputEncoding::Utf8, "\xE9", 0, "\xE9"},  // as it came: the reading tells bytes that are no UTF-8
    };
    for (const auto& c : cases) {
        // The conversion works in place, so it gets a copy and c.in stays whole for the failure
        // message.
        std::string text = c.in;
        Convert_To_Utf8(text, c.from, c.encoding);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(InputEncoding, Names) {
    // An empty optional equals no enumerator, so an unrecognised name fails the comparison here
    // instead of throwing.
    EXPECT_EQ(Input_Encoding_Named("UTF-8"), InputEncoding::Utf8);
    EXPECT_EQ(Input_Encoding_Named("windows-1252"), InputEncoding::Cp1252);
    EXPECT_EQ(Input_Encoding_Named("CP1252"), InputEncoding::Cp1252);
    EXPECT_EQ(Input_Encoding_Named("ISO-8859-1"), InputEncoding::Latin1);
    EXPECT_EQ(Input_Encoding_Named("latin1"), InputEncoding::Latin1);
    EXPECT_EQ(Input_Encoding_Named("koi8-r"), std::nullopt);
    EXPECT_EQ(Input_Encoding_Named(""), std::nullopt);
}

}  // namespace
