// Text scanning under both match keys: upper-casing, punctuation removal,
// blank-separated words, the current word table and keyword look-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

#include "common/bounded_string.h"
#include "common/char_set.h"
#include "matchkey/byte_lanes.h"

namespace matchkey {

inline constexpr int MaxWords = 50;
inline constexpr std::size_t MaxWordLength = 8;

// One slot of the word table, and one entry of a keyword table.
using Word = BoundedString<MaxWordLength>;
static_assert(sizeof(Word) == 9, "a word slot is a length byte and eight characters");

// A word's characters as byte lanes, zero after its length.
inline std::uint64_t Word_Lanes(const Word& word) { return Load_Lanes(word.Chars) & First_Lanes(word.Length); }
// The same for a constant of up to eight characters.
constexpr std::uint64_t Lanes_Of(std::string_view text) {
    std::uint64_t lanes = 0;
    for (std::size_t i = 0; i < text.size() && i < 8; ++i) {
        lanes |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    }
    return lanes;
}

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
// Load_Word_Table(Remove_Punctuation(text)) of a working copy.
void Load_Word_Table_Without_Punctuation(std::string_view text);

// The two steps under both loads, for key routines that prepare their own
// working text. The scan reads up to ScanPadding bytes past a text's end.
inline constexpr std::size_t ScanPadding = 16;
// Writes text upper-cased and without its punctuation (a "|" stays) to out,
// which has room for text.size() characters; returns the number written.
std::size_t Upper_Case_Without_Punctuation(std::string_view text, char* out);
// The same up to the first "|" of text.
std::size_t Upper_Case_Without_Punctuation_To_Bar(std::string_view text, char* out);
// Holds the words of text[0, length) in the current table as Load_Word_Table
// holds those of a text without "|" that is already upper-case, and drops
// those for which drop(word) is true as Drop_Words(drop) would afterwards, in
// the same pass. It first writes ScanPadding blanks from text + length, so
// text must have room there.
template <typename Drop>
void Hold_Prepared_Words(char* text, std::size_t length, Drop drop);
inline void Hold_Prepared_Words(char* text, std::size_t length) {
    Hold_Prepared_Words(text, length, [](const Word&) { return false; });
}
void Delete_Word(std::uint8_t i);
// Word i of the current table; the empty word when i is 0 or beyond Count.
// The reference is good until the table next changes.
inline const Word& Word_At(std::uint8_t i) {
    static constexpr Word EmptyWord;
    if (i == 0 || i > WordTable.Count) return EmptyWord;
    return WordTable.Words->Slot[i - 1];
}
// Binary search of entries 1..n of table (n at least 1).
bool Find_Keyword(std::string_view word, KeywordTable table, std::int16_t n);
std::int16_t Min_Int(std::int16_t a, std::int16_t b);

// The entries of keyword tables in a hash index, built once: Contains gives
// the same answer as Find_Keyword over the whole of any of the tables, because
// the keys test every word they hold, and Tags tells which tables hold a word
// (bit t for the t-th table), so that one look-up answers for several. The
// hash is searched for when the index is built so that no two entries share a
// slot: a look-up reads one slot and compares once, with no branch on the
// word, which the keys cannot predict.
class KeywordIndex {
  public:
    constexpr explicit KeywordIndex(KeywordTable table) : KeywordIndex({table}) {}
    // A word of either table.
    constexpr KeywordIndex(KeywordTable first, KeywordTable second) : KeywordIndex({first, second}) {}
    // Up to eight tables of up to 128 words in all.
    constexpr KeywordIndex(std::initializer_list<KeywordTable> tables);

    bool Contains(std::string_view word) const { return Tags(word) != 0; }
    bool Contains(const Word& word) const { return Holds(Word_Lanes(word), word.Length); }
    std::uint8_t Tags(std::string_view word) const {
        if (word.size() > MaxWordLength) return 0;
        std::uint64_t chars = 0;
        std::memcpy(&chars, word.data(), word.size());
        return Tags_Of(chars, static_cast<unsigned>(word.size()));
    }
    std::uint8_t Tags(const Word& word) const { return Tags_Of(Word_Lanes(word), word.Length); }

  private:
    static constexpr unsigned SlotBits = 10;  // 1024 slots: a hash without collisions is quick to find
    static constexpr std::size_t Slots = std::size_t{1} << SlotBits;
    // A vacant slot: no word matches it, since a word whose characters
    // read so has a zero byte within its length.
    static constexpr std::uint64_t Vacant = 0xFF00;

    constexpr std::size_t Slot_Of(std::uint64_t chars) const {
        return static_cast<std::size_t>((chars * multiplier_) >> (64 - SlotBits));
    }
    // Keywords hold no zero byte, so a word that does is none, and for the
    // others the characters alone tell the length.
    bool Holds(std::uint64_t chars, unsigned length) const {
        const bool no_zero_byte = (Zero_Lanes(chars) & First_Lanes(length)) == 0;
        return (entries_[Slot_Of(chars)] == chars) & no_zero_byte;
    }
    // The mask comes from a table: computed from held, it lets the compiler
    // branch on held instead.
    std::uint8_t Tags_Of(std::uint64_t chars, unsigned length) const {
        static constexpr std::uint8_t HeldMasks[2] = {0, 0xFF};
        return static_cast<std::uint8_t>(tags_[Slot_Of(chars)] & HeldMasks[Holds(chars, length)]);
    }

