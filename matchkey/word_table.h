// Text scanning under both match keys: upper-casing, punctuation removal,
// blank-separated words, the current word table and keyword look-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "common/bounded_string.h"
#include "common/char_set.h"

inline constexpr int MaxWords = 50;
inline constexpr std::size_t MaxWordLength = 8;

// One slot of the word table, and one entry of a keyword table.
using Word = BoundedString<MaxWordLength>;
static_assert(sizeof(Word) == 9, "a word slot is a length byte and eight characters");

// The 450 bytes of slot storage a key routine takes from the heap. The slots
// start empty without their storage being cleared: Load_Word_Table writes
// every slot it holds a word in, and no other slot is read.
struct WordSlots {
    Word Slot[MaxWords];  // Slot[0] is word 1

    WordSlots() : WordSlots(std::make_index_sequence<MaxWords>()) {}

  private:
    template <std::size_t... I>
    explicit WordSlots(std::index_sequence<I...>) : Slot{((void)I, Word(Word::UnsetStorage{}))...} {}
};
static_assert(sizeof(WordSlots) == 450);

// The current word table: the words of the text being keyed, in text order.
// Words points at the key routine's slot storage while a key is computed.
struct WordTableState {
    WordSlots* Words = nullptr;
    std::uint8_t Count = 0;  // words held, 0..MaxWords
};
// Per thread, so that threads keying at once never share it.
extern thread_local constinit WordTableState WordTable;

// A constant table of upper-case words in ascending byte order, no duplicates.
using KeywordTable = std::span<const Word>;

// The five characters Remove_Punctuation drops: " # ' - .
inline constexpr std::string_view PunctuationChars = "\"#'-.";
extern const CharSet PunctuationSet;

// "a".."z" as "A".."Z"; every other byte as it is.
constexpr char Upper_Case_Char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

Text Upper_Case_Text(const Text& text);
Text Remove_Punctuation(const Text& text);
// Appends text without its punctuation to out, as far as out has room.
void Append_Without_Punctuation(Text& out, std::string_view text);
std::uint8_t Count_Words(const Text& text);
// The n-th blank-separated word (from 1); empty when there is none.
Text Nth_Word(std::uint8_t n, const Text& text);
// Fills the current table from text; cuts text at its first "|".
void Load_Word_Table(Text& text);
// Load_Word_Table(Remove_Punctuation(text)) of a working copy, in one pass.
void Load_Word_Table_Without_Punctuation(std::string_view text);
void Delete_Word(std::uint8_t i);
// Word i of the current table; the empty word when i is 0 or beyond Count.
// The reference is good until the table next changes.
inline const Word& Word_At(std::uint8_t i) {
    static constexpr Word empty;
    if (i == 0 || i > WordTable.Count) return empty;
    return WordTable.Words->Slot[i - 1];
}
// Binary search of entries 1..n of table (n at least 1).
bool Find_Keyword(std::string_view word, KeywordTable table, std::int16_t n);
std::int16_t Min_Int(std::int16_t a, std::int16_t b);

// The entries of a keyword table in a hash index, built once: Contains gives
// the same answer as Find_Keyword over the whole table, in a probe or two
// instead of a binary search, because the keys test every word they hold.
class KeywordIndex {
  public:
    explicit KeywordIndex(KeywordTable table) : KeywordIndex(table, {}) {}
    // A word of either table.
    KeywordIndex(KeywordTable first, KeywordTable second);
    bool Contains(std::string_view word) const;
    bool Contains(const Word& word) const {
        std::uint64_t chars;
        std::memcpy(&chars, word.Chars, sizeof chars);  // all eight positions exist
        return Probe(chars & Low_Bytes(word.Length), word.Length);
    }

  private:
    static constexpr std::size_t Slots = 256;  // a power of two, over twice the largest table
    struct Entry {
        std::uint64_t chars = 0;  // the characters, first in the lowest byte
        std::uint8_t length = 0;  // 0 marks an empty slot
    };
    static constexpr std::uint64_t Low_Bytes(unsigned n) {
        return n >= 8 ? ~0ULL : (1ULL << (8 * n)) - 1;
    }
    static std::size_t Slot_Of(std::uint64_t chars, unsigned length) {
        return static_cast<std::size_t>(((chars ^ length) * 0x9E3779B97F4A7C15ULL) >> 56) & (Slots - 1);
    }
    bool Probe(std::uint64_t chars, unsigned length) const {
        if (length == 0) return false;
        for (std::size_t i = Slot_Of(chars, length);; i = (i + 1) & (Slots - 1)) {
            const Entry& e = entries_[i];
            if (e.chars == chars && e.length == length) return true;
            if (e.length == 0) return false;
        }
    }
    Entry entries_[Slots];
};

// Copies a whole slot, all eight character positions (the text of a slot
// beyond its length is never read, but is defined).
inline void Copy_Slot(Word& to, const Word& from) {
    to.Length = from.Length;
    std::memcpy(to.Chars, from.Chars, MaxWordLength);
}

// Removes from the current table every word for which drop(word) is true,
// keeping the others in their order: the same as calling Delete_Word on each
// such word where it stands, in one pass.
template <typename Drop>
void Drop_Words(Drop drop) {
    Word* slots = WordTable.Words->Slot;
    std::uint8_t kept = 0;
    for (std::uint8_t i = 0; i < WordTable.Count; ++i) {
        const Word& w = slots[i];
        if (drop(w)) continue;
        if (kept != i) Copy_Slot(slots[kept], w);
        ++kept;
    }
    WordTable.Count = kept;
}

// Takes the table's slot storage from the heap for one key computation, and
// gives it back.
void Take_Word_Table();
void Give_Back_Word_Table();
