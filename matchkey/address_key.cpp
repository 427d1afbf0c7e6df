#include "matchkey/address_key.h"

#include <bit>
#include <cstring>

#include "matchkey/phonetic_code.h"

thread_local constinit AddressKeyPartsState AddressKeyParts;

// Street types, directions and filler words, removed wherever they stand.
constexpr Word StreetWords[StreetWordCount] = {
    "1/2",  "ALLEY", "ALY",  "ANX",  "APTS", "ARC",   "AV",    "AVE",   "BCH",  "BLDG",
    "BLVD", "BOX",   "BYU",  "CIR",  "CLG",  "CMM",   "CMMS",  "CONDO", "COR",  "COURT",
    "CP",   "CRES",  "CT",   "CTL",  "CTR",  "CTS",   "CYN",   "DR",    "E",    "EST",
    "EXPWY", "EXPY", "EXT",  "FWY",  "GDNS", "GR",    "HBR",   "HL",    "HLS",  "HOLW",
    "HOSP", "HSE",   "HTS",  "HWY",  "JCT",  "LA",    "LK",    "LKS",   "LN",   "LNDG",
    "LWR",  "MALL",  "MDL",  "MDWS", "MNR",  "MTN",   "N",     "NAS",   "NE",   "NW",
    "OF",   "ORCH",  "OVAL", "PALMS", "PARK", "PASS", "PATH",  "PK",    "PKWY", "PL",
    "PLZ",  "PO",    "PRT",  "PT",   "RD",   "RDWY",  "RR",    "RT",    "S",    "SCH",
    "SE",   "SHR",   "SHRS", "SPDWY", "SPG", "SPGS",  "SQ",    "ST",    "STA",  "SW",
    "TER",  "TERR",  "TPKE", "TR",   "TUNL", "TWN",   "TWR",   "TWRS",  "US",   "VL",
    "VLG",  "VLY",   "W",    "WAY",  "WTR",  "WY",    "XING",
};

// Unit designators; only the first one found, with the word after it, counts.
constexpr Word UnitDesignators[UnitDesignatorCount] = {
    "APT", "FLAT", "FLOOR", "RM", "ROOM", "SUITE", "UNIT", "US",
};

const CharSet DigitSet = CharSet::Range('0', '9');

namespace {
constinit const KeywordIndex StreetWordIndex(StreetWords);
constinit const KeywordIndex UnitDesignatorIndex(UnitDesignators);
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
class StreetWordTest {
  public:
    bool operator()(const Word& w) {
        const std::uint64_t lanes = Word_Lanes(w);
        const bool box = (lanes == BoxLanes) & (w.Length == 3);  // & where && would branch
        const bool rr = (lanes == RrLanes) & (w.Length == 2);
        last_marker_ = box ? Box : rr ? Rr : last_marker_;
        box_seen_ = box_seen_ | box;
        return StreetWordIndex.Contains(w);  // Find_Keyword(w, StreetWords, 107)
    }
    void Write_Markers() const {
        auto& street = AddressKeyParts.StreetPart;
        if (last_marker_ == Box || box_seen_) street = "BOX";
        if (last_marker_ == Rr) street = "RR";
    }

  private:
    static constexpr std::uint64_t BoxLanes = Lanes_Of("BOX");
    static constexpr std::uint64_t RrLanes = Lanes_Of("RR");
    enum : int { NoMarker, Box, Rr };
    int last_marker_ = NoMarker;
    bool box_seen_ = false;
};

}  // namespace

void Remove_Street_Words() {
    StreetWordTest test;
    Drop_Words([&](const Word& w) { return test(w); });
    test.Write_Markers();
}

void Take_Apartment() {
    const Word* const slots = WordTable.Words->Slot;
    const std::uint8_t count = WordTable.Count;
    std::uint8_t at = 0;  // Find_Keyword(word, UnitDesignators, 8) from word 1 on
    while (at < count && !UnitDesignatorIndex.Contains(slots[at])) ++at;
    if (at == count) return;
    const auto i = static_cast<std::uint8_t>(at + 1);
    Delete_Word(i);
    if (i <= WordTable.Count) {
        std::uint8_t sum = AddressKeyParts.AptSum;
        for (char ch : Word_At(i).View()) {
            const auto c = static_cast<unsigned char>(ch);
            sum = static_cast<std::uint8_t>(sum + c - (DigitSet.Contains(c) ? 48 : 65));
        }
        AddressKeyParts.AptSum = sum;
        Delete_Word(i);
    }
}

