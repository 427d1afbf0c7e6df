#include "matchkey/address_key.h"

#include <bit>
#include <cstring>

#include "matchkey/phonetic_code.h"

namespace matchkey {

thread_local constinit AddressKeyPartsState AddressKeyParts;

// Street types, directions and filler words, removed wherever they stand.
constexpr Word StreetWords[StreetWordCount] = {
    "1/2", "ALLEY", "ALY",   "ANX",   "APTS", "ARC",   "AV",   "AVE",   "BCH",  "BLDG", "BLVD", "BOX",  "BYU",  "CIR",
    "CLG", "CMM",   "CMMS",  "CONDO", "COR",  "COURT", "CP",   "CRES",  "CT",   "CTL",  "CTR",  "CTS",  "CYN",  "DR",
    "E",   "EST",   "EXPWY", "EXPY",  "EXT",  "FWY",   "GDNS", "GR",    "HBR",  "HL",   "HLS",  "HOLW", "HOSP", "HSE",
    "HTS", "HWY",   "JCT",   "LA",    "LK",   "LKS",   "LN",   "LNDG",  "LWR",  "MALL", "MDL",  "MDWS", "MNR",  "MTN",
    "N",   "NAS",   "NE",    "NW",    "OF",   "ORCH",  "OVAL", "PALMS", "PARK", "PASS", "PATH", "PK",   "PKWY", "PL",
    "PLZ", "PO",    "PRT",   "PT",    "RD",   "RDWY",  "RR",   "RT",    "S",    "SCH",  "SE",   "SHR",  "SHRS", "SPDWY",
    "SPG", "SPGS",  "SQ",    "ST",    "STA",  "SW",    "TER",  "TERR",  "TPKE", "TR",   "TUNL", "TWN",  "TWR",  "TWRS",
    "US",  "VL",    "VLG",   "VLY",   "W",    "WAY",   "WTR",  "WY",    "XING",
};

// Unit designators; only the first one found, with the word after it, counts.
constexpr Word UnitDesignators[UnitDesignatorCount] = {
    "APT", "FLAT", "FLOOR", "RM", "ROOM", "SUITE", "UNIT", "US",
};

const CharSet DigitSet = CharSet::Range('0', '9');

namespace {
// The words the address key looks for, in one index: which of them a word is
// takes one look-up.
constexpr Word BoxMarker[] = {"BOX"};
constexpr Word RrMarker[] = {"RR"};
enum : std::uint8_t { StreetWordTag = 1, UnitDesignatorTag = 2, BoxTag = 4, RrTag = 8 };
constinit const KeywordIndex AddressWordIndex({StreetWords, UnitDesignators, BoxMarker, RrMarker});
}  // namespace

bool All_Digits(std::string_view text) {
    for (char c : text) {
        if (!DigitSet.Contains(c)) return false;
    }
    return true;
}

bool Mostly_Digits(std::string_view text) {
    int digits = 0;
    for (char c : text) digits += DigitSet.Contains(c) ? 1 : 0;
    return digits > static_cast<int>(text.size()) - digits;
}

std::int16_t Digit_Value(std::string_view text) {
    std::uint16_t value = 0;
    for (char c : text) {
        if (DigitSet.Contains(c)) value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
    }
    return static_cast<std::int16_t>(value);
}

Text Code_Street_Word(std::string_view w) {
    if (!w.empty() && DigitSet.Contains(w[0])) {
        for (std::string_view ordinal : {"ST", "ND", "RD", "TH"}) {
            if (w.find(ordinal) != std::string_view::npos) return Text(w.substr(0, 5));
        }
        return Text("     ");
    }
    return Phonetic_Code(w, 5);
}

namespace {

// The test of Remove_Street_Words, for Drop_Words or the word scan. Each "BOX"
// or "RR" is written to StreetPart where it stands, a later one over an
// earlier one: "RR" over "BOX" leaves "RRX". The markers are noted as the
// words go by and written by Write_Markers at the end, to the same effect.
// It also notes where the first unit designator among the words kept stands,
// for Take_Apartment.
class StreetWordTest {
  public:
    bool operator()(const Word& w) {
        const unsigned tags = AddressWordIndex.Tags(w);
        const bool street_word = (tags & StreetWordTag) != 0;  // Find_Keyword(w, StreetWords, 107)
        const unsigned marker = (tags / BoxTag) & 3;           // Box, Rr or NoMarker
        last_marker_ = (last_marker_ & KeepUnlessMarker[marker]) | marker;
        box_seen_ = box_seen_ | (marker == Box);
        const bool first_unit = ((tags & UnitDesignatorTag) != 0) & !street_word & (unit_at_ == 0);
        unit_at_ = static_cast<std::uint8_t>(unit_at_ | ((kept_ + 1) & KeepIf[first_unit]));
        kept_ = static_cast<std::uint8_t>(kept_ + (street_word ? 0 : 1));
        return street_word;
    }
    void Write_Markers(AddressKeyPartsState& parts) const {
        auto& street = parts.StreetPart;
        if (box_seen_) street = "BOX";  // also when a later "RR" overwrites it
        if (last_marker_ == Rr) street = "RR";
    }
    // The position (from 1) of the first unit designator kept, or 0.
    std::uint8_t Unit_At() const { return unit_at_; }

