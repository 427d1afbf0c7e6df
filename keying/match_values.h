// What records are matched on. A match key alone groups whole streets: the
// address key holds the street and four zip digits, not the house number.
// Matching compares the components of the address and of the name instead
// (keying/match_compare.h):
//
//   street     the address key alone (every house of a street in a zip)
//   address    the same delivery address: house number, street name, type
//              and directions, unit, box or route, and a place that agrees
//              (the zip, or where one is missing the city and state)
//   person     address, and the same person's name
//   household  address, and a surname shared
//   name       the name alone, for lists without addresses
//
// A record's match value is its block (only records of one block are
// compared: the house number and a phonetic code of the street's name, or
// the key for street and name) and its fields (what the comparison reads).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keying/address_parts.h"
#include "keying/match_fields.h"
#include "keying/name_parts.h"
#include "keying/record_keys.h"

namespace matchkey {

enum class MatchRule : std::uint8_t { Street, Address, Person, Household, Name };

// "street", "address", "person", "household", "name"; nullopt for others.
std::optional<MatchRule> Match_Rule_Named(std::string_view name);
std::string_view Match_Rule_Name(MatchRule rule);
bool Rule_Needs_Address(MatchRule rule);
bool Rule_Needs_Name(MatchRule rule);

struct MatchValue {
    std::uint64_t Block[2] = {0, 0};
    MatchFields Fields;

    friend bool operator==(const MatchValue&, const MatchValue&) = default;
};
inline constexpr std::size_t MatchValueWords = sizeof(MatchValue) / sizeof(std::uint64_t);
static_assert(sizeof(MatchValue) % sizeof(std::uint64_t) == 0);

// What a record was matched on: the components of its address and name, as
// --explain shows them.
struct AddressMatch {
    AddressParts Parts;
    NameParts Name;
};

// The match value of a record under a rule. For street and name the key
// alone is read (AddressKeyBytes or NameKeyBytes); for the others the
// address, and for person and household the name too.
MatchValue Key_Match_Value(MatchRule rule, const std::uint8_t* key, std::size_t bytes);
// texts: whether match.Parts gets the texts --explain shows (Explain_Values
// reads them) or only the parts compared.
MatchValue Address_Match_Value(MatchRule rule, const AddressFields& fields, const NameFields& name, AddressMatch& match,
                               PartTexts texts = PartTexts::Shown);
// The name rule's value: the name alone.
MatchValue Name_Match_Value(const NameFields& name, NameParts& parts);

// The columns --explain adds for a rule (what the record was matched on:
// the address's components, and the name's for person and household), and
// a record's values of them, as views into match.
std::span<const std::string_view> Explain_Columns(MatchRule rule);
void Explain_Values(MatchRule rule, const AddressMatch& match, std::vector<std::string_view>& values);

// A record's match as one text, for a database's GROUP BY and index: the
// components that must be equal for records to match exactly, with "|"
// between. Records with equal texts match (but for records with nothing to
// match on, no street, box or route found, which match none); records whose
// texts differ may still match (a typing error, a zip missing on one side),
// which the comparison decides.
std::string Match_Text(MatchRule rule, const MatchValue& value);

}  // namespace matchkey
