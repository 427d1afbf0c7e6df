#include "keying/address_parts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "keying/address_text.h"
#include "keying/address_words.h"
#include "keying/match_compare.h"
#include "keying/word_lists.h"

namespace matchkey {

namespace {

bool Is_Digit(char c) { return c >= '0' && c <= '9'; }
bool Is_Letter(char c) { return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; }
// Loops of their own rather than through a function pointer, which the
// compiler calls a character at a time.
bool All_Digits(std::string_view t) {
    for (const char c : t) {
        if (!Is_Digit(c)) return false;
    }
    return !t.empty();
}
bool Has_Digit(std::string_view t) {
    for (const char c : t) {
        if (Is_Digit(c)) return true;
    }
    return false;
}

const AddressWord* Word(const Words& words, std::size_t i) { return i < words.size() ? words[i].Word : nullptr; }

std::string_view Text(const Words& words, std::size_t i) { return i < words.size() ? words[i].Text : ""; }

// The storage a reading takes, kept from one address to the next on each
// thread: no allocation an address once it has grown to what the texts need.
// Parse_Address takes it once and hands it down.
// A field's text and what it reads as.
struct FieldRead {
    std::string Field, Read;
    bool Held = false;
};

// The fields of one kind read last, by a hash of their text: a list names
// few cities, and the same field always reads the same.
class FieldMemo {
  public:
    // What text reads as, read(text, out) writing it where it is not held.
    template <class Read>
    const std::string& Of(std::string_view text, Read read) {
        FieldRead& known = reads_[Slot_Of(text)];
        if (!known.Held || known.Field != text) {
            read(text, known.Read);
            known.Field.assign(text);
            known.Held = true;
        }
        return known.Read;
    }

  private:
    // From the length and the first and last eight bytes (a collision only
    // costs a read).
    static std::size_t Slot_Of(std::string_view text) {
        std::uint64_t first = 0, last = 0;
        if (text.size() >= 8) {
            std::memcpy(&first, text.data(), 8);
            std::memcpy(&last, text.data() + text.size() - 8, 8);
        } else {
            for (const char c : text) first = first << 8 | static_cast<unsigned char>(c);
        }
        const std::uint64_t hash = (first * 0x9e3779b97f4a7c15u) ^ (last * 0xc2b2ae3d27d4eb4fu) ^ text.size();
        return static_cast<std::size_t>((hash * 0x9e3779b97f4a7c15u) >> 56);
    }
    std::array<FieldRead, 256> reads_;
};

struct Scratch {
    ReadWords Zip, State, City, Line1, Line2;
    ReadWords CityAgain;  // a city's words, written one way, read again
    ReadWords CityField;  // the city field's words, looked for on the line
    Words Street;
    std::string Text;
    FieldMemo Cities;
};
thread_local Scratch Reading;

bool Is_Type(const AddressWord* w) { return w != nullptr && !w->Type.empty(); }
bool Is_Direction(const AddressWord* w) { return w != nullptr && !w->Direction.empty(); }

// A type that, after a direction alone, is the type rather than the
// street's name: W ST is WEST ST, but S WELLS is a street named WELLS.
bool Plainly_Type(std::string_view t) {
    const AddressWord* w = Find_Address_Word(t);
    if (w == nullptr || w->Type.empty()) return false;
    const std::string_view type = w->Type;
    return t.size() <= 3 || type == "ST" || type == "AVE" || type == "RD" || type == "DR" || type == "BLVD";
}

// The spelled-out street types (STREET, PLACE, CRESCENT) with their forms:
// long enough that one typing error in them is still plainly the type.
const std::vector<std::pair<std::string_view, std::string_view>>& Spelled_Types() {
    static const auto types = [] {
        std::vector<std::pair<std::string_view, std::string_view>> spelled;
        for (const std::string_view line : Word_List(WordList::StreetTypes)) {
            const std::string_view form = line.substr(0, line.find('|'));
            For_Each_Form(line, [&](std::string_view s) {
                if (s.size() >= 5) spelled.emplace_back(s, form);
            });
        }
        return spelled;
    }();
    return types;
}

// A street type written with a typing error (PLCE, STEET): its form, or empty.
std::string_view Mistyped_Type(std::string_view t) {
    if (t.size() < 4) return {};
    for (const auto& [spelled, form] : Spelled_Types()) {
        if (One_Typing_Error(t, spelled, 4)) return form;
    }
    return {};
}

// A street's name and type written as one word (BLACKBURNSTREET): where
// the type begins, or 0.
std::size_t Joined_Type(std::string_view t, std::string_view& form) {
    for (const auto& [spelled, type] : Spelled_Types()) {
        if (spelled.size() >= 6 && t.size() >= spelled.size() + 3 && t.ends_with(spelled)) {
            form = type;
            return t.size() - spelled.size();
        }
    }
    return 0;
}

// A phrase of the kind at word i (of at most eight words), or nullptr.
const AddressPhrase* Phrase_At(const Words& words, std::size_t i, PhraseKind kind) {
    const AddressWord* first = Word(words, i);
    if (first == nullptr || !first->BeginsPhrase) return nullptr;
    return Find_Address_Phrase(std::span(words).subspan(i, std::min<std::size_t>(8, words.size() - i)), kind);
}

// A house number as lists write one: digits, maybe a letter or a range
// after them (12A, 8938-40, 12-14), never an ordinal (1ST is a street).
bool Is_House_Number(std::string_view t) {
    if (t.empty() || !Is_Digit(t[0])) return false;
    std::size_t digits = 0;
    while (digits < t.size() && Is_Digit(t[digits])) ++digits;
    const std::string_view rest = t.substr(digits);
    if (rest.empty()) return true;
    if (rest == "ST" || rest == "ND" || rest == "RD" || rest == "TH") return false;
    if (rest.size() == 1 && Is_Letter(rest[0])) return true;
    if (rest[0] == '-' && rest.size() > 1)
        return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return Is_Digit(c) || (c >= 'A' && c <= 'Z'); });
    return false;
}