  private:
    enum : unsigned { NoMarker, Box, Rr };
    static_assert(RrTag == 2 * BoxTag && Box == 1 && Rr == 2);
    // Masks from a table, where computed ones would let the compiler branch.
    static constexpr unsigned KeepUnlessMarker[4] = {~0u, 0, 0, 0};
    static constexpr unsigned KeepIf[2] = {0, ~0u};
    unsigned last_marker_ = NoMarker;
    bool box_seen_ = false;
    std::uint8_t kept_ = 0;
    std::uint8_t unit_at_ = 0;
};

// Take_Apartment for the designator that stands at position i.
void Take_Apartment_At(std::uint8_t i, AddressKeyPartsState& parts) {
    Delete_Word(i);
    if (i <= WordTable.Count) {
        std::uint8_t sum = parts.AptSum;
        for (char ch : Word_At(i).View()) {
            const auto c = static_cast<unsigned char>(ch);
            sum = static_cast<std::uint8_t>(sum + c - (DigitSet.Contains(c) ? 48 : 65));
        }
        parts.AptSum = sum;
        Delete_Word(i);
    }
}

}  // namespace

void Remove_Street_Words() {
    StreetWordTest test;
    Drop_Words([&](const Word& w) { return test(w); });
    test.Write_Markers(AddressKeyParts);
}

void Take_Apartment() {
    const Word* const slots = WordTable.Words->Slot;
    const std::uint8_t count = WordTable.Count;
    std::uint8_t at = 0;  // Find_Keyword(word, UnitDesignators, 8) from word 1 on
    while (at < count && (AddressWordIndex.Tags(slots[at]) & UnitDesignatorTag) == 0) ++at;
    if (at < count) Take_Apartment_At(static_cast<std::uint8_t>(at + 1), AddressKeyParts);
}

AddressKey Build_Address_Key() { return Build_Address_Key(AddressKeyParts); }

AddressKey Build_Address_Key(const AddressKeyPartsState& parts) {
    const auto& zip = parts.ZipPart;
    const auto& street = parts.StreetPart;
    AddressKey key;
    key.Chars[0] = static_cast<char>(zip.Length);
    std::uint64_t zip_lanes = 0;
    std::memcpy(&zip_lanes, zip.Chars, 4);
    const std::uint64_t held = First_Lanes(zip.Length);  // blanks where the zip is shorter
    zip_lanes = (zip_lanes & held) | (BlankLanes & ~held);
    std::memcpy(key.Chars + 1, &zip_lanes, 4);
    std::memcpy(key.Chars + 5, street.Chars, 5);
    key.Chars[10] = street.Chars[4];
    key.Chars[11] = street.Chars[3];
    key.Chars[12] = static_cast<char>(parts.AptSum);
    key.Length = AddressKeyLength;
    return key;
}

namespace {

// The first word of text[0, length), cut to 8 characters, as lanes, and its
// length; the caller guarantees a blank at text[length] and 8 readable bytes
// from every position before it.
struct FirstWord {
    std::uint64_t lanes = 0;
    unsigned length = 0;
    bool Is(std::string_view word) const {
        // Results of calls are named before they are combined with & or |
        // (here and below): clang warns where a call stands beside them.
        const bool same_lanes = lanes == Lanes_Of(word);
        return (length == word.size()) & same_lanes;
    }
};
FirstWord First_Word(const char* text, std::size_t length) {
    std::size_t i = 0;
    for (;; i += 8) {
        if (i >= length) return {};
        const std::uint64_t starts = ~Blank_Lanes(Load_Lanes(text + i)) & LaneHighBits;
        if (starts != 0) {
            i += Lanes_Before(starts);
            break;
        }
    }
    if (i >= length) return {};
    const std::uint64_t lanes = Load_Lanes(text + i);
    const unsigned held = Lanes_Before(Blank_Lanes(lanes));
    return {lanes & First_Lanes(held), held};
}

bool Is_Care_Of_Word(const FirstWord& first) {
    // Every test made, then combined: no branch on the word.
    const bool percent = first.length > 0 && static_cast<char>(first.lanes) == '%';
    const bool co = first.Is("CO"), c_o = first.Is("C/O"), attn = first.Is("ATTN");
    return percent | co | c_o | attn;
}

// The position of the first "|" in text[0, length), or length; 8 bytes are
// readable from every position before length.
std::size_t Bar_Position(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; i += 8) {
        const std::uint64_t bars = Zero_Lanes(Load_Lanes(text + i) ^ (LaneOnes * '|'));
        if (bars != 0) {
            const std::size_t at = i + Lanes_Before(bars);
            return at < length ? at : length;
        }
    }
    return length;
}

// StreetPart := Code_Street_Word(word), for a word of the table.
void Code_Street_Word_Into(BoundedString<5>& street, const Word& word) {
    const std::uint64_t lanes = Word_Lanes(word);
    if (!word.Empty() && DigitSet.Contains(word.Chars[0])) {
        // "ST", "ND", "RD" or "TH" anywhere: the lanes where a pair starts.
        auto pairs = [lanes](char first, char second) {
            return Zero_Lanes(lanes ^ (LaneOnes * static_cast<unsigned char>(first))) &
                   (Zero_Lanes(lanes ^ (LaneOnes * static_cast<unsigned char>(second))) >> 8);
        };
        const bool ordinal = (pairs('S', 'T') | pairs('N', 'D') | pairs('R', 'D') | pairs('T', 'H')) != 0;
        street = ordinal ? word.View().substr(0, 5) : std::string_view("     ");
        return;
    }
    const std::uint64_t code = Phonetic_Code_Lanes(lanes);
    std::memcpy(street.Chars, &code, 5);
    street.Length = 5;
}

}  // namespace

