#include "keying/match_values.h"

#include <array>
#include <cstring>

#include "keying/address_text.h"
#include "keying/address_words.h"
#include "matchkey/phonetic_code.h"

namespace matchkey {

namespace {

constexpr std::array<std::string_view, 5> RuleNames = {"street", "address", "person", "household", "name"};

// Up to eight bytes of text in one word, first byte lowest.
std::uint64_t Pack(std::string_view text) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data(), std::min<std::size_t>(text.size(), 8));
    return word;
}

// What a street's block is found by: its number where its name is one
// (51ST), else the first letter of its name, so that a typing error
// anywhere else in the name (MIAN, WASHINGTN, PEACHTRKE, LINCOIN) still
// finds its pair, and a name like a type (COTTAGE GROVE) the record that
// wrote its type apart. The comparison never takes a changed first letter
// for a typing error.
std::uint64_t Street_Code(std::string_view street) {
    street = street.substr(0, street.find(' '));
    if (!street.empty() && street[0] >= '0' && street[0] <= '9') return Pack(street);
    const std::size_t letter = street.empty() ? 0 : (static_cast<unsigned char>(street[0]) < 0x80 ? 1 : 2);
    return Pack(street.substr(0, letter)) | std::uint64_t{1} << 63;
}

std::uint32_t House_Digits(std::string_view id) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < id.size() && i < 9 && id[i] >= '0' && id[i] <= '9'; ++i)
        n = n * 10 + static_cast<std::uint32_t>(id[i] - '0');
    return n;
}

// A form's number in its list, through its entry.
std::uint8_t Type_Number(std::string_view form) {
    const AddressWord* w = form.empty() ? nullptr : Find_Address_Word(form);
    return w == nullptr ? 0 : w->TypeNumber;
}
std::uint8_t Direction_Number(std::string_view form) {
    const AddressWord* w = form.empty() ? nullptr : Find_Address_Word(form);
    return w == nullptr ? 0 : w->DirectionNumber;
}
std::uint8_t Fraction_Number(std::string_view form) {
    const AddressWord* w = form.empty() ? nullptr : Find_Address_Word(form);
    return w == nullptr ? 0 : w->FractionNumber;
}

// Texts made on the way to the fields, their storage kept from one record
// to the next on each thread.
struct FieldScratch {
    std::string Folded, Compared;
};
thread_local FieldScratch FieldTexts;

// A street's name as compared: a type's word inside it as the type's form,
// so that AVENUE OF THE AMERICAS and AVE OF THE AMERICAS agree (the name
// shown keeps its words: LAKE SHORE). The view is into shown or scratch.
std::string_view Compared_Name(std::string_view shown, FieldScratch& scratch) {
    const std::string_view folded = Fold_Accents(shown, scratch.Folded);
    std::string_view name = folded;
    if (name.find(' ') == std::string_view::npos) return folded;
    std::string& compared = scratch.Compared;
    compared.clear();
    while (!name.empty()) {
        const std::size_t blank = name.find(' ');
        const std::string_view word = name.substr(0, blank);
        const AddressWord* w = Find_Address_Word(word);
        if (!compared.empty()) compared += ' ';
        compared += w != nullptr && !w->Type.empty() ? w->Type : word;
        if (blank == std::string_view::npos) break;
        name.remove_prefix(blank + 1);
    }
    return compared;
}

std::uint8_t Unit_Kind(const AddressParts& parts) {
    if (parts.Unit.empty()) return 0;
    const AddressWord* w = Find_Address_Word(parts.UnitDesignator);
    if (w == nullptr) return static_cast<std::uint8_t>(UnitRank::Apartment);
    if (!w->UnitAlone.empty() && parts.Unit == parts.UnitDesignator) return static_cast<std::uint8_t>(UnitRank::Alone);
    return static_cast<std::uint8_t>(w->Rank == UnitRank::None ? UnitRank::Apartment : w->Rank);
}