// What a unit designator is followed by: a number, or a letter or two.
bool Is_Unit_Id(std::string_view t) {
    if (t.empty() || t == "#" || t == "&") return false;
    if (Has_Digit(t)) return true;
    return t.size() <= 2 && std::all_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A unit's identifier as compared, appended to id: without "#", hyphens
// and leading zeros.
void Append_Unit_Id(std::string& id, std::string_view t) {
    const std::size_t from = id.size();
    for (char c : t) {
        if (c == '-' || c == '#' || (c == '0' && id.size() == from)) continue;
        id += c;
    }
    if (id.size() == from && !t.empty()) id += '0';
}
void Set_Unit_Id(std::string& id, std::string_view t) {
    id.clear();
    Append_Unit_Id(id, t);
}

void Append_Ordinal(std::string& out, std::string_view digits) {
    const int last = digits.back() - '0';
    const int tens = digits.size() > 1 ? digits[digits.size() - 2] - '0' : 0;
    const char* suffix = tens == 1 ? "TH" : last == 1 ? "ST" : last == 2 ? "ND" : last == 3 ? "RD" : "TH";
    out += digits;
    out += suffix;
}

// An ordinal in figures (14TH): its number; empty for none.
std::string_view Ordinal_Number(std::string_view t) {
    std::size_t digits = 0;
    while (digits < t.size() && Is_Digit(t[digits])) ++digits;
    const std::string_view rest = t.substr(digits);
    if (digits == 0 || !(rest == "ST" || rest == "ND" || rest == "RD" || rest == "TH")) return {};
    return t.substr(0, digits);
}

struct FoundUnit {
    std::size_t At = 0, Count = 0;
    UnitRank Rank = UnitRank::None;
    std::string_view Designator;
    std::string_view Id;  // as written: Set_Unit_Id makes it the one compared
    bool IdAsIs = false;  // a unit that is a word alone: its word is its identifier as it stands
};

// The unit that starts at word i, if one does. after_street: the street's
// words are behind, so that a word alone (4B, UPPER) can be a unit.
bool Unit_At(const Words& words, std::size_t i, bool after_street, FoundUnit& unit) {
    const std::string_view t = Text(words, i);
    const AddressWord* w = Word(words, i);
    if (t == "#") {
        if (!Is_Unit_Id(Text(words, i + 1))) return false;
        unit = {i, 2, UnitRank::Apartment, "APT", Text(words, i + 1)};
        return true;
    }
    if (w != nullptr && w->Rank != UnitRank::None) {
        const std::size_t skip = Text(words, i + 1) == "#" ? 1 : 0;  // APT # 4B
        std::string_view id = Text(words, i + 1 + skip);
        const AddressWord* id_word = Word(words, i + 1 + skip);
        if (id_word != nullptr && !id_word->Ordinal.empty()) id = id_word->Ordinal;  // FLOOR THREE is rare; FLOOR 3RD
        if (const std::string_view n = Ordinal_Number(id); !n.empty()) id = n;
        if (Is_Unit_Id(id)) {
            unit = {i, 2 + skip, w->Rank, w->Unit, id};
            return true;
        }
    }
    // 14TH FLOOR, THIRD FLOOR: the number before the designator.
    const AddressWord* next = Word(words, i + 1);
    if (next != nullptr && next->Rank == UnitRank::Floor) {
        std::string_view n = Ordinal_Number(t);
        if (n.empty() && w != nullptr && !w->Ordinal.empty()) n = Ordinal_Number(w->Ordinal);
        if (!n.empty()) {
            unit = {i, 2, next->Rank, next->Unit, n};
            return true;
        }
    }
    if (after_street && w != nullptr && !w->UnitAlone.empty()) {
        unit = {i, 1, UnitRank::Alone, w->UnitAlone, w->UnitAlone, true};
        return true;
    }
    return false;
}

// Where the street's words end: at a unit, a note or a comma. after_type:
// a type stands behind, after a name, so that a word alone (UPPER) is a unit.
bool Ends_Street(const Words& words, std::size_t i, std::size_t name_words, bool after_type) {
    if (name_words == 0) return false;
    FoundUnit unit;
    if (Unit_At(words, i, after_type, unit)) return true;
    const AddressWord* w = Word(words, i);
    return w != nullptr && !w->Note.empty();
}

// A zip in a line's last word: five digits, or ZIP+4 (five and four, or nine).
bool Zip_Word(std::string_view t, std::string_view& zip, std::string_view& plus4) {
    if (t.size() == 5 && All_Digits(t)) {
        zip = t;
        return true;
    }
    if ((t.size() == 10 && t[5] == '-' && All_Digits(t.substr(0, 5)) && All_Digits(t.substr(6))) ||
        (t.size() == 9 && All_Digits(t))) {
        zip = t.substr(0, 5);
        plus4 = t.substr(t.size() - 4);
        return true;
    }
    return false;
}

// Text that reads as its blank-separated pieces, as they stand: capitals
// and digits, one blank between words. Reading it again is then only
// parting it at its blanks.
bool Plain_Words(std::string_view t) {
    if (t.empty() || t.front() == ' ' || t.back() == ' ') return t.empty();
    char before = 0;
    for (const char c : t) {
        if (c == ' ' ? before == ' ' : !((c >= 'A' && c <= 'Z') || Is_Digit(c))) return false;
        before = c;
    }
    return true;
}

// The city's words, written one way, into city.
void City_Of(const Words& words, std::size_t from, std::size_t to, std::string& city, Scratch& r) {
    city.clear();
    for (std::size_t i = from; i < to; ++i) {
        const AddressWord* w = Word(words, i);
        if (!city.empty()) city += ' ';
        city += w != nullptr && !w->CityWord.empty() ? w->CityWord : words[i].Text;
    }
    // A city alias begins with a word that begins a phrase; where the city
    // is plain, its first word is the first written above.
    if (from == to) return;
    if (Plain_Words(city)) {
        const AddressWord* w = words[from].Word;
        const AddressWord* first = w != nullptr && !w->CityWord.empty() ? Find_Address_Word(w->CityWord) : w;
        if (first == nullptr || !first->BeginsPhrase) return;
    }
    ReadWords& again = r.CityAgain;
    again.Read(city);
    const AddressPhrase* alias = Find_Address_Phrase(again.List, PhraseKind::CityAlias);
    if (alias != nullptr && alias->Words == again.List.size()) city.assign(alias->Standard);
}

// Where a city written before the state (or zip) on the line begins: after
// the last comma; else after the street's type, where one stands before the
// city; units and directions after the street are the street's.
std::size_t City_Start(const Words& words, std::size_t end) {
    std::size_t start = end;
    for (std::size_t i = end; i-- > 1;) {
        if (words[i].AfterComma) {
            start = i;
            break;
        }
    }
    if (start == end) {
        // After a box's number: PO BOX 12 SALEM.
        for (std::size_t i = 0; i + 1 < end; ++i) {
            const AddressPhrase* p = Phrase_At(words, i, PhraseKind::Phrase);
            if (p != nullptr && p->Standard == "PO BOX" && i + p->Words + 1 < end &&
                Is_Unit_Id(words[i + p->Words].Text))
                start = i + p->Words + 1;
        }
        if (start < end) return start;  // PO BOX 12 W HOLLYWOOD: the direction is the city's
    }
    if (start == end) {
        std::size_t house = 0;
        while (house < end && !Is_House_Number(words[house].Text)) ++house;
        if (house == end) return end;
        for (std::size_t i = end - 1; i > house + 1; --i) {
            if (Is_Type(Word(words, i - 1)) && !Is_Type(Word(words, i))) {
                start = i;
                break;
            }
        }
        if (start == end) {
            // No type: the street's name is taken to be one word (after a direction).
            start = house + (Is_Direction(Word(words, house + 1)) ? 3 : 2);
            if (start >= end) return end;
        }
        // FT and MT before the city's last words begin it (LAKE FT WAYNE),
        // and so does a type that begins a city's name after the street's
        // type (ST MOUNT VERNON).
        const AddressWord* before = Word(words, start - 1);
        const bool fort_or_mount = before != nullptr && (before->CityWord == "FT" || before->CityWord == "MT");
        if (start < end && start >= house + 3 && fort_or_mount) {
            --start;
        } else if (start < end && start >= house + 4 && Is_Type(Word(words, start - 2)) && before != nullptr &&
                   !before->CityWord.empty() && before->Direction.empty()) {
            --start;
        }
        if (start == end) return end;
    }
    while (start < end) {
        FoundUnit unit;
        if (Is_Direction(Word(words, start)) && !words[start].AfterComma && start + 1 < end) {
            ++start;
        } else if (Unit_At(words, start, true, unit) && start + unit.Count <= end) {
            start += unit.Count;  // APT 10 NY 10010: a unit, and no city
        } else {
            break;
        }
    }
    return start;
}

// Whether a state (its code or its name) ends just before word `end`.
bool State_Ends_At(const Words& words, std::size_t end) {
    for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
        const AddressPhrase* state = Phrase_At(words, end - back, PhraseKind::State);
        if (state != nullptr && state->Words == back) return true;
    }
    return false;
}

