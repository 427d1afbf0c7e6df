#include "matchkey/name_key.h"

#include <cstring>

#include "matchkey/phonetic_code.h"

namespace matchkey {

// Personal, religious and military titles and ranks.
constexpr Word Titles[TitleCount] = {
    "1ST", "2ND",  "ADMIRAL", "AG",     "AMB",   "AMN",   "ATTY", "BRIG", "CMDR",     "CMSGT", "COL",   "CPL",   "CPO",
    "CPT", "CWO",  "DA",      "DR",     "DRS",   "ENS",   "FR",   "GEN",  "GENERAL",  "GOV",   "GYSGT", "HON",   "JDG",
    "JG",  "LCDR", "LCPL",    "LT",     "M/SGT", "MAJ",   "MCPO", "MISS", "MOTHER",   "MR",    "MRS",   "MS",    "MSGR",
    "PFC", "PO",   "PROF",    "PSGT",   "PVT",   "RABBI", "REP",  "REV",  "REVEREND", "RT",    "S/SGT", "SASGT", "SCPO",
    "SEN", "SFC",  "SGT",     "SISTER", "SMN",   "SMSGT", "SR",   "SSM",  "T/SGT",    "WO",
};

// Suffixes, degrees and positions.
constexpr Word NameSuffixes[NameSuffixCount] = {
    "AL", "ASST", "ATTY", "CEO",      "CHAIRMAN", "CHAPLAIN", "CLU",  "CPA", "CPAS", "DA",  "DD", "DDS", "DMD",
    "DR", "DVM",  "ESQ",  "ET",       "EXEC",     "GOV",      "II",   "III", "IV",   "JP",  "JR", "LLB", "LLD",
    "LT", "MD",   "ND",   "PERSONAL", "PHD",      "PHYS",     "PRES", "RA",  "REP",  "RET", "RN", "RVN", "SR",
};

namespace {
// The words of either table: Remove_Titles asks Find_Keyword of both.
constinit const KeywordIndex TitleOrSuffixIndex(NameSuffixes, Titles);

// Find_Keyword(w, NameSuffixes, 39) or else Find_Keyword(w, Titles, 62)
constexpr auto IsTitleOrSuffix = [](const Word& w) { return TitleOrSuffixIndex.Contains(w); };
}  // namespace

void Remove_Titles() { Drop_Words(IsTitleOrSuffix); }

NameKey Build_Name_Key() {
    const std::uint8_t count = WordTable.Count;
    // Phonetic_Code(last word, 5), Phonetic_Code(word 1, 4): the first
    // characters of the eight-character codes.
    const std::uint64_t surname = Phonetic_Code_Lanes(Word_Lanes(Word_At(count)));
    const std::uint64_t given = Phonetic_Code_Lanes(Word_Lanes(Word_At(1)));
    const Word& middle = Word_At(2);
    NameKey key;
    std::memcpy(key.Chars, &surname, 5);
    std::memcpy(key.Chars + 5, &given, 4);
    const char initials[2] = {' ', middle.Chars[0]};  // chosen, not branched on
    key.Chars[9] = initials[(count >= 3) & !middle.Empty()];
    key.Chars[10] = '\0';
    key.Length = NameKeyLength;
    return key;
}

NameKey Match_Name(const Text& name) {
    Take_Word_Table();
    // Load_Word_Table_Without_Punctuation(name) and Remove_Titles in one pass.
    char work[Text::Capacity + ScanPadding];
    Hold_Prepared_Words(work, Upper_Case_Without_Punctuation_To_Bar(name.View(), work), IsTitleOrSuffix);
    const NameKey key = Build_Name_Key();
    Give_Back_Word_Table();
    return key;
}

}  // namespace matchkey
