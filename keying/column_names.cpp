/*
 * Matches a list's header names to the parts of a record. Find_Column makes up to three kinds of
 * pass over the header, each through Columns_Where with its own comparison, and stops at the first
 * that yields a column or an ambiguity. The name and alias tables behind it are indexed by the
 * numeric value of RecordPart.
 */
#include "keying/column_names.h"

#include <vector>

namespace matchkey {

namespace {

// Indexed by RecordPart's value, as Aliases is below: a change to the enum's order needs the same
// change in both.
constexpr std::array<std::string_view, 6> PartNames = {"line1", "line2", "city", "state", "zip", "name"};

// The names of spreadsheet, CRM, shop and mailing-service exports, as they
// are shown; they are compared folded.
// clang-format off
constexpr std::string_view Line1Aliases[] = {
    "Address 1", "Address Line 1", "Addr 1", "Street Address", "Street Address 1", "Street", "Street 1", "Address",
    "Mailing Address", "Mailing Street"};
constexpr std::string_view Line2Aliases[] = {"Address 2", "Address Line 2", "Addr 2",    "Street Address 2",
                                             "Street 2",  "Apartment",      "Apt",       "Suite"};
constexpr std::string_view CityAliases[] = {"Town", "Locality", "Mailing City"};
constexpr std::string_view StateAliases[] = {"ST",         "Province",          "Region",       "State/Province",
                                             "State Code", "State or Province", "Mailing State", "Mailing State/Province"};
// Folding keeps the slash, so "ZIP/Postal Code" becomes "zip/postalcode" and needs its own entry
// beside "Postal Code".
constexpr std::string_view ZipAliases[] = {"ZIP Code", "Postal Code",     "Postcode",    "ZIP5",
                                           "Postal",   "ZIP/Postal Code", "Mailing ZIP", "Mailing Postal Code",
                                           "Mailing ZIP/Postal Code"};
constexpr std::string_view NameAliases[] = {"Full Name", "Contact Name", "Customer Name", "Person Name", "Addressee"};
// clang-format on

constexpr std::array<std::span<const std::string_view>, 6> Aliases = {Line1Aliases, Line2Aliases, CityAliases,
                                                                      StateAliases, ZipAliases,   NameAliases};

// The columns whose name passes matches, as ColumnFound says: the first,
// and a second one where there is one.
template <typename Matches>
ColumnFound Columns_Where(std::span<const std::string> header, ColumnFound::How how, Matches matches) {
    ColumnFound found;
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (!matches(header[c])) continue;
        // A second match ends the scan. Column keeps the first match even then, so a caller has to
        // test Found, not just whether Column is negative.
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
    // An empty name that was given still counts as given; only nullopt falls back to the part's
    // own name.
    const std::string_view wanted = given ? *given : Part_Name(part);
    ColumnFound found = Columns_Where(header, How::Exact, [&](const std::string& name) { return name == wanted; });
    // Ambiguous also returns here, so two exact duplicates are never settled by a looser step.
    if (found.Found != How::None) return found;
    // Folded once, in header order, since each alias scans it again; the indexes found are
    // therefore valid for the original header too.
    std::vector<std::string> folded_header;
    folded_header.reserve(header.size());
    for (const std::string& name : header) folded_header.push_back(Folded_Name(name));
    const auto folded_as = [&](How how, std::string_view name) {
        const std::string folded = Folded_Name(name);
        return Columns_Where(folded_header, how, [&](const std::string& column) { return column == folded; });
    };
    found = folded_as(How::Folded, wanted);
    if (found.Found != How::None || given) return found;
    // Ambiguity is judged per alias: with "Street" and "Address 1" both in the header, Line1 takes
    // "Address 1", which is listed earlier.
    for (std::string_view alias : Part_Aliases(part)) {
        found = folded_as(How::Alias, alias);
        if (found.Found != How::None) return found;
    }
    return found;
}

}  // namespace matchkey
