// The words and phrases addresses are read with, from the word lists of
// keying/words/ (street types, directions, units, states, phrases, ...),
// looked up here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace matchkey {

enum class UnitRank : std::uint8_t {
    None,       // not a unit designator
    Floor,      // FL 14: kept only where there is no other unit
    Building,   // BLDG 5: kept where there is no apartment-like unit
    Apartment,  // APT, STE, UNIT, RM and the like: kept first
    Alone,      // a unit that is a word alone: UPPR, REAR, BSMT
};

struct PhraseNode;

// What one word can be, each with its standard form (empty where it is not
// one) and, for types and directions, the form's number in its list (from 1).
struct AddressWord {
    std::string_view Type;  // AVENUE -> AVE
    std::uint8_t TypeNumber = 0;
    std::string_view Direction;  // NORTH -> N, and N -> N
    std::uint8_t DirectionNumber = 0;
    std::string_view SpelledOut;  // N -> NORTH: a direction that is the street's name
    std::string_view Unit;        // a unit designator: SUITE -> STE
    UnitRank Rank = UnitRank::None;
    std::string_view UnitAlone;  // a unit without identifier: UPPER -> UPPR
    std::string_view Ordinal;    // FIRST -> 1ST
    std::string_view State;      // a state's code, for the code or a one-word name: ILLINOIS -> IL
    std::string_view NameWord;   // in a street's name: SAINT -> ST
    std::string_view CityWord;   // in a city's name: SAINT -> ST, W -> WEST
    std::string_view Note;       // a word that begins a note after the street
    std::uint8_t FractionNumber = 0;
    bool BeginsPhrase = false;            // the first word of a phrase of several words
    const PhraseNode* Phrases = nullptr;  // the phrases it begins, where it begins one
};

// The word's entry; nullptr for a word no list has. Words are upper case,
// without punctuation.
const AddressWord* Find_Address_Word(std::string_view word);
// Find_Address_Word of each word's text into its Word, for texts that have
// AddressWordPadding readable bytes from their start (ReadWords's do), so
// that each is loaded whole.
struct AddressWordText;
inline constexpr std::size_t AddressWordPadding = 16;
void Look_Up_Address_Words(std::span<AddressWordText> words);

// Phrases of several words: which list a phrase is a spelling in, and its
// standard form.
enum class PhraseKind : std::uint8_t { Phrase, Highway, State, StreetName, CityAlias, Note };
inline constexpr std::size_t PhraseKinds = 6;
struct AddressPhrase {
    PhraseKind Kind = PhraseKind::Phrase;
    std::string_view Standard;
    std::size_t Words = 0;  // how many words the spelling is
};
// The longest phrase (in words) that begins words[0], of the kind asked
// for; nullptr for none. words[0] must begin a phrase (BeginsPhrase) for
// one to be found, but any word may be asked about.
const AddressPhrase* Find_Address_Phrase(std::span<const std::string_view> words, PhraseKind kind);
// The same for words already looked up (each word's entry its own).
const AddressPhrase* Find_Address_Phrase(std::span<const AddressWordText> words, PhraseKind kind);

// The standard forms of the lists, in order: a type's or direction's
// number (from 1) names its form.
std::string_view Street_Type_Form(std::uint8_t number);
std::string_view Direction_Form(std::uint8_t number);
std::string_view Fraction_Form(std::uint8_t number);

}  // namespace matchkey
