#include "matchkey/word_table.h"

#include <array>
#include <cstring>
#include <new>

#include "common/program_services.h"

thread_local constinit WordTableState WordTable;

const CharSet PunctuationSet = CharSet::Of(PunctuationChars);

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

// Byte tables for the per-character loops of the key computations.
constexpr std::array<char, 256> Make_Upper_Table() {
    std::array<char, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = Upper_Case_Char(static_cast<char>(c));
    return table;
}
constexpr std::array<char, 256> UpperTable = Make_Upper_Table();

// What a byte means to the word scan.
enum : std::uint8_t { InWord, WordEnd, TextEnd, Skipped };
constexpr std::array<std::uint8_t, 256> Make_Scan_Table(bool skip_punctuation) {
    std::array<std::uint8_t, 256> table{};
    table[static_cast<unsigned char>(Blank)] = WordEnd;
    table[static_cast<unsigned char>('|')] = TextEnd;
    if (skip_punctuation) {
        for (char c : PunctuationChars) table[static_cast<unsigned char>(c)] = Skipped;
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> ScanTable = Make_Scan_Table(false);
constexpr std::array<std::uint8_t, 256> ScanTableWithoutPunctuation = Make_Scan_Table(true);

// Holds the words of text in the current table, upper-cased and cut to 8
// characters, exactly as Nth_Word(k) gives them, up to the 50th; stops at the
// first "|". Returns the number of characters before that "|" (all of them
// when there is none). Bytes that table marks Skipped are passed over as if
// they had been removed from the text first.
std::size_t Hold_Words(std::string_view text, const std::array<std::uint8_t, 256>& table) {
    const char* const start = text.data();
    const char* const end = start + text.size();
    const char* p = start;
    std::uint8_t count = 0;
    bool bar = false;
    while (!bar && count < MaxWords) {
        std::uint8_t meaning = WordEnd;
        while (p < end && (meaning = table[static_cast<unsigned char>(*p)]) != InWord) {
            if (meaning == TextEnd) break;
            ++p;
        }
        if (p == end || meaning == TextEnd) break;
        Word& slot = WordTable.Words->Slot[count++];
        char held[MaxWordLength + 1] = {};  // the last position takes what is cut
        std::size_t kept = 0;
        for (; p < end; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            meaning = table[c];
            if (meaning != InWord) {
                if (meaning == Skipped) continue;
                bar = meaning == TextEnd;
                break;
            }
            held[kept] = UpperTable[c];
            kept += kept < MaxWordLength ? 1 : 0;
        }
        std::memcpy(slot.Chars, held, MaxWordLength);
        slot.Length = static_cast<std::uint8_t>(kept);
    }
    WordTable.Count = count;
    // Words after the 50th are not held, but a bar after them still counts.
    const std::size_t cut = std::string_view(p, static_cast<std::size_t>(end - p)).find('|');
    return cut == std::string_view::npos ? text.size() : static_cast<std::size_t>(p - start) + cut;
}

const std::array<bool, 256> PunctuationTable = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = PunctuationSet.Contains(static_cast<unsigned char>(c));
    return table;
}();

}  // namespace

Text Upper_Case_Text(const Text& text) {
    Text result;
    for (std::size_t i = 0; i < text.Length; ++i) {
        result.Chars[i] = UpperTable[static_cast<unsigned char>(text.Chars[i])];
    }
    result.Length = text.Length;
    return result;
}

void Append_Without_Punctuation(Text& out, std::string_view text) {
    std::size_t kept = out.Length;
    for (char c : text) {
        if (kept == Text::Capacity) break;
        out.Chars[kept] = c;
        kept += PunctuationTable[static_cast<unsigned char>(c)] ? 0 : 1;
    }
    out.Length = static_cast<std::uint8_t>(kept);
}

Text Remove_Punctuation(const Text& text) {
    Text result;
    Append_Without_Punctuation(result, text.View());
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
    text.Length = static_cast<std::uint8_t>(Hold_Words(text.View(), ScanTable));
}

void Load_Word_Table_Without_Punctuation(std::string_view text) {
    Hold_Words(text.substr(0, Text::Capacity), ScanTableWithoutPunctuation);
}

void Delete_Word(std::uint8_t i) {
    const std::uint8_t count = WordTable.Count;
    if (i == 0 || i > count) return;
    // Slots i+1..Count move down one place.
    Word* slots = WordTable.Words->Slot;
    for (std::uint8_t j = i; j < count; ++j) Copy_Slot(slots[j - 1], slots[j]);
    WordTable.Count = static_cast<std::uint8_t>(count - 1);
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

}  // namespace

bool Find_Keyword(std::string_view word, KeywordTable table, std::int16_t n) {
    // Never search beyond the table, whatever n the caller passes.
    if (n > 0 && static_cast<std::size_t>(n) > table.size()) {
        n = static_cast<std::int16_t>(table.size());
    }
    if (n < 1) return false;

    std::int16_t lo = 0;
    std::int16_t hi = static_cast<std::int16_t>(n + 1);
    bool found = false;
    do {
        const auto mid = static_cast<std::int16_t>(lo + (hi - lo) / 2);
        const int order = Compare_Text(word, table[static_cast<std::size_t>(mid - 1)].View());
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

KeywordIndex::KeywordIndex(KeywordTable first, KeywordTable second) {
    for (KeywordTable table : {first, second}) {
        for (const Word& word : table) {
            if (Contains(word)) continue;  // a word of both tables
            std::uint64_t chars;
            std::memcpy(&chars, word.Chars, sizeof chars);
            chars &= Low_Bytes(word.Length);
            std::size_t i = Slot_Of(chars, word.Length);
            while (entries_[i].length != 0) i = (i + 1) & (Slots - 1);
            entries_[i] = {chars, word.Length};
        }
    }
}

bool KeywordIndex::Contains(std::string_view word) const {
    if (word.size() > MaxWordLength) return false;
    std::uint64_t chars = 0;
    std::memcpy(&chars, word.data(), word.size());
    return Probe(chars, static_cast<unsigned>(word.size()));
}

std::int16_t Min_Int(std::int16_t a, std::int16_t b) { return a < b ? a : b; }

void Take_Word_Table() {
    WordTable.Words = new (Take_Block(sizeof(WordSlots))) WordSlots;
}

void Give_Back_Word_Table() {
    Give_Back_Block(WordTable.Words, sizeof(WordSlots));
    WordTable.Words = nullptr;
}
