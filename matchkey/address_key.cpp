#include "matchkey/address_key.h"

#include "matchkey/phonetic_code.h"

AddressKeyPartsState AddressKeyParts;

// Street types, directions and filler words, removed wherever they stand.
const Word StreetWords[StreetWordCount] = {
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
const Word UnitDesignators[UnitDesignatorCount] = {
    "APT", "FLAT", "FLOOR", "RM", "ROOM", "SUITE", "UNIT", "US",
};

const CharSet DigitSet = CharSet::Range('0', '9');

namespace {
const KeywordIndex StreetWordIndex(StreetWords);
const KeywordIndex UnitDesignatorIndex(UnitDesignators);
}  // namespace

bool All_Digits(const Text& text) {
    for (char c : text.View()) {
        if (!DigitSet.Contains(c)) return false;
    }
    return true;
}

bool Mostly_Digits(const Text& text) {
    int digits = 0;
    for (char c : text.View()) digits += DigitSet.Contains(c) ? 1 : 0;
    return digits > static_cast<int>(text.Length) - digits;
}

std::int16_t Digit_Value(const Text& text) {
    std::uint16_t value = 0;
    for (char c : text.View()) {
        if (DigitSet.Contains(c)) value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
    }
    return static_cast<std::int16_t>(value);
}

Text Code_Street_Word(const Text& word) {
    if (!word.Empty() && DigitSet.Contains(word.Chars[0])) {
        const std::string_view w = word.View();
        for (std::string_view ordinal : {"ST", "ND", "RD", "TH"}) {
            if (w.find(ordinal) != std::string_view::npos) return Text(w.substr(0, 5));
        }
        return Text("     ");
    }
    return Phonetic_Code(word, 5);
}

void Remove_Street_Words() {
    std::uint8_t i = 1;
    while (i <= WordTable.Count) {
        const Word& w = Word_At(i);
        if (w == "BOX" || w == "RR") AddressKeyParts.StreetPart = w;
        if (StreetWordIndex.Contains(w)) {  // Find_Keyword(w, StreetWords, 107)
            Delete_Word(i);
        } else {
            ++i;
        }
    }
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
    key.Append(static_cast<char>(zip.Length));
    for (std::size_t p = 1; p <= 4; ++p) key.Append(p <= zip.Length ? zip.Chars[p - 1] : ' ');
    for (std::size_t p = 1; p <= 5; ++p) key.Append(street.Chars[p - 1]);
    key.Append(street.Chars[4]);
    key.Append(street.Chars[3]);
    key.Append(static_cast<char>(AddressKeyParts.AptSum));
    return key;
}

namespace {

bool Is_Care_Of_Word(const Word& first) {
    return (!first.Empty() && first.Chars[0] == '%') || first == "CO" || first == "C/O" ||
           first == "ATTN";
}

// Upper_Case_Text(Nth_Word(1, line)) cut to its first 8 characters.
Word First_Word_Upper(const Text& line) {
    const std::string_view view = line.View();
    const std::size_t start = view.find_first_not_of(' ');
    if (start == std::string_view::npos) return Word();
    const std::size_t end = std::min(view.find(' ', start), view.size());
    return Word(Upper_Case_Text(Text(view.substr(start, std::min(end - start, MaxWordLength)))));
}

}  // namespace

AddressKey Match_Address(AddressRecord record) {
    Take_Word_Table();

    if (All_Digits(record.Zip)) {
        AddressKeyParts.ZipPart = record.Zip;
    } else {
        AddressKeyParts.ZipPart = "    ";
    }
    AddressKeyParts.StreetPart = "     ";
    AddressKeyParts.HouseNumber = 0;
    AddressKeyParts.AptSum = 0;

    const Text l1 = Remove_Punctuation(record.Line1);
    const Text l2 = Remove_Punctuation(record.Line2);
    const Word f1 = First_Word_Upper(l1);
    const Word f2 = First_Word_Upper(l2);

    Text s;
    if (Is_Care_Of_Word(f1)) {
        s = l2;
    } else if (f2 == "PO" || f2 == "BOX") {
        s = l1;
    } else {
        s = l1;
        s.Append(' ');
        s.Append(l2.View());
    }

    Load_Word_Table(s);
    Remove_Street_Words();
    Take_Apartment();

    if (WordTable.Count >= 1 && Mostly_Digits(Word_At(1))) {
        AddressKeyParts.HouseNumber = Digit_Value(Word_At(1));
        Delete_Word(1);
    }

    auto& street = AddressKeyParts.StreetPart;
    if (WordTable.Count == 1) {
        if (!(street == "BOX" || street == "RR")) street = Code_Street_Word(Word_At(1));
    } else {
        street = Code_Street_Word(Word_At(2));
    }

    Give_Back_Word_Table();
    return Build_Address_Key();
}
