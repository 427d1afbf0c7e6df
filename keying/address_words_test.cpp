/*
 * Checks the look-ups of address words and phrases against the lists they are built from. Each
 * spelling is looked up by word or by phrase, as its list calls for, and must come back as the
 * first form of its line. Read_As turns the result into text, "(none)" for a miss, so that one
 * comparison serves every list.
 */
#include "keying/address_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keying/word_lists.h"

using namespace matchkey;

namespace {

std::vector<std::string_view> Split(std::string_view phrase) {
    std::vector<std::string_view> words;
    while (!phrase.empty()) {
        const std::size_t blank = phrase.find(' ');
        words.push_back(phrase.substr(0, blank));
        // The last word has to leave the loop here: npos + 1 is 0, so remove_prefix would take
        // nothing off and the loop would not end. NEW YORK gives NEW, then YORK.
        if (blank == std::string_view::npos) break;
        phrase.remove_prefix(blank + 1);
    }
    return words;
}

// What a spelling of a list reads as.
std::string Read_As(WordList list, std::string_view spelling) {
    const auto phrase = [&](PhraseKind kind) -> std::string_view {
        const std::vector<std::string_view> words = Split(spelling);
        const AddressPhrase* p = Find_Address_Phrase(words, kind);
        // The look-up gives the longest phrase that the words begin with, which may be shorter
        // than the spelling; comparing the counts makes sure that the whole spelling was found.
        return p != nullptr && p->Words == words.size() ? p->Standard : "(none)";
    };
    const AddressWord* w = Find_Address_Word(spelling);
    const auto word = [&](std::string_view AddressWord::*form) -> std::string_view {
        // An entry that exists for another list's sake has this form empty, so "" means a known
        // word that this list does not have.
        return w != nullptr ? w->*form : "(none)";
    };
    switch (list) {
        case WordList::StreetTypes: return std::string(word(&AddressWord::Type));
        case WordList::Directions: return std::string(word(&AddressWord::Direction));
        case WordList::Units:
        case WordList::UnitBuildings:
        case WordList::UnitFloors: return std::string(word(&AddressWord::Unit));
        case WordList::UnitsWithoutNumber: return std::string(word(&AddressWord::UnitAlone));
        case WordList::Ordinals: return std::string(word(&AddressWord::Ordinal));
        case WordList::CityWords: return std::string(word(&AddressWord::CityWord));
        case WordList::Fractions: return std::string(w != nullptr ? Fraction_Form(w->FractionNumber) : "(none)");
        case WordList::States: return std::string(phrase(PhraseKind::State));
        case WordList::Phrases: return std::string(phrase(PhraseKind::Phrase));
        case WordList::Highways: return std::string(phrase(PhraseKind::Highway));
        case WordList::Notes: return std::string(phrase(PhraseKind::Note));
        case WordList::StreetNameWords: return std::string(phrase(PhraseKind::StreetName));
        case WordList::CityAliases: return std::string(phrase(PhraseKind::CityAlias));
        default: break;  // the name lists: keying/name_parts_test.cpp
    }
    return "(none)";
}

// Every spelling of every list reads as the first form of its line: a
// spelling given twice, to two forms, shows here.
TEST(AddressWords, EverySpellingReadsAsItsForm) {
    for (std::size_t l = 0; l <= static_cast<std::size_t>(WordList::Fractions); ++l) {
        const auto list = static_cast<WordList>(l);
        for (const std::string_view line : Word_List(list)) {
            const std::string_view form = line.substr(0, line.find('|'));
            For_Each_Form(line, [&](std::string_view spelling) {
                // Where two lines give one spelling different forms, a word's field keeps the
                // later line's and a phrase the earlier one's, so the other line fails here.
                // EXPECT_EQ goes on after a mismatch, so one run names them all.
                EXPECT_EQ(Read_As(list, spelling), form) << "list " << l << ": " << spelling;
            });
        }
    }
}

TEST(AddressWords, Numbers) {
    EXPECT_EQ(Street_Type_Form(Find_Address_Word("AVENUE")->TypeNumber), "AVE");
    EXPECT_EQ(Direction_Form(Find_Address_Word("SOUTHWEST")->DirectionNumber), "SW");
    EXPECT_EQ(Street_Type_Form(0), "");
    EXPECT_EQ(Find_Address_Word("MAIN"), nullptr);
}

}  // namespace
