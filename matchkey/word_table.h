// Text scanning under both match keys: upper-casing, punctuation removal,
// blank-separated words, the current word table and keyword look-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/bounded_string.h"
#include "common/char_set.h"

inline constexpr int MaxWords = 50;
inline constexpr std::size_t MaxWordLength = 8;

// One slot of the word table, and one entry of a keyword table.
using Word = BoundedString<MaxWordLength>;
static_assert(sizeof(Word) == 9, "a word slot is a length byte and eight characters");

// The 450 bytes of slot storage a key routine takes from the heap.
struct WordSlots {
    Word Slot[MaxWords];  // Slot[0] is word 1
};
static_assert(sizeof(WordSlots) == 450);

// The current word table: the words of the text being keyed, in text order.
// Words points at the key routine's slot storage while a key is computed.
struct WordTableState {
    WordSlots* Words = nullptr;
    std::uint8_t Count = 0;  // words held, 0..MaxWords
};
extern WordTableState WordTable;

// A constant table of upper-case words in ascending byte order, no duplicates.
using KeywordTable = std::span<const Word>;

// The five characters Remove_Punctuation drops: " # ' - .
extern const CharSet PunctuationSet;

Text Upper_Case_Text(const Text& text);
Text Remove_Punctuation(const Text& text);
std::uint8_t Count_Words(const Text& text);
// The n-th blank-separated word (from 1); empty when there is none.
Text Nth_Word(std::uint8_t n, const Text& text);
// Fills the current table from text; cuts text at its first "|".
void Load_Word_Table(Text& text);
void Delete_Word(std::uint8_t i);
// Word i of the current table; the empty word when i is 0 or beyond Count.
// The reference is good until the table next changes.
const Word& Word_At(std::uint8_t i);
// Binary search of entries 1..n of table (n at least 1).
bool Find_Keyword(std::string_view word, KeywordTable table, std::int16_t n);
std::int16_t Min_Int(std::int16_t a, std::int16_t b);

// The entries of a keyword table in a hash index, built once: Contains gives
// the same answer as Find_Keyword over the whole table, in a probe or two
// instead of a binary search, because the keys test every word they hold.
class KeywordIndex {
  public:
    explicit KeywordIndex(KeywordTable table);
    bool Contains(const Word& word) const;
    bool Contains(std::string_view word) const;

  private:
    static constexpr std::size_t Slots = 512;
    bool Probe(std::uint64_t packed) const;
    std::uint64_t slot_[Slots] = {};  // 0 marks an empty slot
};

// Takes the table's slot storage from the heap for one key computation, and
// gives it back.
void Take_Word_Table();
void Give_Back_Word_Table();
