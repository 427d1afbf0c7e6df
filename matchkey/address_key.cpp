#include "matchkey/address_key.h"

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

void Remove_Street_Words() {
    Drop_Words([](const Word& w) {
        if (w == "BOX" || w == "RR") AddressKeyParts.StreetPart = w;  // the last marker wins
        return StreetWordIndex.Contains(w);  // Find_Keyword(w, StreetWords, 107)
    });
}

void Take_Apartment() {
    std::uint8_t i = 1;
    while (i <= WordTable.Count) {
        if (!UnitDesignatorIndex.Contains(Word_At(i))) {  // Find_Keyword(.., UnitDesignators, 8)
            ++i;
            continue;
        }
        Delete_Word(i);
        if (i <= WordTable.Count) {
            std::uint8_t sum = AddressKeyParts.AptSum;
            const Word unit = Word_At(i);
            for (char ch : unit.View()) {
                const auto c = static_cast<unsigned char>(ch);
                sum = static_cast<std::uint8_t>(sum + c - (DigitSet.Contains(c) ? 48 : 65));
            }
            AddressKeyParts.AptSum = sum;
            Delete_Word(i);
        }
        return;
    }
}

AddressKey Build_Address_Key() {
    const auto& zip = AddressKeyParts.ZipPart;
    const auto& street = AddressKeyParts.StreetPart;
    AddressKey key;
    key.Chars[0] = static_cast<char>(zip.Length);
    for (std::size_t p = 1; p <= 4; ++p) key.Chars[p] = p <= zip.Length ? zip.Chars[p - 1] : ' ';
    for (std::size_t p = 1; p <= 5; ++p) key.Chars[4 + p] = street.Chars[p - 1];
    key.Chars[10] = street.Chars[4];
    key.Chars[11] = street.Chars[3];
    key.Chars[12] = static_cast<char>(AddressKeyParts.AptSum);
    key.Length = AddressKeyLength;
    return key;
}

namespace {

bool Is_Care_Of_Word(const Word& first) {
    return (!first.Empty() && first.Chars[0] == '%') || first == "CO" || first == "C/O" ||
           first == "ATTN";
}

// Upper_Case_Text(Nth_Word(1, line)) cut to its first 8 characters.
Word First_Word_Upper(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    Word word;
    for (; i < line.size() && line[i] != ' ' && word.Length < MaxWordLength; ++i) {
        word.Chars[word.Length++] = Upper_Case_Char(line[i]);
    }
    return word;
}

}  // namespace

AddressKey Match_Address(const AddressRecord& record) {
    Take_Word_Table();

    if (All_Digits(record.Zip.View())) {
        AddressKeyParts.ZipPart = record.Zip;
    } else {
        AddressKeyParts.ZipPart = "    ";
    }
    AddressKeyParts.StreetPart = "     ";
    AddressKeyParts.HouseNumber = 0;
    AddressKeyParts.AptSum = 0;

    // The text to key is built in place: line 1 and line 2 without their
    // punctuation, joined by a blank, then cut down to one line if need be.
    Text s;
    Append_Without_Punctuation(s, record.Line1.View());
    const std::size_t l1_length = s.Length;
    s.Append(' ');
    Append_Without_Punctuation(s, record.Line2.View());
    const std::string_view l2 = s.View().substr(l1_length + 1);
    const Word f1 = First_Word_Upper(s.View().substr(0, l1_length));
    const Word f2 = First_Word_Upper(l2);

    if (Is_Care_Of_Word(f1)) {
        s.Assign(l2);  // line 2 alone
    } else if (f2 == "PO" || f2 == "BOX") {
        s.Length = static_cast<std::uint8_t>(l1_length);  // line 1 alone
    }

    Load_Word_Table(s);
    Remove_Street_Words();
    Take_Apartment();

    if (WordTable.Count >= 1 && Mostly_Digits(Word_At(1).View())) {
        AddressKeyParts.HouseNumber = Digit_Value(Word_At(1).View());
        Delete_Word(1);
    }

    auto& street = AddressKeyParts.StreetPart;
    if (WordTable.Count == 1) {
        if (!(street == "BOX" || street == "RR")) street = Code_Street_Word(Word_At(1).View());
    } else {
        street = Code_Street_Word(Word_At(2).View());
    }

    Give_Back_Word_Table();
    return Build_Address_Key();
}