// A city, state and zip at the end of the address's words: taken off, and
// into parts where those are empty.
void Take_Place(Words& words, AddressParts& parts, Scratch& r) {
    std::size_t end = words.size();
    if (end < 2) return;
    std::string_view zip, plus4;
    bool has_zip = false;
    char padded[5];  // a zip that lost its leading zeros, given them back
    const std::string_view last = words[end - 1].Text;
    const std::string_view before_last = Text(words, end - 2);
    const AddressWord* before_word = Word(words, end - 2);
    const bool box_number = before_last == "BOX" || before_last == "#" ||
                            (before_word != nullptr && before_word->Rank != UnitRank::None) ||
                            Phrase_At(words, end - 2, PhraseKind::Highway) != nullptr;
    if (!box_number && Zip_Word(last, zip, plus4)) {
        has_zip = end >= 3;
    } else if (!box_number && end >= 3 && State_Ends_At(words, end - 1) && (last.size() == 4 || last.size() == 3) &&
               All_Digits(last)) {
        std::memset(padded, '0', 5 - last.size());
        std::memcpy(padded + 5 - last.size(), last.data(), last.size());
        zip = std::string_view(padded, 5);
        has_zip = true;
    }
    if (has_zip) {
        if (parts.Zip.empty()) {
            parts.Zip = zip;
            parts.Zip4 = plus4;
        }
        --end;
    }
    // The state: its code, or its name (one word or more).
    std::size_t state_at = end;
    std::string_view state_form;
    for (std::size_t words_back = 1; words_back <= 3 && words_back < end; ++words_back) {
        const std::size_t at = end - words_back;
        const AddressPhrase* state = Phrase_At(words, at, PhraseKind::State);
        if (state != nullptr && at + state->Words == end) {
            if (state->Words == 1 && words[at].Text.size() != 2 && !has_zip) continue;
            state_at = at;
            state_form = state->Standard;
        }
    }
    // A state without a zip only where a comma stands before it (OAK CT is a
    // court), and never as a unit's designator (13TH FL is a floor).
    bool comma = false;
    for (std::size_t i = 1; i < state_at; ++i) comma |= words[i].AfterComma;
    FoundUnit unit;
    const bool in_unit = state_at > 0 && state_at < end && Unit_At(words, state_at - 1, true, unit) &&
                         state_at - 1 + unit.Count > state_at;
    if (state_at == end || (!has_zip && (in_unit || (!comma && !words[state_at].AfterComma)))) {
        if (!has_zip) return;
        state_at = end;
    } else if (parts.State.empty()) {
        parts.State = state_form;
    }
    end = state_at;
    if (end < 2) {
        words.resize(end);
        return;
    }
    // The city: the city field's words where the line has them, else from
    // where the city begins.
    std::size_t start = end;
    if (!parts.City.empty() && Plain_Words(parts.City)) {
        // Its words are its pieces: compared from the last one back.
        std::string_view city = parts.City;
        const std::size_t count = static_cast<std::size_t>(std::count(city.begin(), city.end(), ' ')) + 1;
        if (count < end) {
            bool same = true;
            for (std::size_t k = end; k-- > end - count;) {
                const std::size_t blank = city.rfind(' ');
                same &= words[k].Text == city.substr(blank + 1);
                city = city.substr(0, blank == std::string_view::npos ? 0 : blank);
            }
            if (same) start = end - count;
        }
    } else if (!parts.City.empty()) {
        r.CityField.Read(parts.City);
        const Words& city = r.CityField.List;
        if (city.size() < end) {
            bool same = true;
            for (std::size_t k = 0; k < city.size(); ++k) same &= words[end - city.size() + k].Text == city[k].Text;
            if (same) start = end - city.size();
        }
    }
    if (start == end) start = City_Start(words, end);
    if (start < end && parts.City.empty()) City_Of(words, start, end, parts.City, r);
    words.resize(start);
}

