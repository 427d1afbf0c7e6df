#include "keying/address_words.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "keying/address_text.h"
#include "keying/word_lists.h"

namespace matchkey {

namespace {

// The words of a spelling: blanks between them.
std::size_t Words_In(std::string_view spelling) {
    return static_cast<std::size_t>(std::count(spelling.begin(), spelling.end(), ' ')) + 1;
}

// The standard form of a line: its first.
std::string_view Form_Of(std::string_view line) { return line.substr(0, line.find('|')); }

// Words of up to 16 bytes as two 64-bit words, zero after their end: one
// table look-up reads no byte of the word twice and makes no copy of it.
struct PackedWord {
    std::uint64_t Low = 0, High = 0;
    friend bool operator==(const PackedWord&, const PackedWord&) = default;
};
constexpr std::size_t LongestWord = 16;
// Bytes [0, n) of p, n up to 8, as lanes, reading none beyond them: two
// loads that may overlap, where a copy of n bytes would call a function.
[[gnu::always_inline]] inline std::uint64_t Load_Bytes(const char* p, std::size_t n) {
    if (n >= 4) {
        std::uint32_t low = 0, high = 0;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        return low | std::uint64_t{high} << (8 * (n - 4));
    }
    if (n == 0) return 0;
    const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
    return byte(0) | byte(n / 2) | byte(n - 1);
}
// For a word of up to LongestWord bytes.
[[gnu::always_inline]] inline PackedWord Pack_Word(std::string_view word) {
    const std::size_t n = word.size();
    return {Load_Bytes(word.data(), n < 8 ? n : 8), n > 8 ? Load_Bytes(word.data() + 8, n - 8) : 0};
}

// An open-addressing table of the lists' words (every word up to
// LongestWord bytes), to their entries.
class WordTable {
  public:
    const AddressWord* Find(std::string_view word) const {
        if (word.empty() || word.size() > LongestWord || slots_.empty()) return nullptr;
        return Find(Pack_Word(word), word.size());
    }
    // For a word of 1 to LongestWord bytes with LongestWord readable from
    // its start: loaded whole, the bytes past its end masked off.
    const AddressWord* Find_Padded(std::string_view word) const {
        const std::size_t n = word.size();
        std::uint64_t low = 0, high = 0;
        std::memcpy(&low, word.data(), 8);
        std::memcpy(&high, word.data() + 8, 8);
        const auto held = [](std::size_t bytes) {
            return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
        };
        return Find({low & held(n), n > 8 ? high & held(n - 8) : 0}, n);
    }

    // Made once all words are known: twice as many slots as words at least.
    void Build(const std::unordered_map<std::string_view, AddressWord>& words) {
        std::size_t slots = 64;
        shift_ = 58;
        while (slots < 2 * words.size()) {
            slots *= 2;
            --shift_;
        }
        slots_.assign(slots, Slot{});
        for (const auto& [word, entry] : words) {
            if (word.size() > LongestWord) continue;
            const PackedWord key = Pack_Word(word);
            std::size_t i = Slot_Of(key, word.size());
            while (slots_[i].Entry != nullptr) i = (i + 1) & (slots - 1);
            slots_[i] = {key, word.size(), &entry};
        }
    }

  private:
    const AddressWord* Find(const PackedWord& key, std::size_t size) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Slot_Of(key, size);; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.Entry == nullptr) return nullptr;
            if (s.Size == size && s.Word == key) return s.Entry;
        }
    }

    struct Slot {
        PackedWord Word;
        std::size_t Size = 0;
        const AddressWord* Entry = nullptr;
    };
    // The slot from the product's high bits, where every byte of the word
    // counts (a product's low bits depend only on the factors' low bits).
    std::size_t Slot_Of(const PackedWord& p, std::size_t size) const {
        const std::uint64_t h = (p.Low ^ (p.High * 0xc2b2ae3d27d4eb4fu) ^ size) * 0x9e3779b97f4a7c15u;
        return static_cast<std::size_t>(h >> shift_);
    }
    std::vector<Slot> slots_;
    unsigned shift_ = 58;  // 64 less the bits of the slots' number
};

}  // namespace

// A phrase, or the beginning of one: what it is of each kind (Words 0 for
// none), and the words that go on from it. Few go on from any one, so
// they are looked through in turn.
struct PhraseNode {
    const std::array<AddressPhrase, PhraseKinds>* Kinds = nullptr;
    std::vector<std::pair<std::string_view, const PhraseNode*>> Next;

