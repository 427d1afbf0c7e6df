#include "keying/address_words.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "matchkey/address_key.h"
#include "matchkey/word_table.h"

namespace matchkey {

namespace {

// Street types: the standard abbreviation, then the spellings that stand for
// it (the abbreviation itself among them). After the street-suffix table of
// the US Postal Service's addressing standards, with BLV for boulevard, as
// lists write it.
constexpr std::string_view Suffixes[] = {
    "ALY ALLEE ALLEY ALLY ALY",
    "ANX ANEX ANNEX ANNX ANX",
    "ARC ARC ARCADE",
    "AVE AV AVE AVEN AVENU AVENUE AVN AVNUE",
    "BYU BAYOO BAYOU BYU",
    "BCH BCH BEACH",
    "BND BEND BND",
    "BLF BLF BLUF BLUFF",
    "BLFS BLUFFS",
    "BTM BOT BOTTM BOTTOM BTM",
    "BLVD BLV BLVD BOUL BOULEVARD BOULV",
    "BR BR BRANCH BRNCH",
    "BRG BRDGE BRG BRIDGE",
    "BRK BRK BROOK",
    "BRKS BROOKS",
    "BG BURG",
    "BGS BURGS",
    "BYP BYP BYPA BYPAS BYPASS BYPS",
    "CP CAMP CMP CP",
    "CYN CANYN CANYON CNYN CYN",
    "CPE CAPE CPE",
    "CSWY CAUSEWAY CAUSWA CSWY",
    "CTR CEN CENT CENTER CENTR CENTRE CNTER CNTR CTR",
    "CTRS CENTERS",
    "CIR CIR CIRC CIRCL CIRCLE CRCL CRCLE",
    "CIRS CIRCLES",
    "CLF CLF CLIFF",
    "CLFS CLFS CLIFFS",
    "CLB CLB CLUB",
    "CMN COMMON",
    "CMNS COMMONS",
    "COR COR CORNER",
    "CORS CORNERS CORS",
    "CRSE COURSE CRSE",
    "CT COURT CT",
    "CTS COURTS CTS",
    "CV COVE CV",
    "CVS COVES",
    "CRK CREEK CRK",
    "CRES CRES CRESCENT CRSENT CRSNT",
    "CRST CREST",
    "XING CROSSING CRSSNG XING",
    "XRD CROSSROAD",
    "XRDS CROSSROADS",
    "CURV CURVE",
    "DL DALE DL",
    "DM DAM DM",
    "DV DIV DIVIDE DV DVD",
    "DR DR DRIV DRIVE DRV",
    "DRS DRIVES",
    "EST EST ESTATE",
    "ESTS ESTATES ESTS",
    "EXPY EXP EXPR EXPRESS EXPRESSWAY EXPW EXPY",
    "EXT EXT EXTENSION EXTN EXTNSN",
    "EXTS EXTS",
    "FLS FALLS FLS",
    "FRY FERRY FRRY FRY",
    "FLD FIELD FLD",
    "FLDS FIELDS FLDS",
    "FLTS FLATS FLTS",
    "FRD FORD FRD",
    "FRDS FORDS",
    "FRST FOREST FORESTS FRST",
    "FRG FORG FORGE FRG",
    "FRGS FORGES",
    "FRK FORK FRK",
    "FRKS FORKS FRKS",
    "FT FORT FRT FT",
    "FWY FREEWAY FREEWY FRWAY FRWY FWY",
    "GDN GARDEN GARDN GRDEN GRDN",
    "GDNS GARDENS GDNS GRDNS",
    "GTWY GATEWAY GATEWY GATWAY GTWAY GTWY",
    "GLN GLEN GLN",
    "GLNS GLENS",
    "GRN GREEN GRN",
    "GRNS GREENS",
    "GRV GROV GROVE GRV",
    "GRVS GROVES",
    "HBR HARB HARBOR HARBR HBR HRBOR",
    "HBRS HARBORS",
    "HVN HAVEN HVN",
    "HTS HEIGHTS HT HTS",
    "HWY HIGHWAY HIGHWY HIWAY HIWY HWAY HWY",
    "HL HILL HL",
    "HLS HILLS HLS",
    "HOLW HLLW HOLLOW HOLLOWS HOLW HOLWS",
    "INLT INLET INLT",
    "IS IS ISLAND ISLND",
    "ISS ISLANDS ISLNDS ISS",
    "ISLE ISLE ISLES",
    "JCT JCT JCTION JCTN JUNCTION JUNCTN JUNCTON",
    "JCTS JCTNS JCTS JUNCTIONS",
    "KY KEY KY",
    "KYS KEYS KYS",
    "KNL KNL KNOL KNOLL",
    "KNLS KNLS KNOLLS",
    "LK LAKE LK",
    "LKS LAKES LKS",
    "LNDG LANDING LNDG LNDNG",
    "LN LANE LN",
    "LGT LGT LIGHT",
    "LGTS LIGHTS",
    "LF LF LOAF",
    "LCK LCK LOCK",
    "LCKS LCKS LOCKS",
    "LDG LDG LDGE LODG LODGE",
    "LOOP LOOP LOOPS",
    "MALL MALL",
    "MNR MANOR MNR",
    "MNRS MANORS MNRS",
    "MDW MEADOW",
    "MDWS MDW MDWS MEADOWS MEDOWS",
    "MEWS MEWS",
    "ML MILL",
    "MLS MILLS",
    "MSN MISSION MISSN MSSN",
    "MTWY MOTORWAY",
    "MT MNT MOUNT MT",
    "MTN MNTAIN MNTN MOUNTAIN MOUNTIN MTIN MTN",
    "MTNS MNTNS MOUNTAINS",
    "NCK NCK NECK",
    "ORCH ORCH ORCHARD ORCHRD",
    "OVAL OVAL OVL",
    "OPAS OVERPASS",
    "PARK PARK PARKS PRK",
    "PKWY PARKWAY PARKWAYS PARKWY PKWAY PKWY PKWYS PKY",
    "PASS PASS",
    "PSGE PASSAGE",
    "PATH PATH PATHS",
    "PIKE PIKE PIKES",
    "PNE PINE",
    "PNES PINES PNES",
    "PL PL PLACE",
    "PLN PLAIN PLN",
    "PLNS PLAINS PLNS",
    "PLZ PLAZA PLZ PLZA",
    "PT POINT PT",
    "PTS POINTS PTS",
    "PRT PORT PRT",
    "PRTS PORTS PRTS",
    "PR PR PRAIRIE PRR",
    "RADL RAD RADIAL RADIEL RADL",
    "RAMP RAMP",
    "RNCH RANCH RANCHES RNCH RNCHS",
    "RPD RAPID RPD",
    "RPDS RAPIDS RPDS",
    "RST REST RST",
    "RDG RDG RDGE RIDGE",
    "RDGS RDGS RIDGES",
    "RIV RIV RIVER RIVR RVR",
    "RD RD ROAD",
    "RDS RDS ROADS",
    "RTE ROUTE",
    "ROW ROW",
    "RUE RUE",
    "RUN RUN",
    "SHL SHL SHOAL",
    "SHLS SHLS SHOALS",
    "SHR SHOAR SHORE SHR",
    "SHRS SHOARS SHORES SHRS",
    "SKWY SKYWAY",
    "SPG SPG SPNG SPRING SPRNG",
    "SPGS SPGS SPNGS SPRINGS SPRNGS",
    "SPUR SPUR SPURS",
    "SQ SQ SQR SQRE SQU SQUARE",
    "SQS SQRS SQUARES",
    "STA STA STATION STATN STN",
    "STRA STRA STRAV STRAVEN STRAVENUE STRAVN STRVN STRVNUE",
    "STRM STREAM STREME",
    "ST ST STR STREET STRT",
    "STS STREETS",
    "SMT SMT SUMIT SUMITT SUMMIT",
    "TER TER TERR TERRACE",
    "TRWY THROUGHWAY",
    "TRCE TRACE TRACES TRCE",
    "TRAK TRACK TRACKS TRAK TRK TRKS",
    "TRFY TRAFFICWAY",
    "TRL TRAIL TRAILS TRL TRLS",
    "TUNL TUNEL TUNL TUNLS TUNNEL TUNNELS TUNNL",
    "TPKE TPKE TRNPK TURNPIKE TURNPK",
    "UPAS UNDERPASS",
    "UN UN UNION",
    "UNS UNIONS",
    "VLY VALLEY VALLY VLLY VLY",
    "VLYS VALLEYS VLYS",
    "VIA VDCT VIA VIADCT VIADUCT",
    "VW VIEW VW",
    "VWS VIEWS VWS",
    "VLG VILL VILLAG VILLAGE VILLG VILLIAGE VLG",
    "VLGS VILLAGES VLGS",
    "VL VILLE VL",
    "VIS VIS VIST VISTA VST VSTA",
    "WALK WALK WALKS",
    "WALL WALL",
    "WAY WAY WY",
    "WAYS WAYS",
    "WL WELL",
    "WLS WELLS WLS",
};

// Directions: the abbreviation, the spelled-out word, and other spellings.
constexpr std::string_view Directions[] = {
    "N NORTH", "S SOUTH", "E EAST", "W WEST", "NE NORTHEAST", "NW NORTHWEST", "SE SOUTHEAST", "SW SOUTHWEST",
};

// Unit designators that take an identifier: the form the key's unit handling
// reads, then the spellings. After the secondary-unit table of the same
// standards; the designators the key does not know become one it does.
struct UnitSpelling {
    std::string_view Words;
    UnitRank Rank;
};
constexpr UnitSpelling Units[] = {
    {"APT APARTMENT APT APTMT APTS", UnitRank::Apartment},
    {"SUITE STE SUITE SUIT STES", UnitRank::Apartment},
    {"UNIT UNIT LOT SPACE SPC TRAILER TRLR SLIP PIER HANGAR HNGR DEPARTMENT DEPT OFFICE OFC PENTHOUSE PH",
     UnitRank::Apartment},
    {"RM ROOM RM", UnitRank::Apartment},
    {"BLDG BUILDING BLDG BLDNG", UnitRank::Building},
    {"FLOOR FLOOR FL FLR", UnitRank::Floor},
};

// Ordinal street names, spelled out and in figures.
constexpr std::string_view Ordinals[] = {
    "1ST FIRST",      "2ND SECOND",       "3RD THIRD",       "4TH FOURTH",      "5TH FIFTH",
    "6TH SIXTH",      "7TH SEVENTH",      "8TH EIGHTH",      "9TH NINTH",       "10TH TENTH",
    "11TH ELEVENTH",  "12TH TWELFTH",     "13TH THIRTEENTH", "14TH FOURTEENTH", "15TH FIFTEENTH",
    "16TH SIXTEENTH", "17TH SEVENTEENTH", "18TH EIGHTEENTH", "19TH NINETEENTH", "20TH TWENTIETH",
};

// The states, the District of Columbia, the territories and the military post offices.
constexpr std::string_view States =
    "AL AK AZ AR CA CO CT DE FL GA HI ID IL IN IA KS KY LA ME MD MA MI MN MS MO MT NE NV NH NJ NM NY NC ND OH OK "
    "OR PA RI SC SD TN TX UT VT VA WA WV WI WY DC PR VI GU AS MP AA AE AP";

template <class Each>
void For_Each_Word(std::string_view words, Each each) {
    while (!words.empty()) {
        const std::size_t blank = words.find(' ');
        each(words.substr(0, blank));
        if (blank == std::string_view::npos) break;
        words.remove_prefix(blank + 1);
    }
}

// The longest word any table holds, and so the longest worth looking up.
constexpr std::size_t LongestWord = 16;

// A word of up to 16 bytes as two words, zero after its end.
struct Packed {
    std::uint64_t low = 0, high = 0;
    bool operator==(const Packed&) const = default;
};
std::uint64_t Load(const char* at, std::size_t bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, bytes);
    return word;
}
// Little-endian, as the words' bytes are in memory: overlapping loads, no
// byte loop and no call.
Packed Pack(std::string_view word) {
    const char* p = word.data();
    const std::size_t n = word.size();
    Packed packed;
    if (n > 8) {
        packed.low = Load(p, 8);
        packed.high = Load(p + n - 8, 8) >> (8 * (16 - n));
    } else if (n >= 4) {
        packed.low = Load(p, 4) | Load(p + n - 4, 4) << (8 * (n - 4));
    } else if (n > 0) {
        const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
        packed.low = byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
    }
    return packed;
}

// For a word followed by padding: the bytes of its two halves kept, by its
// length (0 to 16).
struct HalfMasks {
    std::uint64_t low, high;
};
constexpr auto PaddedMasks = [] {
    std::array<HalfMasks, LongestWord + 1> masks{};
    for (std::size_t n = 0; n <= LongestWord; ++n) {
        for (std::size_t i = 0; i < n; ++i)
            (i < 8 ? masks[n].low : masks[n].high) |= std::uint64_t{0xff} << (8 * (i % 8));
    }
    return masks;
}();
static_assert(PaddedWordBytes == LongestWord, "a padded word is read in the two halves of a packed one");
Packed Pack_Padded(std::string_view word) {
    const HalfMasks& keep = PaddedMasks[word.size()];
    return {Load(word.data(), 8) & keep.low, Load(word.data() + 8, 8) & keep.high};
}

constexpr std::size_t Words_In(std::string_view line) {
    std::size_t words = 1;
    for (char c : line) words += c == ' ';
    return words;
}
// Every word the tables hold (some twice, as the standard form and a spelling).
constexpr std::size_t TableWords = [] {
    std::size_t words = Words_In(States);
    for (std::string_view line : Suffixes) words += Words_In(line);
    for (std::string_view line : Directions) words += Words_In(line);
    for (const UnitSpelling& unit : Units) words += Words_In(unit.Words);
    for (std::string_view line : Ordinals) words += Words_In(line);
    return words;
}();

// An open-addressing table of the words, built once.
class WordIndex {
  public:
    WordIndex() {
        for (std::string_view line : Suffixes) Add_Line(line, [](AddressWord& w, std::string_view s) { w.Suffix = s; });
        for (std::string_view line : Directions) {
            const std::string_view abbreviation = line.substr(0, line.find(' '));
            const std::string_view spelled = line.substr(line.find(' ') + 1);
            Entry(abbreviation).Direction = abbreviation;
            Entry(abbreviation).SpelledOut = spelled;
            Entry(spelled).Direction = abbreviation;
            Entry(spelled).SpelledOut = spelled;
        }
        for (const UnitSpelling& unit : Units) {
            Add_Line(unit.Words, [&unit](AddressWord& w, std::string_view s) {
                w.Unit = s;
                w.Rank = unit.Rank;
            });
        }
        for (std::string_view line : Ordinals)
            Add_Line(line, [](AddressWord& w, std::string_view s) { w.Ordinal = s; });
        For_Each_Word(States, [this](std::string_view state) { Entry(state).State = true; });
    }