bool Is_Care_Of(const Words& words) {
    if (words.empty()) return false;
    const std::string_view t = words[0].Text;
    if (t == "C/O" || t == "ATTN" || t == "ATTENTION" || t[0] == '%') return true;
    if (t == "CO" && !Is_Type(Word(words, 1))) return true;
    const AddressPhrase* p = Phrase_At(words, 0, PhraseKind::Phrase);
    return p != nullptr && (p->Standard == "C/O" || p->Standard == "ATTN");
}

bool Any_Digit(const Words& words) {
    return std::any_of(words.begin(), words.end(), [](const AddressWordText& w) { return Has_Digit(w.Text); });
}

bool Any_Unit_Or_Box(const Words& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        FoundUnit unit;
        if (Unit_At(words, i, true, unit)) return true;
        const AddressPhrase* p = Phrase_At(words, i, PhraseKind::Phrase);
        if (p != nullptr && (p->Standard == "PO BOX" || p->Standard == "RR" || p->Standard == "HC")) return true;
    }
    return false;
}

// PO BOX 12, RR 2 BOX 5, HC 3 BOX 7: the box or route, and true.
bool Take_Box(const Words& words, AddressParts& parts) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const AddressPhrase* p = Phrase_At(words, i, PhraseKind::Phrase);
        if (p == nullptr) continue;
        const std::size_t after = i + p->Words;
        if (p->Standard == "PO BOX" && Is_Unit_Id(Text(words, after))) {
            const std::size_t skip = Text(words, after) == "#" ? 1 : 0;
            Set_Unit_Id(parts.Box, Text(words, after + skip));
            return true;
        }
        if ((p->Standard == "RR" || p->Standard == "HC") && All_Digits(Text(words, after))) {
            parts.Route.assign(p->Standard);
            parts.Route += ' ';
            Append_Unit_Id(parts.Route, Text(words, after));
            for (std::size_t j = after + 1; j < words.size(); ++j) {
                const AddressPhrase* box = Phrase_At(words, j, PhraseKind::Phrase);
                if (box != nullptr && box->Standard == "PO BOX" && Is_Unit_Id(Text(words, j + box->Words))) {
                    Set_Unit_Id(parts.Box, Text(words, j + box->Words));
                    break;
                }
            }
            return true;
        }
    }
    return false;
}

