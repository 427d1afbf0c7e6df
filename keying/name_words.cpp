/*
 * Finds the longest listed spelling at the start of a run of words, and gives back a line's
 * standard form by its number. The first call builds an Index of every list in Lists; later calls
 * only read it. A look-up tests the first word in the sieve, then in the hash map, and compares
 * longer spellings only if that word begins one. The index holds views, so the text behind
 * Word_List must outlive it.
 */
#include "keying/name_words.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <unordered_map>
#include <vector>

#include "keying/word_lists.h"

namespace matchkey {

namespace {

// In the order of NameList's enumerators: a NameList is cast straight to a place in this array.
constexpr std::array<WordList, 9> Lists = {
    WordList::Titles,          WordList::Generations, WordList::NameLetters,       WordList::SurnameParticles,
    WordList::SurnamePrefixes, WordList::FamilyWords, WordList::OrganisationWords, WordList::OrganisationOrSurname,
    WordList::NameCareOf};

static_assert(Lists.size() <= 16, "a bit a list in WordEntry::BeginsPhrase");

// What one word is in each list, and the lists with a phrase of several
// words that it begins: one look-up a word.
struct WordEntry {
    std::array<NamePhrase, Lists.size()> Alone;
    std::uint16_t BeginsPhrase = 0;  // a bit a list
};

struct Spelling {
    std::string_view Text;  // its words with one blank between
    NamePhrase Phrase;
};

// A few bits of a word, for a quick answer to most words, which no list
// holds (the given names and surnames themselves).
std::size_t Sieve_Bit(std::string_view word) {
    const auto c = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(word[i])); };
    // The shifts bind before the XORs: MR gives 0x2000 ^ 0x9A0 ^ 0x148 ^ 0x52 = 0x28BA. The word
    // must not be empty, as its first and last bytes are read.
    return ((word.size() & 15) << 12 ^ c(0) << 5 ^ c(word.size() / 2) << 2 ^ c(word.size() - 1)) & 0xFFFF;
}

struct Index {
    std::bitset<1 << 16> Sieve;  // Sieve_Bit of every word in Words
    std::unordered_map<std::string_view, WordEntry> Words;
    std::array<std::vector<Spelling>, Lists.size()> Phrases;  // of several words, by Text
    std::array<std::vector<std::string_view>, Lists.size()> Forms;
    std::array<std::size_t, Lists.size()> MostWords = {};
};

Index Make_Index() {
    Index index;
    for (std::size_t l = 0; l < Lists.size(); ++l) {
        std::uint8_t number = 0;
        for (std::string_view line : Word_List(Lists[l])) {
            ++number;
            const std::string_view standard = line.substr(0, line.find('|'));
            index.Forms[l].push_back(standard);
            For_Each_Form(line, [&](std::string_view form) {
                const std::size_t blank = form.find(' ');
                if (blank == std::string_view::npos) {
                    // A later line with the same single word replaces an earlier one.
                    index.Words[form].Alone[l] = {standard, number, 1};
                    return;
                }
                const std::size_t words = 1 + static_cast<std::size_t>(std::count(form.begin(), form.end(), ' '));
                index.MostWords[l] = std::max(index.MostWords[l], words);
                // The word may stand in no list alone; its Alone entry then keeps Words at 0.
                index.Words[form.substr(0, blank)].BeginsPhrase |= static_cast<std::uint16_t>(1u << l);
                index.Phrases[l].push_back({form, {standard, number, words}});
            });
        }
        // The look-up is a binary search by Text; a stable sort leaves the earliest line first
        // among equal spellings.
        std::stable_sort(index.Phrases[l].begin(), index.Phrases[l].end(),
                         [](const Spelling& a, const Spelling& b) { return a.Text < b.Text; });
    }
    for (const auto& [word, entry] : index.Words) index.Sieve.set(Sieve_Bit(word));
    return index;
}

const Index& The_Index() {
    static const Index index = Make_Index();
    return index;
}

}  // namespace

NamePhrase Find_Name_Phrase(NameList list, std::span<const std::string> words) {
    if (words.empty() || words[0].empty()) return {};
    const Index& index = The_Index();
    // A clear bit proves the word is in no list; a set one may be shared, so the map decides.
    if (!index.Sieve.test(Sieve_Bit(words[0]))) return {};
    const auto l = static_cast<std::size_t>(list);
    const auto it = index.Words.find(words[0]);
    if (it == index.Words.end()) return {};
    if ((it->second.BeginsPhrase & (1u << l)) != 0) {
        const auto& phrases = index.Phrases[l];
        // Longest first: with MostWords 3, DE LA CRUZ is tried before DE LA.
        for (std::size_t n = std::min(index.MostWords[l], words.size()); n > 1; --n) {
            std::string text = words[0];
            for (std::size_t i = 1; i < n; ++i) (text += ' ') += words[i];
            const auto p = std::lower_bound(phrases.begin(), phrases.end(), text,
                                            [](const Spelling& s, const std::string& t) { return s.Text < t; });
            if (p != phrases.end() && p->Text == text) return p->Phrase;
        }
    }
    return it->second.Alone[l];
}

std::string_view Name_List_Form(NameList list, std::uint8_t number) {
    const auto& forms = The_Index().Forms[static_cast<std::size_t>(list)];
    // Number 1 is forms[0].
    return number >= 1 && number <= forms.size() ? forms[number - 1] : std::string_view{};
}

}  // namespace matchkey