    const AddressWord* Find(std::string_view word) const {
        if (word.empty() || word.size() > LongestWord || !Maybe(word)) return nullptr;
        return Find_Packed(Pack(word), word.size());
    }
    const AddressWord* Find_Padded(std::string_view word) const {
        if (word.empty() || word.size() > LongestWord || !Maybe(word)) return nullptr;
        return Find_Packed(Pack_Padded(word), word.size());
    }

  private:
    const AddressWord* Find_Packed(const Packed& key, std::size_t size) const {
        for (std::size_t i = Hash(key);; i = (i + 1) & Mask) {
            const Slot& s = slots_[i];
            if (s.entry == 0) return nullptr;
            if (s.word == key && s.size == size) return &entries_[s.entry - 1];
        }
    }

    // Whether any word of the tables has this length and these first two
    // bytes: most of an address's words have none, and are answered here.
    static std::size_t Filter_Bit(std::string_view word) {
        const auto second = word.size() > 1 ? static_cast<unsigned char>(word[1]) : 0u;
        return (static_cast<unsigned char>(word[0]) * 17u + second * 7u + word.size()) % (8 * sizeof(filter_));
    }
    bool Maybe(std::string_view word) const {
        const std::size_t bit = Filter_Bit(word);
        return (filter_[bit / 64] >> (bit % 64) & 1) != 0;
    }
    std::uint64_t filter_[256] = {};