// The words of the street from `from` on: house number, directions, name,
// type; then the units; a note and what follows it go.
void Read_Street(const Words& words, std::size_t from, AddressParts& parts, Scratch& r) {
    std::size_t i = from;
    // The house number: the first word that is one, words before it (a
    // name or site) left out.
    std::size_t house = i;
    while (house < words.size() && !Is_House_Number(words[house].Text)) ++house;
    if (house < words.size()) {
        const std::string_view t = words[house].Text;
        std::size_t digits = 0;
        while (digits < t.size() && Is_Digit(t[digits])) ++digits;
        parts.HouseText.assign(t);
        std::uint32_t number = 0;
        for (std::size_t k = 0; k < digits && k < 9; ++k) number = number * 10 + static_cast<std::uint32_t>(t[k] - '0');
        parts.House = digits > 9 ? 999999999u : number;
        const std::string_view rest = t.substr(digits);
        if (rest.size() == 1) parts.HouseLetter = rest[0];
        if (rest.size() == 2 && rest[0] == '-' && Is_Letter(rest[1])) parts.HouseLetter = rest[1];
        i = house + 1;
        const AddressWord* fraction = Word(words, i);
        if (fraction != nullptr && fraction->FractionNumber != 0) {
            parts.HouseFraction.assign(Fraction_Form(fraction->FractionNumber));
            parts.HouseText += ' ';
            parts.HouseText += parts.HouseFraction;
            ++i;
        }
    }
    // The street's words, up to a unit or a note.
    Words& street = r.Street;
    street.clear();
    std::size_t end = i;
    if (const AddressPhrase* road = Phrase_At(words, i, PhraseKind::Highway);
        road != nullptr && Is_Unit_Id(Text(words, i + road->Words)) && Has_Digit(Text(words, i + road->Words))) {
        // HIGHWAY 9, STATE ROUTE 17: the road's number is its name.
        parts.Street.assign(road->Standard);
        parts.Street += ' ';
        parts.Street += Text(words, i + road->Words);
        end = i + road->Words + 1;
        if (Is_Direction(Word(words, end))) parts.PostDirection = Word(words, end++)->Direction;
    } else {
        bool after_type = false;
        while (end < words.size() && !Ends_Street(words, end, end - i, after_type) &&
               !(end > i && words[end].AfterComma)) {
            street.push_back(words[end]);
            after_type = street.size() >= 2 && Is_Type(Word(words, end));
            ++end;
        }
        // A direction before the name, where a name follows it.
        std::size_t first = 0, last = street.size();
        const auto word_of = [&](std::size_t k) { return street[k].Word; };
        if (last - first >= 2 && Is_Direction(word_of(first))) parts.PreDirection = word_of(first++)->Direction;
        if (last - first == 1 && !parts.PreDirection.empty() && Plainly_Type(street[first].Text)) {
            // W ST: the direction is the name.
            parts.Type = word_of(first)->Type;
            parts.Street = word_of(first - 1)->SpelledOut;
            parts.PreDirection.clear();
            first = last;
        }
        // The type: the last one with a name before it; directions after it.
        std::size_t type = last;
        for (std::size_t k = last; k-- > first + 1;) {
            if (Is_Type(word_of(k))) {
                type = k;
                break;
            }
        }
        if (type == last && last - first >= 2 && street[last - 1].Word == nullptr) {
            // The type with a typing error in it.
            if (const std::string_view form = Mistyped_Type(street[last - 1].Text); !form.empty()) {
                street[last - 1] = {form, false, Find_Address_Word(form)};
                type = last - 1;
            }
        }
        if (type == last && last - first >= 1 && street[last - 1].Word == nullptr) {
            std::string_view form;
            if (const std::size_t at = Joined_Type(street[last - 1].Text, form); at > 0) {
                const std::string_view name = street[last - 1].Text.substr(0, at);
                street[last - 1] = {name, false, Find_Address_Word(name)};
                street.insert(street.begin() + static_cast<std::ptrdiff_t>(last),
                              {form, false, Find_Address_Word(form)});
                type = last++;
            }
        }
        if (type < last) {
            parts.Type = word_of(type)->Type;
            if (type + 1 < last && Is_Direction(word_of(type + 1))) parts.PostDirection = word_of(type + 1)->Direction;
            // Words after the type and its direction: a unit written without
            // its designator (123 MAIN ST 4B), else a city or a note.
            const std::size_t after = type + 1 + (parts.PostDirection.empty() ? 0 : 1);
            if (after + 1 == last && Is_Unit_Id(street[after].Text)) {
                parts.UnitDesignator.assign("APT");
                Set_Unit_Id(parts.Unit, street[after].Text);
            }
            last = type;
        } else if (last - first >= 2 && Is_Direction(word_of(last - 1))) {
            parts.PostDirection = word_of(--last)->Direction;
        }
        if (first == last && !parts.PreDirection.empty()) {
            // N ST: the direction is the name.
            parts.Street.assign(word_of(--first)->SpelledOut);
            parts.PreDirection.clear();
        }
        // The name's words, written one way.
        const std::span<const AddressWordText> name = std::span(street).subspan(first, last - first);
        for (std::size_t k = 0; k < name.size();) {
            const AddressPhrase* p = Find_Address_Phrase(name.subspan(k), PhraseKind::StreetName);
            std::string_view word = name[k].Text;
            std::size_t used = 1;
            if (p != nullptr) {
                word = p->Standard;
                used = p->Words;
            } else if (const AddressWord* w = name[k].Word; w != nullptr && !w->Ordinal.empty()) {
                word = w->Ordinal;
            }
            if (!parts.Street.empty()) parts.Street += ' ';
            if (name.size() == 1 && All_Digits(word) && word.size() <= 3) {
                Append_Ordinal(parts.Street, word);  // E 51 STREET is E 51ST ST
            } else {
                parts.Street += word;
            }
            k += used;
        }
    }
    // The units after the street: the first of the most specific kind.
    FoundUnit best;
    for (std::size_t k = end; k < words.size();) {
        FoundUnit unit;
        if (Unit_At(words, k, true, unit)) {
            if (unit.Rank > best.Rank) best = unit;
            k += unit.Count;
            continue;
        }
        const AddressWord* w = Word(words, k);
        if (w != nullptr && !w->Note.empty() && k > end) break;  // a note after the unit
        ++k;
    }
    if (best.Rank != UnitRank::None) {
        parts.UnitDesignator.assign(best.Designator);
        if (best.IdAsIs) {
            parts.Unit.assign(best.Id);
        } else {
            Set_Unit_Id(parts.Unit, best.Id);
        }
    }
}

