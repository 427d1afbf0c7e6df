/*
 * Pins down how a header's column names are matched to the parts of a record: an exact name before
 * a folded one, aliases only where no name was given, and two matches at one step reported as
 * ambiguous. The lookups run over tables of cases, while another test walks the whole alias table
 * for names that two parts would share.
 */
#include "keying/column_names.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace matchkey;

namespace {

using How = ColumnFound::How;

TEST(ColumnNames, FoundByTheirNamesInExports) {
    const std::vector<std::string> shop = {"First Name", "Full Name", "Address 1", "Address 2",
                                           "City",       "State",     "Zip Code"};
    const std::vector<std::string> crm = {"id", "Street Address", "Address Line 2", "Town", "ST", "POSTAL_CODE"};
    // LINE1 and line1 differ only in case, so the exact step has to choose index 1. Neither Zip
    // nor ZIP is exactly "zip", so both match at the folded step and the search is ambiguous.
    const std::vector<std::string> plain = {"LINE1", "line1", "Zip", "ZIP", "name"};
    const struct {
        const char* what;
        // A reference to one of the vectors above, which have to outlive the table.
        const std::vector<std::string>& header;
        RecordPart part;
        std::optional<std::string_view> given;
        How how;
        // Counted from 0; -1 where nothing is found, and the first of the two where the result is
        // ambiguous.
        int column;
    } cases[] = {
        {"an alias", shop, RecordPart::Line1, std::nullopt, How::Alias, 2},
        {"the second line's alias", shop, RecordPart::Line2, std::nullopt, How::Alias, 3},
        {"the own name, case aside", shop, RecordPart::City, std::nullopt, How::Folded, 4},
        {"blanks aside", shop, RecordPart::Zip, std::nullopt, How::Alias, 6},
        {"Full Name, not First Name", shop, RecordPart::Name, std::nullopt, How::Alias, 1},
        {"underscores and case aside", crm, RecordPart::Zip, std::nullopt, How::Alias, 5},
        {"another export's names", crm, RecordPart::Line1, std::nullopt, How::Alias, 1},
        {"a short state", crm, RecordPart::State, std::nullopt, How::Alias, 4},
        {"the exact name wins over one in another case", plain, RecordPart::Line1, std::nullopt, How::Exact, 1},
        {"a given name exactly wins", plain, RecordPart::Zip, "ZIP", How::Exact, 3},
        {"a given name, case aside", plain, RecordPart::Name, "NAME", How::Folded, 4},
        {"a given name is never replaced by an alias", shop, RecordPart::Line1, "street", How::None, -1},
        {"two columns equal case aside", plain, RecordPart::Zip, std::nullopt, How::Ambiguous, 2},
        {"none", crm, RecordPart::Name, std::nullopt, How::None, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ColumnFound found = Find_Column(c.header, c.part, c.given);
        EXPECT_EQ(found.Found, c.how);
        EXPECT_EQ(found.Column, c.column);
        // The one ambiguous case has its zip columns at 2 and 3. Another such case would need an
        // expected Other of its own.
        if (c.how == How::Ambiguous) {
            EXPECT_EQ(found.Other, 3);
        }
    }
}

TEST(ColumnNames, FoldingIgnoresCaseBlanksUnderscoresAndHyphens) {
    EXPECT_EQ(Folded_Name("Address Line-1"), "addressline1");
    EXPECT_EQ(Folded_Name("ZIP_CODE\t"), "zipcode");
    // ß is the two bytes C3 9F in UTF-8, and both are kept. The expected literal is split because
    // an e straight after \x9F would be read as a further hex digit.
    EXPECT_EQ(Folded_Name("Straße"),
              "stra\xC3\x9F"
              "e");  // only ASCII changes case
}

// Folded, each alias is no part's own name and belongs to one part alone:
// otherwise one column could be read as two parts.
TEST(ColumnNames, EveryAliasBelongsToOnePart) {
    std::map<std::string, RecordPart> owner;
    for (RecordPart part : RecordParts) {
        EXPECT_EQ(Part_Named(Part_Name(part)), part);
        // The parts' own names go in first, so that an alias folding to one of them fails to be
        // inserted below.
        owner.emplace(std::string(Part_Name(part)), part);
    }
    for (RecordPart part : RecordParts) {
        for (std::string_view alias : Part_Aliases(part)) {
            // The insertion also fails where one part lists two aliases that fold alike.
            EXPECT_TRUE(owner.emplace(Folded_Name(alias), part).second) << alias << " twice";
        }
    }
}

// Where line 2 has no column, the one that most likely holds it all the same.
TEST(ColumnNames, LikelySecondLine) {
    const struct {
        std::vector<std::string> header;
        int line1;
        std::vector<int> used;
        int likely;
    } cases[] = {
        {{"Billing Address1", "Billing Addr2", "Billing Address 2"}, 0, {}, 2},
        {{"Street Address", "Street Address2", "City"}, 0, {}, 1},
        {{"Address Line 1", "Apt No", "Suite"}, 0, {}, 1},  // the first with a word for a unit
        {{"Street", "Unit Count"}, 0, {1}, -1},             // used by another part
        {{"Street", "City", "Zip"}, 0, {}, -1},
        {{"Street", "Apt"}, -1, {}, -1},
    };
    // The second column's name labels a failure, so each header needs at least two columns.
    for (const auto& c : cases) EXPECT_EQ(Likely_Second_Line(c.header, c.line1, c.used), c.likely) << c.header[1];
}

}  // namespace