    const PhraseNode* Then(std::string_view word) const {
        for (const auto& [text, node] : Next) {
            if (text == word) return node;
        }
        return nullptr;
    }
};

namespace {

class Vocabulary {
  public:
    Vocabulary() {
        Each_Form(WordList::StreetTypes, [](AddressWord& w, std::string_view form, std::size_t n) {
            w.Type = form;
            w.TypeNumber = static_cast<std::uint8_t>(n);
        });
        Each_Form(WordList::Directions, [](AddressWord& w, std::string_view form, std::size_t n) {
            w.Direction = form;
            w.DirectionNumber = static_cast<std::uint8_t>(n);
        });
        for (std::string_view line : Word_List(WordList::Directions)) {
            const std::string_view spelled = line.substr(line.find('|') + 1);
            For_Each_Form(line,
                          [&](std::string_view s) { Entry(s).SpelledOut = spelled.substr(0, spelled.find('|')); });
        }
        const auto unit = [this](WordList list, UnitRank rank) {
            Each_Form(list, [rank](AddressWord& w, std::string_view form, std::size_t) {
                w.Unit = form;
                w.Rank = rank;
            });
        };
        unit(WordList::Units, UnitRank::Apartment);
        unit(WordList::UnitBuildings, UnitRank::Building);
        unit(WordList::UnitFloors, UnitRank::Floor);
        Each_Form(WordList::UnitsWithoutNumber,
                  [](AddressWord& w, std::string_view form, std::size_t) { w.UnitAlone = form; });
        Each_Form(WordList::Ordinals, [](AddressWord& w, std::string_view form, std::size_t) { w.Ordinal = form; });
        Each_Form(
            WordList::States, [](AddressWord& w, std::string_view form, std::size_t) { w.State = form; },
            PhraseKind::State);
        Each_Form(
            WordList::StreetNameWords, [](AddressWord& w, std::string_view form, std::size_t) { w.NameWord = form; },
            PhraseKind::StreetName);
        Each_Form(WordList::CityWords, [](AddressWord& w, std::string_view form, std::size_t) { w.CityWord = form; });
        Each_Form(
            WordList::Notes, [](AddressWord& w, std::string_view form, std::size_t) { w.Note = form; },
            PhraseKind::Note);
        Each_Form(WordList::Fractions, [](AddressWord& w, std::string_view, std::size_t n) {
            w.FractionNumber = static_cast<std::uint8_t>(n);
        });
        // Lists of phrases alone: a one-word spelling is a phrase of one word.
        for (const auto& list_kind :
             {std::pair{WordList::Phrases, PhraseKind::Phrase}, std::pair{WordList::Highways, PhraseKind::Highway},
              std::pair{WordList::CityAliases, PhraseKind::CityAlias}}) {
            const PhraseKind kind = list_kind.second;
            for (std::string_view line : Word_List(list_kind.first)) {
                For_Each_Form(line, [&](std::string_view s) { Add_Phrase(s, kind, Form_Of(line)); });
            }
        }
        Link_Phrases();
        table_.Build(words_);
    }

    const AddressWord* Find(std::string_view word) const {
        if (word.size() <= LongestWord) return table_.Find(word);
        const auto at = words_.find(word);
        return at == words_.end() ? nullptr : &at->second;
    }
    const AddressWord* Find_Padded(std::string_view word) const {
        return word.empty() || word.size() > LongestWord ? Find(word) : table_.Find_Padded(word);
    }

    // The longest phrase of the kind that the first count words begin,
    // text_of(n) giving word n; first is word 0's entry.
    template <class TextOf>
    const AddressPhrase* Find_Phrase(const AddressWord* first, std::size_t count, TextOf text_of,
                                     PhraseKind kind) const {
        if (count == 0 || first == nullptr || !first->BeginsPhrase) return nullptr;
        const AddressPhrase* found = nullptr;
        const PhraseNode* node = first->Phrases;
        for (std::size_t n = 1;; ++n) {
            const AddressPhrase& phrase = (*node->Kinds)[static_cast<std::size_t>(kind)];
            if (phrase.Words != 0) found = &phrase;
            if (n == count || n == longest_) break;
            node = node->Then(text_of(n));
            if (node == nullptr) break;  // no phrase begins so
        }
        return found;
    }

    std::vector<std::string_view> types, directions, fractions;