// A zip as a zip field holds one: five digits, ZIP+4, or one a spreadsheet
// made a number of (2134, 1970-1234, 1970.0, 19701234).
void Read_Zip(std::string_view zip, AddressParts& parts, Scratch& r) {
    if (zip.size() == 5 && All_Digits(zip)) {  // the usual: the zip as it stands
        parts.Zip.assign(zip);
        return;
    }
    // Its words' texts, joined: a zip of digits alone is its one word.
    std::string& text = r.Text;
    if (All_Digits(zip)) {
        text.assign(zip);
    } else {
        Split_Words(zip, r.Zip.Storage, r.Zip.List);
        text.clear();
        for (const AddressWordText& w : r.Zip.List) text += w.Text;
    }
    if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
    if (text.size() > 2 && text.ends_with("0") && text.find('.') != std::string::npos) text.resize(text.find('.'));
    const std::string_view t = text;
    std::string_view five, plus4;
    const auto zeros_and = [&parts](std::string_view digits) {  // a zip that lost its leading zeros
        parts.Zip.assign(5 - digits.size(), '0');
        parts.Zip += digits;
    };
    if (Zip_Word(t, five, plus4)) {
        parts.Zip.assign(five);
        parts.Zip4.assign(plus4);
    } else if ((t.size() == 3 || t.size() == 4) && All_Digits(t)) {
        zeros_and(t);
    } else if (t.size() == 8 && All_Digits(t)) {
        zeros_and(t.substr(0, 4));
        parts.Zip4.assign(t.substr(4));
    } else if (const std::size_t dash = t.find('-'); dash != std::string_view::npos && dash >= 3 && dash <= 4 &&
                                                     All_Digits(t.substr(0, dash)) && t.size() - dash - 1 == 4 &&
                                                     All_Digits(t.substr(dash + 1))) {
        zeros_and(t.substr(0, dash));
        parts.Zip4.assign(t.substr(dash + 1));
    }
}

