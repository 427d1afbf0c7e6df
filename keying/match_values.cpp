#include "keying/match_values.h"

#include <array>
#include <cstring>

namespace matchkey {

namespace {

constexpr std::array<std::string_view, 5> RuleNames = {"street", "address", "person", "household", "name"};

// Goes on from h, the hash of the text before.
std::uint32_t City_Hash(std::string_view city, std::uint32_t h = 2166136261u) {
    for (char c : city) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// A character of a phonetic code (a blank or a class digit 1 to 6) in 3 bits.
std::uint64_t Code_Bits(std::uint8_t c) {
    if (c == ' ') return 0;
    if (c >= '1' && c <= '6') return static_cast<std::uint64_t>(c - '0');
    return 7;
}

// The name key's parts in one word: the surname code, and for a person the
// given-name code and the middle initial too.
std::uint64_t Name_Core(MatchRule rule, const std::uint8_t* key) {
    std::uint64_t bits = 0;
    const std::size_t codes = rule == MatchRule::Person ? 9 : 5;
    for (std::size_t i = 0; i < codes; ++i) bits = bits << 3 | Code_Bits(key[i]);
    if (rule == MatchRule::Person) bits = bits << 8 | key[9];
    return bits | std::uint64_t{1} << 63;  // never the zero of no name part
}

}  // namespace

std::optional<MatchRule> Match_Rule_Named(std::string_view name) {
    for (std::size_t r = 0; r < RuleNames.size(); ++r) {
        if (RuleNames[r] == name) return static_cast<MatchRule>(r);
    }
    return std::nullopt;
}

std::string_view Match_Rule_Name(MatchRule rule) { return RuleNames[static_cast<std::size_t>(rule)]; }

bool Rule_Needs_Address(MatchRule rule) { return rule != MatchRule::Name; }
bool Rule_Needs_Name(MatchRule rule) {
    return rule == MatchRule::Name || rule == MatchRule::Person || rule == MatchRule::Household;
}

std::size_t Name_Key_Characters_Matched(MatchRule rule) {
    return rule == MatchRule::Person ? 10 : rule == MatchRule::Household ? 5 : 0;
}

std::uint64_t place::Make(int zip4, std::string_view city, std::string_view state) {
    const std::uint64_t zip = zip4 < 0 ? NoZip : static_cast<std::uint64_t>(zip4) << ZipShift;
    if (city.empty()) return zip | NoCity;
    const std::uint32_t h = City_Hash(city);
    return zip | (state.empty() ? h : City_Hash(state, City_Hash(" ", h)));
}

std::string place::City_Of(const StandardAddress& address) {
    if (address.City.empty()) return {};
    return address.State.empty() ? address.City : address.City + ' ' + address.State;
}

MatchValue Key_Match_Value(const std::uint8_t* key, std::size_t bytes) {
    MatchValue value;
    std::memcpy(value.Core, key, std::min(bytes, sizeof value.Core));
    return value;
}

namespace {

// The first four zip digits as the key's zip part holds them: the zip cut to
// five characters, when all of them are digits; -1 when there are none.
int Zip4_Of(std::string_view zip) {
    zip = zip.substr(0, 5);
    if (zip.size() < 4) return -1;
    bool digits = true;  // every character looked at, without a branch on each
    for (char c : zip) digits &= c >= '0' && c <= '9';
    if (!digits) return -1;
    return (zip[0] - '0') * 1000 + (zip[1] - '0') * 100 + (zip[2] - '0') * 10 + (zip[3] - '0');
}

// The street part is written out as text where texts.
MatchValue Value_Of(MatchRule rule, const AddressKeyView& lines, const std::uint8_t* name_key, AddressMatch& parts,
                    bool texts = true) {
    if (texts) {
        parts.StreetPart.resize(lines.StreetPart.size() * MaxUtf8PerCp437);
        parts.StreetPart.resize(
            static_cast<std::size_t>(Write_Utf8(parts.StreetPart.data(), lines.StreetPart) - parts.StreetPart.data()));
    } else {
        parts.StreetPart.clear();
    }
    parts.HouseNumber = lines.HouseNumber;
    parts.AptSum = lines.AptSum;
    parts.Zip4 = Zip4_Of(parts.Standard.Zip);

    MatchValue value;
    char street[8] = {};
    std::memcpy(street, lines.StreetPart.data(), std::min<std::size_t>(lines.StreetPart.size(), 5));
    const auto house = static_cast<std::uint16_t>(lines.HouseNumber);
    street[5] = static_cast<char>(house & 0xFF);
    street[6] = static_cast<char>(house >> 8);
    street[7] = static_cast<char>(lines.AptSum);
    std::memcpy(&value.Core[0], street, 8);
    // The unit sum of different units often agrees (12, 21 and 3; 23 and 32):
    // the unit's identifier is compared too, as a hash beside the name's parts.
    if (!parts.Standard.Unit.empty()) value.Core[1] = std::uint64_t{City_Hash(parts.Standard.Unit) & 0xFFFFFF} << 36;
    if (rule == MatchRule::Person || rule == MatchRule::Household) value.Core[1] |= Name_Core(rule, name_key);
    value.Place = place::Make(parts.Zip4, parts.Standard.City, parts.Standard.State);
    return value;
}

}  // namespace

MatchValue Address_Match_Value(MatchRule rule, const AddressFields& fields, const std::uint8_t* name_key,
                               AddressMatch& parts) {
    Standardize_Address(fields, parts.Standard);
    AddressKeyView lines;
    Key_Address(parts.Standard.Fields(), lines);
    return Value_Of(rule, lines, name_key, parts);
}

MatchValue Address_Match_Value(MatchRule rule, const AddressFields& fields, const std::uint8_t* name_key,
                               AddressMatch& parts, const AddressKeyView& own_key, bool write_lines) {
    AddressKeyView lines;
    Standardize_Address(fields, parts.Standard, own_key, write_lines, lines);
    return Value_Of(rule, lines, name_key, parts, write_lines);
}

std::string Match_Text(MatchRule rule, const AddressMatch& parts, const std::uint8_t* name_key) {
    std::string text;
    if (parts.Zip4 >= 0) {
        const std::string zip = std::to_string(10000 + parts.Zip4);
        text = zip.substr(1) + "||";
    } else {
        text = "-|" + place::City_Of(parts.Standard) + "|";
    }
    text += parts.StreetPart + "|" + std::to_string(parts.HouseNumber) + "|" + std::to_string(parts.AptSum) + "|" +
            parts.Standard.Unit;
    if (const std::size_t used = Name_Key_Characters_Matched(rule); used > 0) {
        char name[10 * MaxUtf8PerCp437];
        const char* end = Write_Utf8(name, std::string_view(reinterpret_cast<const char*>(name_key), used));
        text += '|';
        text.append(name, static_cast<std::size_t>(end - name));
    }
    return text;
}

}  // namespace matchkey