void Set_Address_Fields(const AddressParts& parts, MatchFields& f) {
    FieldScratch& scratch = FieldTexts;
    if (!parts.Box.empty() && parts.Route.empty()) {
        f.Kind = StreetKind::Box;
        f.Street.Set(parts.Box);
        f.House = House_Digits(parts.Box);
    } else if (!parts.Route.empty()) {
        f.Kind = StreetKind::Route;
        f.Street.Set(parts.Route);
        f.Unit.Set(parts.Box);
        f.House = House_Digits(parts.Box);
    } else {
        f.Kind = parts.Street.empty() && parts.House == 0 ? StreetKind::None : StreetKind::Street;
        f.Street.Set(Compared_Name(parts.Street, scratch));
        f.House = parts.House;
        f.HouseLetter = static_cast<std::uint8_t>(parts.HouseLetter);
        f.HouseFraction = Fraction_Number(parts.HouseFraction);
        f.PreDirection = Direction_Number(parts.PreDirection);
        f.PostDirection = Direction_Number(parts.PostDirection);
        f.Type = Type_Number(parts.Type);
        f.Unit.Set(Fold_Accents(parts.Unit, scratch.Folded));
        f.UnitKind = Unit_Kind(parts);
    }
    f.City.Set(Fold_Accents(parts.City, scratch.Folded));
    if (parts.State.size() >= 2) {
        f.State = static_cast<std::uint16_t>(static_cast<unsigned char>(parts.State[0]) |
                                             static_cast<unsigned char>(parts.State[1]) << 8);
    }
    if (parts.Zip.size() == 5) f.Zip = House_Digits(parts.Zip) + 1;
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

MatchValue Key_Match_Value(MatchRule rule, const std::uint8_t* key, std::size_t bytes) {
    MatchValue value;
    std::memcpy(value.Block, key, std::min(bytes, sizeof value.Block));
    value.Fields.Rule = static_cast<std::uint8_t>(rule);
    return value;
}

MatchValue Address_Match_Value(MatchRule rule, const AddressFields& fields, const NameFields& name, AddressMatch& match,
                               PartTexts texts) {
    Parse_Address(fields, match.Parts, texts);
    MatchValue value;
    MatchFields& f = value.Fields;
    f.Rule = static_cast<std::uint8_t>(rule);
    Set_Address_Fields(match.Parts, f);
    value.Block[0] = std::uint64_t{f.House} << 8 | static_cast<std::uint64_t>(f.Kind);
    value.Block[1] = f.Kind == StreetKind::Street  ? Street_Code(f.Street.View())
                     : f.Kind == StreetKind::Route ? Pack(f.Street.View())
                                                   : 0;
    if (rule == MatchRule::Person || rule == MatchRule::Household) {
        match.Name = Parse_Name(name);
        MatchFields names;
        Set_Name_Fields(match.Name, names);
        f.Surname = names.Surname;
        if (rule == MatchRule::Person) {
            f.Given = names.Given;
            f.GivenGroup = names.GivenGroup;
            f.Middle = names.Middle;
            f.Generation = names.Generation;
        }
    } else {
        match.Name = {};
    }
    return value;
}

MatchValue Name_Match_Value(const NameFields& name, NameParts& parts) {
    parts = Parse_Name(name);
    MatchValue value;
    MatchFields& f = value.Fields;
    f.Rule = static_cast<std::uint8_t>(MatchRule::Name);
    f.Kind = StreetKind::Street;  // no address to differ
    Set_Name_Fields(parts, f);
    const Text code = Phonetic_Code(f.Surname.View(), 6);
    value.Block[0] = Pack(code.View()) | std::uint64_t{1} << 63;
    // The surname's sound and first letter: a nickname (BOB, ROBERT) may
    // begin with another letter than its name.
    value.Block[1] = static_cast<unsigned char>(f.Surname.Bytes[0]);
    return value;
}

namespace {

constexpr std::string_view ExplainColumns[] = {
    "match_address",       "match_house",   "match_predirection", "match_street", "match_type",
    "match_postdirection", "match_unit",    "match_box",          "match_city",   "match_state",
    "match_zip",           "match_surname", "match_given",        "match_middle", "match_generation",
};
constexpr std::size_t AddressExplainColumns = 11;

}  // namespace

std::span<const std::string_view> Explain_Columns(MatchRule rule) {
    switch (rule) {
        case MatchRule::Street: return {};
        case MatchRule::Address: return std::span(ExplainColumns).first(AddressExplainColumns);
        case MatchRule::Household: return std::span(ExplainColumns).first(AddressExplainColumns + 1);
        case MatchRule::Person: return ExplainColumns;
        case MatchRule::Name: return std::span(ExplainColumns).subspan(AddressExplainColumns);
    }
    return {};
}

void Explain_Values(MatchRule rule, const AddressMatch& match, std::vector<std::string_view>& values) {
    values.clear();
    const AddressParts& a = match.Parts;
    if (Rule_Needs_Address(rule) && rule != MatchRule::Street) {
        values.insert(values.end(), {a.Address, a.HouseText, a.PreDirection, a.Street, a.Type, a.PostDirection});
        values.emplace_back(a.UnitLabel);
        values.insert(values.end(), {a.BoxLabel, a.City, a.State, a.Zip});
    }
    const NameParts& n = match.Name;
    if (rule == MatchRule::Household || rule == MatchRule::Person || rule == MatchRule::Name)
        values.emplace_back(n.Surname);
    if (rule == MatchRule::Person || rule == MatchRule::Name)
        values.insert(values.end(), {n.Given, n.Middle, n.Generation});
}

namespace {

// A byte of a field that holds a character's first bytes alone (a state, a
// middle initial): ASCII as it is, others in hexadecimal after "%", so that
// the text stays UTF-8.
void Append_Byte(std::string& text, std::uint8_t byte) {
    constexpr char Hex[] = "0123456789ABCDEF";
    if (byte < 0x80) {
        text += static_cast<char>(byte);
    } else {
        text += {'%', Hex[byte >> 4], Hex[byte & 15]};
    }
}

}  // namespace

std::string Match_Text(MatchRule rule, const MatchValue& value) {
    const MatchFields& f = value.Fields;
    std::string text;
    const auto add = [&text](std::string_view part) {
        text += part;
        text += '|';
    };
    if (f.Zip != 0) {
        const std::string zip = std::to_string(100000 + f.Zip - 1);
        add(zip.substr(1));
        add("");
    } else {
        add("-");
        std::string city(f.City.View());
        if (f.State != 0) {
            city += ' ';
            Append_Byte(city, static_cast<std::uint8_t>(f.State & 0xFF));
            Append_Byte(city, static_cast<std::uint8_t>(f.State >> 8));
        }
        add(city);
    }
    std::string house = f.House == 0 ? std::string() : std::to_string(f.House);
    if (f.HouseLetter != 0) house += static_cast<char>(f.HouseLetter);
    if (f.HouseFraction != 0) house += " " + std::string(Fraction_Form(f.HouseFraction));
    add(f.Kind == StreetKind::Box ? "PO BOX" : f.Kind == StreetKind::Route ? "RR" : "");
    add(house);
    add(Direction_Form(f.PreDirection));
    add(f.Street.View());
    add(Street_Type_Form(f.Type));
    add(Direction_Form(f.PostDirection));
    // A floor and a building are other units than an apartment of one number.
    if (f.UnitKind == static_cast<std::uint8_t>(UnitRank::Floor)) text += "FL ";
    if (f.UnitKind == static_cast<std::uint8_t>(UnitRank::Building)) text += "BLDG ";
    text += f.Unit.View();
    if (rule == MatchRule::Person || rule == MatchRule::Household) {
        text += '|';
        text += f.Surname.View();
        if (rule == MatchRule::Person) {
            text += '|';
            text += f.Given.View();
            text += '|';
            if (f.Middle != 0) Append_Byte(text, f.Middle);
            text += '|';
            text += std::to_string(f.Generation);
        }
    }
    return text;
}

}  // namespace matchkey
