// The word lists of keying/words/, made into tables by the build: each
// line is a form and its spellings with "|" between (see the README there).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace matchkey {

// In the order of word_lists in keying/CMakeLists.txt.
enum class WordList : std::uint8_t {
    StreetTypes,
    Directions,
    Units,
    UnitBuildings,
    UnitFloors,
    UnitsWithoutNumber,
    Ordinals,
    States,
    Phrases,
    Highways,
    Notes,
    StreetNameWords,
    CityWords,
    CityAliases,
    Fractions,
    Titles,
    Generations,
    NameLetters,
    SurnameParticles,
    SurnamePrefixes,
    FamilyWords,
    OrganisationWords,
    Nicknames,
    GivenNames,
    OrganisationOrSurname,
    NameCareOf,
};
inline constexpr std::size_t WordListCount = 26;

std::span<const std::string_view> Word_List(WordList list);

// Calls each(form) for every form of a line: the first is the standard one.
template <class Each>
void For_Each_Form(std::string_view line, Each each) {
    while (true) {
        const std::size_t bar = line.find('|');
        each(line.substr(0, bar));
        if (bar == std::string_view::npos) return;
        line.remove_prefix(bar + 1);
    }
}

}  // namespace matchkey
