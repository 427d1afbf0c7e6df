#include "matchkey/word_table.h"

#include <cstring>
#include <new>

#include "common/program_services.h"

WordTableState WordTable;

const CharSet PunctuationSet{'"', '#', '\'', '-', '.'};

namespace {

constexpr char Blank = ' ';

// Calls visit(start, length) for each word of text, in order, until visit
// returns false.
template <typename Visit>
void For_Each_Word(std::string_view text, Visit visit) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && text[i] == Blank) ++i;
        if (i == n) break;
        const std::size_t start = i;
        while (i < n && text[i] != Blank) ++i;
        if (!visit(start, i - start)) break;
    }
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

Text Upper_Case_Text(const Text& text) {
    Text result;
    for (std::size_t i = 0; i < text.Length; ++i) result.Chars[i] = Upper(text.Chars[i]);
    result.Length = text.Length;
    return result;
}

Text Remove_Punctuation(const Text& text) {
    Text result;
    std::size_t kept = 0;
    for (char c : text.View()) {
        result.Chars[kept] = c;
        kept += PunctuationSet.Contains(c) ? 0 : 1;
    }
    result.Length = static_cast<std::uint8_t>(kept);
    return result;
}

std::uint8_t Count_Words(const Text& text) {
    std::uint8_t count = 0;
    For_Each_Word(text.View(), [&](std::size_t, std::size_t) {
        ++count;
        return true;
    });
    return count;
}

Text Nth_Word(std::uint8_t n, const Text& text) {
    Text result;
    if (n == 0) return result;
    std::uint8_t seen = 0;
    const std::string_view view = text.View();
    For_Each_Word(view, [&](std::size_t start, std::size_t length) {
        if (++seen < n) return true;
        result.Assign(view.substr(start, length));
        return false;
    });
    return result;
}

void Load_Word_Table(Text& text) {
    const std::size_t bar = text.View().find('|');
    if (bar != std::string_view::npos) text.Length = static_cast<std::uint8_t>(bar);

    // One pass that holds words 1..50 exactly as Nth_Word(k) would give them.
    std::uint8_t count = 0;
    const std::string_view view = text.View();
    For_Each_Word(view, [&](std::size_t start, std::size_t length) {
        Word& slot = WordTable.Words->Slot[count];
        const std::size_t kept = length < MaxWordLength ? length : MaxWordLength;
        for (std::size_t i = 0; i < kept; ++i) slot.Chars[i] = Upper(view[start + i]);
        slot.Length = static_cast<std::uint8_t>(kept);
        return ++count < MaxWords;
    });
    WordTable.Count = count;
}

void Delete_Word(std::uint8_t i) {
    const std::uint8_t count = WordTable.Count;
    if (i == 0 || i > count) return;
    for (std::uint8_t j = i; j < count; ++j) {
        WordTable.Words->Slot[j - 1] = WordTable.Words->Slot[j];
    }
    WordTable.Count = static_cast<std::uint8_t>(count - 1);
}

const Word& Word_At(std::uint8_t i) {
    static const Word empty;
    if (i == 0 || i > WordTable.Count) return empty;
    return WordTable.Words->Slot[i - 1];
}

namespace {

// Byte-wise unsigned comparison; a prefix is the smaller.
int Compare_Text(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// A text of at most 8 characters as a big-endian number with zero padding:
// ordering by (number, length) is the byte-wise ordering above.
std::uint64_t Packed(const char* chars, std::size_t length) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < MaxWordLength; ++i) {
        const auto c = i < length ? static_cast<unsigned char>(chars[i]) : 0u;
        value = (value << 8) | c;
    }
    return value;
}

// The same for a word slot, whose eight character positions can all be read.
std::uint64_t Packed(const Word& word) {
    std::uint64_t value;
    std::memcpy(&value, word.Chars, sizeof value);
    value = __builtin_bswap64(value);
    const unsigned blank_bits = 8u * (MaxWordLength - word.Length);  // 0..64
    return blank_bits >= 64 ? 0 : (value >> blank_bits) << blank_bits;
}

bool Has_Zero_Byte(std::uint64_t v) {
    return ((v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL) != 0;
}

std::size_t Slot_Of(std::uint64_t packed, std::size_t slots) {
    return static_cast<std::size_t>((packed * 0x9E3779B97F4A7C15ULL) >> 40) & (slots - 1);
}

}  // namespace

bool Find_Keyword(std::string_view word, KeywordTable table, std::int16_t n) {
    // Never search beyond the table, whatever n the caller passes.
    if (n > 0 && static_cast<std::size_t>(n) > table.size()) {
        n = static_cast<std::int16_t>(table.size());
    }
    if (n < 1) return false;
    // Entries have at most 8 characters; a longer word is compared in full.
    const bool short_word = word.size() <= MaxWordLength;
    const std::uint64_t word_value = short_word ? Packed(word.data(), word.size()) : 0;

    std::int16_t lo = 0;
    std::int16_t hi = static_cast<std::int16_t>(n + 1);
    bool found = false;
    do {
        const auto mid = static_cast<std::int16_t>(lo + (hi - lo) / 2);
        const Word& entry = table[static_cast<std::size_t>(mid - 1)];
        int order;
        if (short_word) {
            const std::uint64_t entry_value = Packed(entry);
            order = word_value != entry_value ? (word_value < entry_value ? -1 : 1)
                    : word.size() != entry.Length ? (word.size() < entry.Length ? -1 : 1)
                                                  : 0;
        } else {
            order = Compare_Text(word, entry.View());
        }
        if (order > 0) {
            lo = mid;
        } else if (order < 0) {
            hi = mid;
        } else {
            found = true;
        }
    } while (!found && hi - 1 != lo);
    return found;
}

KeywordIndex::KeywordIndex(KeywordTable table) {
    for (const Word& entry : table) {
        // Entries are non-empty upper-case text, so no packed entry is 0 and
        // packed equality is text equality for any word without a zero byte.
        std::size_t i = Slot_Of(Packed(entry), Slots);
        while (slot_[i] != 0) i = (i + 1) & (Slots - 1);
        slot_[i] = Packed(entry);
    }
}

bool KeywordIndex::Probe(std::uint64_t packed) const {
    for (std::size_t i = Slot_Of(packed, Slots);; i = (i + 1) & (Slots - 1)) {
        if (slot_[i] == packed) return true;
        if (slot_[i] == 0) return false;
    }
}

bool KeywordIndex::Contains(const Word& word) const {
    if (word.Length == 0) return false;
    const std::uint64_t packed = Packed(word);
    // A zero byte inside the word would read as padding; no entry holds one.
    const std::uint64_t filled = packed | ((word.Length >= 8) ? 0 : (~0ULL >> (8 * word.Length)));
    return !Has_Zero_Byte(filled) && Probe(packed);
}

bool KeywordIndex::Contains(std::string_view word) const {
    if (word.empty() || word.size() > MaxWordLength) return false;
    if (word.find('\0') != std::string_view::npos) return false;
    return Probe(Packed(word.data(), word.size()));
}

std::int16_t Min_Int(std::int16_t a, std::int16_t b) { return a < b ? a : b; }

void Take_Word_Table() {
    WordTable.Words = new (Take_Block(sizeof(WordSlots))) WordSlots;
}

void Give_Back_Word_Table() {
    Give_Back_Block(WordTable.Words, sizeof(WordSlots));
    WordTable.Words = nullptr;
}