// Every part empty, its storage kept.
void Clear(AddressParts& parts) {
    parts.HouseText.clear();
    parts.HouseFraction.clear();
    parts.PreDirection.clear();
    parts.Street.clear();
    parts.Type.clear();
    parts.PostDirection.clear();
    parts.UnitDesignator.clear();
    parts.Unit.clear();
    parts.Box.clear();
    parts.Route.clear();
    parts.City.clear();
    parts.State.clear();
    parts.Zip.clear();
    parts.Zip4.clear();
    parts.Address.clear();
    parts.UnitLabel.clear();
    parts.BoxLabel.clear();
    parts.House = 0;
    parts.HouseLetter = 0;
}

}  // namespace

void AddressParts::Write_Line(std::string& line) const {
    line.clear();
    const auto add = [&line](std::string_view t) {
        if (t.empty()) return;
        if (!line.empty()) line += ' ';
        line += t;
    };
    if (!Route.empty()) {
        add(Route);
        if (!Box.empty()) {
            line += " BOX ";
            line += Box;
        }
        return;
    }
    if (!Box.empty()) {
        line = "PO BOX ";
        line += Box;
        return;
    }
    add(HouseText);
    add(PreDirection);
    add(Street);
    add(Type);
    add(PostDirection);
    add(UnitDesignator);
    if (Unit != UnitDesignator) add(Unit);
}