void Match_Address_Lines(char* s, std::size_t l1_length, std::size_t l2_length, AddressKeyPartsState& parts) {
    Take_Word_Table();
    parts.StreetPart = "     ";
    parts.HouseNumber = 0;
    parts.AptSum = 0;
    char* const l2 = s + l1_length + 1;
    std::memset(l2 + l2_length, ' ', ScanPadding);
    const FirstWord f1 = First_Word(s, l1_length);
    const FirstWord f2 = First_Word(l2, l2_length);

    // Line 2 alone after a care-of line 1, else line 1 alone before a box
    // line 2, else both: worked out, not branched on.
    const std::size_t care_of = Is_Care_Of_Word(f1) ? 1 : 0;
    const bool po = f2.Is("PO"), box = f2.Is("BOX");
    const std::size_t box_line = (1 - care_of) & (po | box);
    char* const text = s + care_of * (l1_length + 1);
    const std::size_t length = l1_length + 1 + l2_length - care_of * (l1_length + 1) - box_line * (l2_length + 1);

    // Load_Word_Table and Remove_Street_Words in one pass.
    StreetWordTest street_words;
    Hold_Prepared_Words(text, Bar_Position(text, length), [&](const Word& w) { return street_words(w); });
    street_words.Write_Markers(parts);
    if (street_words.Unit_At() != 0) Take_Apartment_At(street_words.Unit_At(), parts);  // Take_Apartment

    // A house number is word 1 deleted; the words after it are read one
    // place on instead of being moved down.
    const Word* words = WordTable.Words->Slot;
    std::uint8_t count = WordTable.Count;
    if (count >= 1) {
        const Word& first = words[0];
        const std::uint64_t lanes = Word_Lanes(first);
        const std::uint64_t digits = Digit_Lanes(lanes);
        const int digit_count = std::popcount(digits);
        if (digit_count > first.Length - digit_count) {  // Mostly_Digits
            parts.HouseNumber =
                digits == (LaneHighBits & First_Lanes(first.Length))
                    ? static_cast<std::int16_t>(static_cast<std::uint16_t>(Decimal_Value(lanes, first.Length)))
                    : Digit_Value(first.View());
            ++words;
            WordTable.Count = --count;
        }
    }

    // With one word left a marker stays; else the street word is word 1 of
    // one, word 2 of more, or the empty word.
    auto& street = parts.StreetPart;
    if (!(count == 1 && (street == "BOX" || street == "RR"))) {
        const Word* const street_word_of[3] = {&Word_At(0), &words[0], &words[1]};
        Code_Street_Word_Into(street, *street_word_of[count < 2 ? count : 2]);
    }

    Give_Back_Word_Table();
}

AddressKey Match_Address(const AddressRecord& record) { return Match_Address(record, AddressKeyParts); }

AddressKey Match_Address(const AddressRecord& record, AddressKeyPartsState& parts) {
    std::uint64_t zip_lanes = 0;
    std::memcpy(&zip_lanes, record.Zip.Chars, sizeof record.Zip.Chars);
    const std::uint64_t zip_held = LaneHighBits & First_Lanes(record.Zip.Length);
    if ((Digit_Lanes(zip_lanes) & zip_held) == zip_held) {  // All_Digits
        parts.ZipPart = record.Zip;
    } else {
        parts.ZipPart = "    ";
    }

    // Line 1 and line 2 upper-cased and without their punctuation, joined by
    // a blank, with room for the word scan to read past the end. Upper-casing
    // first changes nothing below: the tests on the first words and the word
    // table see upper-case text either way.
    constexpr std::size_t LineCapacity = decltype(record.Line1)::Capacity;
    static_assert(decltype(record.Line2)::Capacity == LineCapacity && LineCapacity == AddressLineCapacity);
    char s[AddressLinesRoom];
    const std::size_t l1_length = Upper_Case_Without_Punctuation(record.Line1.View(), s);
    s[l1_length] = ' ';
    const std::size_t l2_length = Upper_Case_Without_Punctuation(record.Line2.View(), s + l1_length + 1);
    Match_Address_Lines(s, l1_length, l2_length, parts);
    return Build_Address_Key(parts);
}

}  // namespace matchkey