AddressKey Build_Address_Key() {
    const auto& zip = AddressKeyParts.ZipPart;
    const auto& street = AddressKeyParts.StreetPart;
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
    key.Chars[12] = static_cast<char>(AddressKeyParts.AptSum);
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
    bool Is(std::string_view word) const { return (length == word.size()) & (lanes == Lanes_Of(word)); }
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
    return (first.length > 0 && static_cast<char>(first.lanes) == '%') |
           (first.Is("CO") | first.Is("C/O") | first.Is("ATTN"));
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
    if (!word.Empty() && DigitSet.Contains(word.Chars[0])) {
        street = Code_Street_Word(word.View());
        return;
    }
    const std::uint64_t code = Phonetic_Code_Lanes(Word_Lanes(word));
    std::memcpy(street.Chars, &code, 5);
    street.Length = 5;
}

}  // namespace

AddressKey Match_Address(const AddressRecord& record) {
    Take_Word_Table();

    std::uint64_t zip_lanes = 0;
    std::memcpy(&zip_lanes, record.Zip.Chars, sizeof record.Zip.Chars);
    const std::uint64_t zip_held = LaneHighBits & First_Lanes(record.Zip.Length);
    if ((Digit_Lanes(zip_lanes) & zip_held) == zip_held) {  // All_Digits
        AddressKeyParts.ZipPart = record.Zip;
    } else {
        AddressKeyParts.ZipPart = "    ";
    }
    AddressKeyParts.StreetPart = "     ";
    AddressKeyParts.HouseNumber = 0;
    AddressKeyParts.AptSum = 0;

    // Line 1 and line 2 upper-cased and without their punctuation, joined by
    // a blank, with room for the word scan to read past the end. Upper-casing
    // first changes nothing below: the tests on the first words and the word
    // table see upper-case text either way.
    constexpr std::size_t LineCapacity = decltype(record.Line1)::Capacity;
    static_assert(decltype(record.Line2)::Capacity == LineCapacity);
    char s[2 * LineCapacity + 1 + ScanPadding];
    const std::size_t l1_length = Upper_Case_Without_Punctuation(record.Line1.View(), s);
    s[l1_length] = ' ';
    char* const l2 = s + l1_length + 1;
    const std::size_t l2_length = Upper_Case_Without_Punctuation(record.Line2.View(), l2);
    std::memset(l2 + l2_length, ' ', ScanPadding);
    const FirstWord f1 = First_Word(s, l1_length);
    const FirstWord f2 = First_Word(l2, l2_length);

    char* text = s;
    std::size_t length = l1_length + 1 + l2_length;
    if (Is_Care_Of_Word(f1)) {
        text = l2;  // line 2 alone
        length = l2_length;
    } else if (f2.Is("PO") || f2.Is("BOX")) {
        length = l1_length;  // line 1 alone
    }

    // Load_Word_Table and Remove_Street_Words in one pass.
    StreetWordTest street_words;
    Hold_Prepared_Words(text, Bar_Position(text, length), [&](const Word& w) { return street_words(w); });
    street_words.Write_Markers();
    Take_Apartment();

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
            AddressKeyParts.HouseNumber =
                digits == (LaneHighBits & First_Lanes(first.Length))
                    ? static_cast<std::int16_t>(static_cast<std::uint16_t>(Decimal_Value(lanes, first.Length)))
                    : Digit_Value(first.View());
            ++words;
            WordTable.Count = --count;
        }
    }

    auto& street = AddressKeyParts.StreetPart;
    if (count == 1) {
        if (!(street == "BOX" || street == "RR")) Code_Street_Word_Into(street, words[0]);
    } else {
        Code_Street_Word_Into(street, count >= 2 ? words[1] : Word_At(0));
    }

    Give_Back_Word_Table();
    return Build_Address_Key();
}