    static constexpr std::size_t Slots = 2048;
    static_assert(Slots >= 2 * TableWords, "the slots are at most half in use");
    static constexpr std::size_t Mask = Slots - 1;
    // Small, so that the slots a look-up reads stay in the cache: the word
    // and where its entry is (from 1; 0 for a free slot).
    struct Slot {
        Packed word;  // zero after its end, so the size tells a NUL byte from the end
        std::uint32_t entry = 0;
        std::uint32_t size = 0;
    };

    static std::size_t Hash(const Packed& p) {
        const std::uint64_t h = (p.low * 0x9e3779b97f4a7c15u) ^ (p.high * 0xc2b2ae3d27d4eb4fu);
        return static_cast<std::size_t>((h ^ (h >> 29)) >> 20) & Mask;
    }

    template <class Set>
    void Add_Line(std::string_view line, Set set) {
        const std::string_view standard = line.substr(0, line.find(' '));
        For_Each_Word(line.substr(line.find(' ') + 1), [&](std::string_view word) { set(Entry(word), standard); });
    }

    AddressWord& Entry(std::string_view word) {
        const std::size_t bit = Filter_Bit(word);
        filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        const Packed key = Pack(word);
        for (std::size_t i = Hash(key);; i = (i + 1) & Mask) {
            Slot& s = slots_[i];
            if (s.entry == 0) {
                s.word = key;
                s.size = static_cast<std::uint32_t>(word.size());
                entries_.emplace_back();
                // The key compares a word by its first eight characters.
                entries_.back().KeyDrops = Find_Keyword(word.substr(0, MaxWordLength), StreetWords, StreetWordCount);
                s.entry = static_cast<std::uint32_t>(entries_.size());
                return entries_.back();
            }
            if (s.word == key && s.size == word.size()) return entries_[s.entry - 1];
        }
    }

    std::vector<Slot> slots_ = std::vector<Slot>(Slots);
    std::vector<AddressWord> entries_ = [] {
        std::vector<AddressWord> entries;
        entries.reserve(TableWords);  // room for every word: never moved once made
        return entries;
    }();
};

const WordIndex& Index() {
    static const WordIndex index;
    return index;
}

}  // namespace

const AddressWord* Find_Address_Word(std::string_view word) { return Index().Find(word); }
const AddressWord* Find_Padded_Address_Word(std::string_view word) { return Index().Find_Padded(word); }

}  // namespace matchkey