  private:
    template <class Set>
    void Each_Form(WordList list, Set set, std::optional<PhraseKind> phrase = std::nullopt) {
        std::size_t number = 0;
        for (std::string_view line : Word_List(list)) {
            ++number;
            const std::string_view form = Form_Of(line);
            if (list == WordList::StreetTypes) types.push_back(form);
            if (list == WordList::Directions) directions.push_back(form);
            if (list == WordList::Fractions) fractions.push_back(form);
            For_Each_Form(line, [&](std::string_view s) {
                if (Words_In(s) == 1) set(Entry(s), form, number);
                if (phrase) Add_Phrase(s, *phrase, form);
            });
        }
    }

    void Add_Phrase(std::string_view spelling, PhraseKind kind, std::string_view form) {
        const std::size_t words = Words_In(spelling);
        // Every beginning of the phrase is listed, so that a look-up stops
        // at the first words no phrase begins with.
        for (std::size_t blank = spelling.find(' '); blank != std::string_view::npos;
             blank = spelling.find(' ', blank + 1))
            phrases_[std::string(spelling.substr(0, blank))];
        AddressPhrase& entry = phrases_[std::string(spelling)][static_cast<std::size_t>(kind)];
        if (entry.Words == 0) entry = AddressPhrase{kind, form, words};
        longest_ = std::max(longest_, words);
        Entry(spelling.substr(0, spelling.find(' '))).BeginsPhrase = true;
    }

    // The phrases as a tree of their words, found from the first word's entry.
    void Link_Phrases() {
        std::unordered_map<std::string_view, PhraseNode*> nodes;  // by the phrase's text
        const auto node_of = [&](std::string_view text) {
            PhraseNode*& node = nodes[text];
            if (node == nullptr) node = &phrase_nodes_.emplace_back();
            return node;
        };
        for (const auto& [text, kinds] : phrases_) {
            PhraseNode* node = node_of(text);
            node->Kinds = &kinds;
            const std::size_t blank = text.rfind(' ');
            if (blank == std::string::npos) {
                Entry(text).Phrases = node;
            } else {
                node_of(std::string_view(text).substr(0, blank))
                    ->Next.emplace_back(std::string_view(text).substr(blank + 1), node);
            }
        }
    }

    AddressWord& Entry(std::string_view word) {
        const auto at = words_.find(word);
        if (at != words_.end()) return at->second;
        names_.emplace_back(word);
        return words_[names_.back()];
    }

    std::deque<std::string> names_;                            // the words' own text, never moved
    std::unordered_map<std::string_view, AddressWord> words_;  // never changed once made: the table points into it
    WordTable table_;
    // A phrase, or the beginning of one, and what it is of each kind (Words 0 for none).
    std::unordered_map<std::string, std::array<AddressPhrase, PhraseKinds>> phrases_;
    std::deque<PhraseNode> phrase_nodes_;  // the same as a tree of words, each first word's its root
    std::size_t longest_ = 1;
};

// Made on first use; inline, so that a look-up tests the guard in place
// rather than calling for it.
[[gnu::always_inline]] inline const Vocabulary& The_Vocabulary() {
    static const Vocabulary vocabulary;
    return vocabulary;
}

std::string_view Numbered(const std::vector<std::string_view>& forms, std::uint8_t number) {
    return number == 0 || number > forms.size() ? std::string_view() : forms[number - 1];
}

}  // namespace

const AddressWord* Find_Address_Word(std::string_view word) { return The_Vocabulary().Find(word); }

void Look_Up_Address_Words(std::span<AddressWordText> words) {
    const Vocabulary& vocabulary = The_Vocabulary();
    for (AddressWordText& w : words) w.Word = vocabulary.Find_Padded(w.Text);
}

const AddressPhrase* Find_Address_Phrase(std::span<const std::string_view> words, PhraseKind kind) {
    const Vocabulary& vocabulary = The_Vocabulary();
    if (words.empty()) return nullptr;
    return vocabulary.Find_Phrase(
        vocabulary.Find(words[0]), words.size(), [&](std::size_t n) { return words[n]; }, kind);
}

const AddressPhrase* Find_Address_Phrase(std::span<const AddressWordText> words, PhraseKind kind) {
    if (words.empty()) return nullptr;
    return The_Vocabulary().Find_Phrase(
        words[0].Word, words.size(), [&](std::size_t n) { return words[n].Text; }, kind);
}

std::string_view Street_Type_Form(std::uint8_t number) { return Numbered(The_Vocabulary().types, number); }
std::string_view Direction_Form(std::uint8_t number) { return Numbered(The_Vocabulary().directions, number); }
std::string_view Fraction_Form(std::uint8_t number) { return Numbered(The_Vocabulary().fractions, number); }

}  // namespace matchkey
