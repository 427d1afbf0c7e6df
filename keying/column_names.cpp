#include "keying/column_names.h"

#include <algorithm>
#include <vector>

namespace matchkey {

namespace {

// Indexed by the value of RecordPart, as Aliases is, so the order of both must be the enum's:
// "zip" and ZipAliases both stand at index 4.
constexpr std::array<std::string_view, 10> PartNames = {"line1", "line2", "city",   "state", "zip",
                                                        "name",  "first", "middle", "last",  "suffix"};

// The names of spreadsheet, CRM, shop and mailing-service exports, as they
// are shown; they are compared folded.
// clang-format off
// A shop's export has billing and shipping addresses: billing is taken, in
// every part alike, being first.
constexpr std::string_view Line1Aliases[] = {
    "Address 1", "Address Line 1", "Addr 1", "Street Address", "Street Address 1", "Street", "Street 1", "Address",
    "Mailing Address", "Mailing Address Line 1", "Mailing Street", "Billing Address1", "Billing Street",
    "Shipping Address1", "Shipping Street"};
constexpr std::string_view Line2Aliases[] = {
    "Address 2", "Address Line 2", "Addr 2", "Street Address 2", "Street 2", "Apartment", "Apt", "Suite", "Unit",
    "Mailing Address 2", "Mailing Address Line 2", "Billing Address2", "Shipping Address2"};
constexpr std::string_view CityAliases[] = {"Town", "Locality", "Mailing City", "Billing City", "Shipping City"};
constexpr std::string_view StateAliases[] = {
    "ST", "Province", "Region", "State/Province", "State Code", "State or Province", "Mailing State",
    "Mailing State/Province", "Billing State", "Billing Province", "Shipping State", "Shipping Province"};
constexpr std::string_view ZipAliases[] = {
    "ZIP Code", "Postal Code", "Postcode", "ZIP5", "ZIP+4", "Postal", "ZIP/Postal Code", "Mailing ZIP",
    "Mailing Postal Code", "Mailing ZIP/Postal Code", "Billing Zip", "Billing Postal Code", "Shipping Zip",
    "Shipping Postal Code"};
constexpr std::string_view NameAliases[] = {"Full Name", "Contact Name", "Customer Name", "Person Name", "Addressee",
                                            "Billing Name", "Shipping Name"};
constexpr std::string_view FirstAliases[] = {"First Name", "Given Name", "Forename", "Billing First Name",
                                             "Shipping First Name"};
constexpr std::string_view MiddleAliases[] = {"Middle Name", "Middle Initial", "MI"};
constexpr std::string_view LastAliases[] = {"Last Name", "Surname", "Family Name", "Billing Last Name",
                                            "Shipping Last Name"};
constexpr std::string_view SuffixAliases[] = {"Name Suffix", "Generation"};
// clang-format on

constexpr std::array<std::span<const std::string_view>, 10> Aliases = {
    Line1Aliases, Line2Aliases, CityAliases,   StateAliases, ZipAliases,
    NameAliases,  FirstAliases, MiddleAliases, LastAliases,  SuffixAliases};

// The columns whose name passes matches, as ColumnFound says: the first,
// and a second one where there is one.
template <typename Matches>
ColumnFound Columns_Where(std::span<const std::string> header, ColumnFound::How how, Matches matches) {
    // Column must start out negative, as a value of 0 or more marks that a match was already seen.
    // On a second match the first stays in Column, the second goes to Other, and the search ends,
    // so a third is not reported.
    ColumnFound found;
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (!matches(header[c])) continue;
        if (found.Column >= 0) {
            found.Found = ColumnFound::How::Ambiguous;
            found.Other = static_cast<int>(c);
            return found;
        }
        found.Found = how;
        found.Column = static_cast<int>(c);
    }
    return found;
}

}  // namespace

std::string_view Part_Name(RecordPart part) { return PartNames[static_cast<std::size_t>(part)]; }

// The name must be exactly as in PartNames: "zip" names a part, "Zip" gives nullopt.
std::optional<RecordPart> Part_Named(std::string_view name) {
    for (RecordPart part : RecordParts) {
        if (Part_Name(part) == name) return part;
    }
    return std::nullopt;
}

std::span<const std::string_view> Part_Aliases(RecordPart part) { return Aliases[static_cast<std::size_t>(part)]; }

std::string Lower_Ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = Lower_Ascii(c);
    return lower;
}

// Other punctuation stays, so "Billing_Address-1" and "Billing Address1" both become
// "billingaddress1", while "ZIP+4" becomes "zip+4" and differs from "ZIP4". A name of separators
// alone folds to an empty string.
std::string Folded_Name(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '_' || c == '-') continue;
        folded += Lower_Ascii(c);
    }
    return folded;
}

ColumnFound Find_Column(std::span<const std::string> header, RecordPart part, std::optional<std::string_view> given) {
    using How = ColumnFound::How;
    const std::string_view wanted = given ? *given : Part_Name(part);
    ColumnFound found = Columns_Where(header, How::Exact, [&](const std::string& name) { return name == wanted; });
    // An exact match settles it before folding can make it ambiguous: with columns "zip" and
    // "ZIP", the part zip takes the first as Exact. With "ZIP" and "Zip" nothing is exact, and the
    // folded step reports both as Ambiguous.
    if (found.Found != How::None) return found;
    // Folded once for all the aliases, and in the header's order, so that an index found here is
    // also the column's index in header.
    std::vector<std::string> folded_header;
    folded_header.reserve(header.size());
    for (const std::string& name : header) folded_header.push_back(Folded_Name(name));
    const auto folded_as = [&](How how, std::string_view name) {
        const std::string folded = Folded_Name(name);
        return Columns_Where(folded_header, how, [&](const std::string& column) { return column == folded; });
    };
    found = folded_as(How::Folded, wanted);
    // A name given by the caller is not replaced by an alias: where it matches no column, the
    // result is None.
    if (found.Found != How::None || given) return found;
    // The order of the aliases decides, not that of the columns: with "Address" in column 0 and
    // "Street" in column 1, line1 takes column 1, since "Street" comes earlier in Line1Aliases.
    for (std::string_view alias : Part_Aliases(part)) {
        found = folded_as(How::Alias, alias);
        if (found.Found != How::None) return found;
    }
    return found;
}

int Likely_Second_Line(std::span<const std::string> header, int line1, std::span<const int> used) {
    if (line1 < 0) return -1;
    // Line 1's own name with its 1 made a 2 ("Billing Address1": "Billing
    // Address2"), or with a 2 after it; else a name that says unit.
    std::string second = Folded_Name(header[static_cast<std::size_t>(line1)]);
    // Copied before the last character is changed below: "Address" needs the 2 added ("address2"),
    // "Address 1" needs its 1 replaced ("address1" to "address2").
    std::string after = second + "2";
    if (!second.empty() && second.back() == '1') second.back() = '2';
    constexpr std::string_view UnitWords[] = {"line2", "address2", "addr2", "apt", "suite", "unit", "apartment"};
    int by_word = -1;
    for (std::size_t c = 0; c < header.size(); ++c) {
        const int column = static_cast<int>(c);
        if (column == line1 || std::find(used.begin(), used.end(), column) != used.end()) continue;
        const std::string name = Folded_Name(header[c]);
        if (name == second || name == after) return column;
        for (std::string_view word : UnitWords) {
            if (by_word < 0 && name.find(word) != std::string::npos) by_word = column;
        }
    }
    return by_word;
}

}  // namespace matchkey