    std::uint64_t multiplier_ = 0;
    std::uint64_t entries_[Slots] = {};
    std::uint8_t tags_[Slots] = {};
};

constexpr KeywordIndex::KeywordIndex(std::initializer_list<KeywordTable> tables) {
    if (tables.size() > 8) throw "more tables than tags";
    // Up to 128 words, so that a hash without collisions turns up within a
    // few thousand tries: for 128 words in 1024 slots about one multiplier in
    // 4,000 is one (one in 700 for the 114 words of the address key).
    std::uint64_t words[128] = {};
    std::uint8_t word_tags[128] = {};
    std::size_t count = 0;
    std::uint8_t tag = 1;
    for (KeywordTable table : tables) {
        for (const Word& word : table) {
            if (word.Empty()) throw "a keyword is empty";
            if (word.View().find('\0') != std::string_view::npos) throw "a keyword holds a zero byte";
            const std::uint64_t chars = Lanes_Of(word.View());
            std::size_t j = 0;  // a word of several tables is held once, with their tags
            while (j < count && words[j] != chars) ++j;
            if (j == count) {
                if (count == std::size(words)) throw "too many keywords for one index";
                words[count++] = chars;
            }
            word_tags[j] = static_cast<std::uint8_t>(word_tags[j] | tag);
        }
        tag = static_cast<std::uint8_t>(tag << 1);
    }
    // Odd multipliers from a fixed sequence, until one puts every word in a
    // slot of its own; a try marks the slots it takes in a bit set, so that
    // a failed one leaves nothing to undo. Few steps a try keep the search
    // within what compilers allow a constant's evaluation.
    std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
    for (std::size_t placed = 0; placed < count;) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        multiplier_ = seed | 1;
        std::uint64_t taken[Slots / 64] = {};
        for (placed = 0; placed < count; ++placed) {
            const std::size_t slot = Slot_Of(words[placed]);
            const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
            if ((taken[slot / 64] & bit) != 0) break;
            taken[slot / 64] |= bit;
        }
    }
    for (std::uint64_t& e : entries_) e = Vacant;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slot = Slot_Of(words[i]);
        entries_[slot] = words[i];
        tags_[slot] = word_tags[i];
    }
}

// Copies a whole slot, all eight character positions (the text of a slot
// beyond its length is never read, but is defined); to may be from itself.
inline void Copy_Slot(Word& to, const Word& from) {
    const std::uint64_t chars = Load_Lanes(from.Chars);
    to.Length = from.Length;
    std::memcpy(to.Chars, &chars, MaxWordLength);
}

// Removes from the current table every word for which drop(word) is true,
// keeping the others in their order: the same as calling Delete_Word on each
// such word where it stands, in one pass. Every word is copied down whether it
// stays or not, so that nothing branches on drop's answer.
template <typename Drop>
void Drop_Words(Drop drop) {
    Word* slots = WordTable.Words->Slot;
    const std::uint8_t count = WordTable.Count;
    std::uint8_t kept = 0;
    for (std::uint8_t i = 0; i < count; ++i) {
        const bool dropped = drop(static_cast<const Word&>(slots[i]));
        Copy_Slot(slots[kept], slots[i]);
        kept = static_cast<std::uint8_t>(kept + (dropped ? 0 : 1));
    }
    WordTable.Count = kept;
}

template <typename Drop>
void Hold_Prepared_Words(char* text, std::size_t length, Drop drop) {
    std::memcpy(text + length, "                ", ScanPadding);
    const char* p = text;
    const char* const end = text + length;
    Word* const slots = WordTable.Words->Slot;
    std::uint8_t seen = 0;  // words of the text, up to MaxWords
    std::uint8_t kept = 0;
    while (seen < MaxWords) {
        // The first character of the next word; every read starts before end.
        std::uint64_t starts;
        for (;;) {
            if (p >= end) goto done;
            starts = ~Blank_Lanes(Load_Lanes(p)) & LaneHighBits;
            if (starts != 0) break;
            p += 8;
        }
        p += Lanes_Before(starts);
        if (p >= end) break;
        // The word runs to the next blank, which the padding guarantees. It
        // goes to the next free slot, which the next word takes again when
        // drop wants it gone (nothing branches on the answer).
        const std::uint64_t lanes = Load_Lanes(p);
        std::uint64_t blanks = Blank_Lanes(lanes);
        const unsigned held = Lanes_Before(blanks);
        Word& slot = slots[kept];
        const std::uint64_t chars = lanes & First_Lanes(held);
        std::memcpy(slot.Chars, &chars, MaxWordLength);
        slot.Length = static_cast<std::uint8_t>(held);
        ++seen;
        kept = static_cast<std::uint8_t>(kept + (drop(static_cast<const Word&>(slot)) ? 0 : 1));
        p += held;
        if (held == MaxWordLength) {  // a longer word: pass over the rest
            while ((blanks = Blank_Lanes(Load_Lanes(p))) == 0) p += 8;
            p += Lanes_Before(blanks);
        }
    }
done:
    WordTable.Count = kept;
}

// Takes the table's slot storage from the heap for one key computation, and
// gives it back.
void Take_Word_Table();
void Give_Back_Word_Table();

}  // namespace matchkey