std::string AddressParts::Line() const {
    std::string line;
    Write_Line(line);
    return line;
}

void Parse_Address(const AddressFields& fields, AddressParts& parts, PartTexts texts) {
    Clear(parts);
    Scratch& r = Reading;
    Read_Zip(fields.Zip, parts, r);
    {
        r.State.Read(fields.State);
        const Words& state = r.State.List;
        const AddressPhrase* named = Find_Address_Phrase(state, PhraseKind::State);
        if (named != nullptr && named->Words == state.size()) {
            parts.State.assign(named->Standard);
        } else {
            for (const AddressWordText& w : state) parts.State += w.Text;
        }
    }
    parts.City.assign(r.Cities.Of(fields.City, [&r](std::string_view text, std::string& city) {
        r.City.Read(text);
        City_Of(r.City.List, 0, r.City.List.size(), city, r);
    }));
    r.Line1.Read(fields.Line1);
    r.Line2.Read(fields.Line2);
    Words& line1 = r.Line1.List;
    Words& line2 = r.Line2.List;
    if (Is_Care_Of(line2)) line2.clear();
    if (Is_Care_Of(line1) && !line2.empty()) line1.clear();
    // A line that names a site rather than the street goes.
    if (!line1.empty() && !line2.empty() && !Any_Digit(line1) && !Any_Unit_Or_Box(line1)) line1.clear();
    if (!line1.empty() && !line2.empty() && !Any_Digit(line2) && !Any_Unit_Or_Box(line2) &&
        Phrase_At(line2, 0, PhraseKind::State) == nullptr) {
        bool house = false;
        for (const AddressWordText& w : line1) house |= Is_House_Number(w.Text);
        if (house) line2.clear();
    }
    // Line 2's words after line 1's (their texts stay in line 2's storage).
    Words& words = line1;
    for (std::size_t k = 0; k < line2.size(); ++k) {
        words.push_back(line2[k]);
        if (k == 0 && words.size() > 1) words.back().AfterComma = true;
    }
    Take_Place(words, parts, r);
    if (Is_Care_Of(words)) {
        // C/O and a name on the one line there is: the name goes.
        std::size_t house = 0;
        while (house < words.size() && !Is_House_Number(words[house].Text)) ++house;
        words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(house));
    }
    if (!Take_Box(words, parts)) Read_Street(words, 0, parts, r);
    if (texts == PartTexts::Compared) return;
    parts.Write_Line(parts.Address);
    if (!parts.Unit.empty()) {
        if (parts.Unit == parts.UnitDesignator) {
            parts.UnitLabel.assign(parts.Unit);
        } else {
            parts.UnitLabel.assign(parts.UnitDesignator);
            parts.UnitLabel += ' ';
            parts.UnitLabel += parts.Unit;
        }
    }
    if (!parts.Box.empty() || !parts.Route.empty()) parts.BoxLabel.assign(parts.Address);
}

AddressParts Parse_Address(const AddressFields& fields) {
    AddressParts parts;
    Parse_Address(fields, parts);
    return parts;
}

}  // namespace matchkey
