#include "keying/name_words.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "keying/word_lists.h"

namespace matchkey {

namespace {

constexpr std::array<WordList, 7> Lists = {WordList::Titles,           WordList::Generations,     WordList::NameLetters,
                                           WordList::SurnameParticles, WordList::SurnamePrefixes, WordList::FamilyWords,
                                           WordList::OrganisationWords};

struct Spelling {
    std::string_view Text;  // its words with one blank between
    NamePhrase Phrase;
};

struct Index {
    std::vector<Spelling> Spellings;  // by Text
    std::vector<std::string_view> Forms;
    std::size_t MostWords = 1;
};

std::size_t Word_Count(std::string_view text) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
}

std::array<Index, Lists.size()> Make_Indexes() {
    std::array<Index, Lists.size()> indexes;
    for (std::size_t i = 0; i < Lists.size(); ++i) {
        Index& index = indexes[i];
        std::uint8_t number = 0;
        for (std::string_view line : Word_List(Lists[i])) {
            ++number;
            const std::string_view standard = line.substr(0, line.find('|'));
            index.Forms.push_back(standard);
            For_Each_Form(line, [&](std::string_view form) {
                const std::size_t words = Word_Count(form);
                index.MostWords = std::max(index.MostWords, words);
                index.Spellings.push_back({form, {standard, number, words}});
            });
        }
        std::stable_sort(index.Spellings.begin(), index.Spellings.end(),
                         [](const Spelling& a, const Spelling& b) { return a.Text < b.Text; });
    }
    return indexes;
}

const Index& Index_Of(NameList list) {
    static const std::array<Index, Lists.size()> indexes = Make_Indexes();
    return indexes[static_cast<std::size_t>(list)];
}

const Spelling* Find(const Index& index, std::string_view text) {
    const auto it = std::lower_bound(index.Spellings.begin(), index.Spellings.end(), text,
                                     [](const Spelling& s, std::string_view t) { return s.Text < t; });
    return it != index.Spellings.end() && it->Text == text ? &*it : nullptr;
}

}  // namespace

NamePhrase Find_Name_Phrase(NameList list, std::span<const std::string> words) {
    const Index& index = Index_Of(list);
    if (words.empty()) return {};
    const std::size_t most = std::min(index.MostWords, words.size());
    for (std::size_t n = most; n > 1; --n) {
        std::string text = words[0];
        for (std::size_t i = 1; i < n; ++i) (text += ' ') += words[i];
        if (const Spelling* s = Find(index, text)) return s->Phrase;
    }
    const Spelling* s = Find(index, words[0]);
    return s != nullptr ? s->Phrase : NamePhrase{};
}

std::string_view Name_List_Form(NameList list, std::uint8_t number) {
    const Index& index = Index_Of(list);
    return number >= 1 && number <= index.Forms.size() ? index.Forms[number - 1] : std::string_view{};
}

}  // namespace matchkey
