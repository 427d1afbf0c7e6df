#include "keying/name_parts.h"

#include <algorithm>
#include <span>
#include <vector>

#include "keying/address_text.h"
#include "keying/name_words.h"
#include "keying/nicknames.h"

namespace matchkey {

namespace {

using Words = std::vector<std::string>;

bool Is_Alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The byte after a bracket's or quote's partner from i on; npos for none.
std::size_t After_Closing(std::string_view text, std::size_t i, char open, char close) {
    int depth = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == close && depth == 1) return i + 1;
        if (text[i] == open) {
            ++depth;
        } else if (text[i] == close) {
            --depth;
        }
    }
    return std::string_view::npos;
}

// The UTF-8 quotation marks: ‘ ’ (E2 80 98, 99) are apostrophes, “ ” (9C,
// 9D) quotes.
int Curly_Quote(std::string_view text, std::size_t i) {
    if (i + 2 >= text.size() || text[i] != '\xE2' || text[i + 1] != '\x80') return 0;
    const auto c = static_cast<unsigned char>(text[i + 2]);
    return c == 0x98 || c == 0x99 ? 1 : c == 0x9C || c == 0x9D ? 2 : 0;
}

// Room enough for any name: the words beyond are left out, and so are the
// letters of a word beyond its room, so that a hostile text costs no more
// than a long name.
constexpr std::size_t MostNameWords = 32, MostWordBytes = 64;

// A name's words, upper case, in the parts commas and semicolons make.
// Apostrophes go (O'BRIEN is OBRIEN), full stops go or part two letters
// (J.R. is J R), "&" and "+" are AND, and so is a slash between two names
// (JOHN/MARY) but not in C/O; a hyphen stays inside a word (SMITH-JONES); a
// word of figures alone goes; what stands in parentheses or quotes (ROBERT
// "BOB" SMITH) goes, unless nothing else is left.
std::vector<Words> Split_Name(std::string_view text, bool keep_asides = false) {
    std::vector<Words> parts(1);
    if (text.empty()) return parts;
    const std::string upper = Upper_Case(text);
    std::string word;
    bool word_full = false;
    std::size_t words = 0;
    const auto add = [&](std::string w) {
        if (words == MostNameWords) return;
        ++words;
        parts.back().push_back(std::move(w));
    };
    const auto push = [&](std::string_view w) {
        while (!w.empty() && (w.back() == '-' || w.back() == '/')) w.remove_suffix(1);
        while (!w.empty() && (w.front() == '-' || w.front() == '/')) w.remove_prefix(1);
        const bool figures = std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!w.empty() && !figures) add(std::string(w));
    };
    const auto end_word = [&] {
        std::string_view rest = word;
        for (std::size_t slash = 0; rest != "C/O" && (slash = rest.find('/')) != std::string_view::npos;) {
            push(rest.substr(0, slash));
            if (!parts.back().empty() && parts.back().back() != "AND") add("AND");
            rest.remove_prefix(slash + 1);
        }
        push(rest);
        word.clear();
        word_full = false;
    };
    bool aside = false, unpaired_bracket = false, unpaired_quote = false;
    for (std::size_t i = 0; i < upper.size() && words < MostNameWords; ++i) {
        const auto c = static_cast<unsigned char>(upper[i]);
        const int curly = Curly_Quote(upper, i);
        if (curly == 1) {
            i += 2;
        } else if (Is_Alnum(c) || c == '-' || c == '/' || (c >= 0x80 && curly == 0)) {
            // A letter that would not fit whole fills the word.
            const std::size_t size = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (c < 0x80 || c >= 0xC0) word_full |= word.size() + size > MostWordBytes;
            if (!word_full) word += static_cast<char>(c);
        } else if (c == '.') {
            if (!word.empty() && i + 1 < upper.size() && Is_Alnum(static_cast<unsigned char>(upper[i + 1]))) end_word();
        } else if (c == '\'' || c == '`') {
            continue;
        } else if (c == '(' || c == '"' || curly == 2) {
            // Once one has no partner, the rest are not looked for: each
            // look goes to the end.
            end_word();
            std::size_t after = std::string_view::npos;
            if (c == '(' && !unpaired_bracket) {
                after = After_Closing(upper, i, '(', ')');
                unpaired_bracket = after == std::string_view::npos;
            } else if (c != '(' && !unpaired_quote) {
                for (std::size_t j = i + (curly == 2 ? 3 : 1); j < upper.size(); ++j) {
                    if (upper[j] == '"' || Curly_Quote(upper, j) == 2) {
                        after = j + (upper[j] == '"' ? 1 : 3);
                        break;
                    }
                }
                unpaired_quote = after == std::string_view::npos;
            }
            if (curly == 2) i += 2;
            if (after != std::string_view::npos && !keep_asides) {
                aside = true;
                i = after - 1;
            }
        } else if (c == '&' || c == '+') {
            end_word();
            parts.back().emplace_back("AND");
        } else {
            end_word();
            if ((c == ',' || c == ';') && !parts.back().empty()) parts.emplace_back();
        }
    }
    end_word();
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (aside && parts.size() == 1 && parts[0].empty()) return Split_Name(text, true);
    return parts;
}

std::string Joined(std::span<const std::string> words) {
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

std::size_t Phrase_At(NameList list, const Words& words, std::size_t at) {
    return Find_Name_Phrase(list, std::span<const std::string>(words).subspan(at)).Words;
}

bool Has_Phrase(NameList list, const Words& words) {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (Phrase_At(list, words, i) > 0) return true;
    return false;
}

// Takes generations (JR, III) and letters (MD, PHD) out of words, but never
// a name's first word, nor letters first where they may be initials (SMITH,
// JD); the first generation goes into parts.
enum class First : std::uint8_t { Name, MayBeInitials, Suffix };
void Take_Suffixes(Words& words, First first, NameParts& parts) {
    for (std::size_t i = first == First::Name ? 1 : 0; i < words.size();) {
        const auto span = std::span<const std::string>(words).subspan(i);
        const NamePhrase generation = Find_Name_Phrase(NameList::Generation, span);
        const bool letters = i > 0 || first == First::Suffix;
        const std::size_t n = generation.Words > 0 ? generation.Words
                              : letters            ? Find_Name_Phrase(NameList::Letters, span).Words
                                                   : 0;
        if (n == 0) {
            ++i;
            continue;
        }
        if (generation.Words > 0 && parts.Generation.empty()) parts.Generation = generation.Standard;
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
}

// Takes the titles off the front of words (MR AND MRS: two people); true
// where there were two. Leaves one word at least unless may_empty.
bool Take_Titles(Words& words, bool may_empty, NameParts& parts) {
    bool two = false, after_and = false;
    std::size_t at = 0;
    while (at < words.size()) {
        const NamePhrase title = Find_Name_Phrase(NameList::Title, std::span<const std::string>(words).subspan(at));
        // A title after AND is taken whatever follows (MR AND MRS).
        if (title.Words == 0 || (!may_empty && !after_and && at + title.Words >= words.size())) break;
        if (parts.Title.empty()) parts.Title = title.Standard;
        at += title.Words;
        after_and = false;
        if (at + 1 < words.size() && words[at] == "AND" &&
            Find_Name_Phrase(NameList::Title, std::span<const std::string>(words).subspan(at + 1)).Words > 0) {
            after_and = two = true;
            ++at;
        }
    }
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(at));
    return two;
}

// Takes FAMILY, HOUSEHOLD out of words; true where there was one.
bool Take_Family_Words(Words& words) {
    bool family = false;
    for (std::size_t i = 0; i < words.size();) {
        const std::size_t n = Phrase_At(NameList::Family, words, i);
        if (n == 0) {
            ++i;
            continue;
        }
        family = true;
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    return family;
}

// MC DONALD as MCDONALD.
void Join_Prefixes(Words& words) {
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (Phrase_At(NameList::Prefix, words, i) == 1 && words[i + 1] != "AND") {
            words[i] += words[i + 1];
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(i + 1));
        }
    }
}

// Two words that are a known given name together, where either alone is
// not, are one name typed with a blank inside (JAC OB, SOPH IE); MARY ANN
// stays two.
void Join_Given(Words& words) {
    if (words.size() >= 2 && !Is_Initial(words[0]) && !Is_Initial(words[1]) &&
        (Given_Name_Id(words[0]) == 0 || Given_Name_Id(words[1]) == 0) && Given_Name_Id(words[0] + words[1]) != 0) {
        words[0] += words[1];
        words.erase(words.begin() + 1);
    }
}

// Given name and middle names from words that hold no surname.
void Set_Given(Words words, NameParts& parts) {
    Join_Given(words);
    if (words.empty()) return;
    parts.Given = words[0];
    parts.Middle = Joined(std::span<const std::string>(words).subspan(1));
}

// One person's words: the given name first, the surname last with the
// particles before it (MARIA DE LA CRUZ) and one more word that is no known
// given name (MARIA GARCIA LOPEZ); middle names between.
void Set_Person(Words words, NameParts& parts) {
    if (words.empty()) return;
    if (words.size() >= 3) Join_Given(words);
    if (words.size() == 1) {
        parts.Surname = words[0];
        return;
    }
    // Only the word before the surname's last may be joined to it: MAC as a
    // given name stays one.
    if (words.size() >= 3 && Phrase_At(NameList::Prefix, words, words.size() - 2) == 1) {
        words[words.size() - 2] += words.back();
        words.pop_back();
    }
    std::size_t start = words.size() - 1;
    bool compound = false;
    while (start > 1) {
        std::size_t particle = 0;
        for (std::size_t k = std::min<std::size_t>(3, start - 1); k >= 1 && particle == 0; --k) {
            if (Find_Name_Phrase(NameList::Particle, std::span<const std::string>(words).subspan(start - k, k)).Words ==
                k)
                particle = k;
        }
        if (particle > 0) {
            start -= particle;
        } else if (!compound && !Is_Initial(words[start - 1]) && Given_Name_Id(words[start - 1]) == 0) {
            compound = true;
            --start;
        } else {
            break;
        }
    }
    parts.Surname = Joined(std::span<const std::string>(words).subspan(start));
    Set_Given(Words(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(start)), parts);
}

// A given part that may name two people: JOHN AND MARY.
void Set_Given_Of_Two(Words words, NameParts& parts) {
    const auto and_at = std::find(words.begin(), words.end(), "AND");
    if (and_at != words.end() && and_at != words.begin() && and_at + 1 != words.end()) {
        parts.Kind = NameKind::Couple;
        parts.OtherGiven = *(and_at + 1);
        words.erase(and_at, words.end());
    }
    std::erase(words, "AND");
    Set_Given(words, parts);
}

// The words of one part (no comma): a person, or two (JOHN AND MARY SMITH,
// JOHN SMITH AND MARY JONES).
void Set_People(Words words, NameParts& parts) {
    const auto and_at = std::find(words.begin(), words.end(), "AND");
    if (and_at == words.end()) {
        Set_Person(std::move(words), parts);
        return;
    }
    Words left(words.begin(), and_at), right(and_at + 1, words.end());
    std::erase(left, "AND");
    std::erase(right, "AND");
    if (left.empty() || right.empty()) {
        Set_Person(left.empty() ? std::move(right) : std::move(left), parts);
        return;
    }
    parts.Kind = NameKind::Couple;
    Take_Titles(right, false, parts);  // MR JOHN SMITH AND MRS MARY SMITH
    if (left.size() == 1 && right.size() == 1 && Given_Name_Id(right[0]) != 0) {
        // BOB AND SUE: two given names.
        parts.Given = left[0];
        parts.OtherGiven = right[0];
        return;
    }
    NameParts other;
    Set_Person(right, other);
    parts.OtherGiven = other.Given;
    if (left.size() == 1 || (left.size() == 2 && Is_Initial(left[1]))) {
        Set_Given(left, parts);
        parts.Surname = other.Surname;
    } else {
        Set_Person(std::move(left), parts);
    }
}

NameParts Organisation(std::span<const Words> parts) {
    NameParts name;
    name.Kind = NameKind::Organisation;
    for (const Words& words : parts) {
        if (!name.Surname.empty() && !words.empty()) name.Surname += ' ';
        name.Surname += Joined(words);
    }
    return name;
}

// Whether a name with a word of organisations that is a surname too reads
// as a person's: a known given name, then initials or known names, then the
// surname (FRANK CHURCH, MARY ANN CHURCH, CHURCH, FRANK; not GRACE
// COMMUNITY CHURCH).
bool Persons_Name(const std::vector<Words>& split) {
    const bool comma = split.size() >= 2;
    const Words& words = split[comma ? 1 : 0];
    std::size_t at = Phrase_At(NameList::Title, words, 0);
    if (at >= words.size() || Given_Name_Id(words[at]) == 0) return false;
    if (comma) return true;
    std::size_t end = words.size();
    while (end > at + 1 && (Phrase_At(NameList::Generation, words, end - 1) == 1 ||
                            Phrase_At(NameList::Letters, words, end - 1) == 1)) {
        --end;
    }
    if (end < at + 2) return false;
    for (++at; at + 1 < end; ++at) {
        if (!Is_Initial(words[at]) && Given_Name_Id(words[at]) == 0) return false;
    }
    return true;
}

// Cuts the name at C/O or ATTN: the words before are kept, or those after
// where none stand before.
void Cut_Care_Of(std::vector<Words>& split) {
    for (std::size_t p = 0; p < split.size(); ++p) {
        for (std::size_t i = 0; i < split[p].size(); ++i) {
            const std::size_t n = Phrase_At(NameList::CareOf, split[p], i);
            if (n == 0) continue;
            Words& words = split[p];
            if (p == 0 && i == 0) {
                words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(n));
            } else {
                words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
                split.erase(split.begin() + static_cast<std::ptrdiff_t>(p + 1), split.end());
            }
            std::erase_if(split, [](const Words& w) { return w.empty(); });
            return;
        }
    }
}

NameParts Parse_Full(std::string_view full, bool surname_first) {
    std::vector<Words> split = Split_Name(full);
    Cut_Care_Of(split);
    for (const Words& words : split) {
        if (Has_Phrase(NameList::Organisation, words)) return Organisation(split);
    }
    for (const Words& words : split) {
        if (Has_Phrase(NameList::OrganisationOrSurname, words)) {
            if (!Persons_Name(split)) return Organisation(split);
            break;
        }
    }

    NameParts parts;
    for (std::size_t i = 0; i < split.size(); ++i) {
        // SMITH, JD is a name; JOHN SMITH, MD is not.
        const bool given = i == 1 && split[0].size() == 1;
        Take_Suffixes(split[i], i == 0 ? First::Name : given ? First::MayBeInitials : First::Suffix, parts);
    }
    std::erase_if(split, [](const Words& words) { return words.empty(); });
    if (split.empty()) return parts;

    // THE SMITH FAMILY, SMITH HOUSEHOLD, THE SMITHS; THE and more words is
    // an organisation's name (THE HOME DEPOT), but THE before a title goes.
    Words& first = split[0];
    bool family = false;
    const bool the = first.size() > 1 && first[0] == "THE";
    if (the) first.erase(first.begin());
    for (Words& words : split) family |= Take_Family_Words(words);
    if (the && !family && Phrase_At(NameList::Title, first, 0) == 0) {
        if (split.size() == 1 && first.size() == 1) {
            family = true;
        } else {
            split[0].insert(split[0].begin(), "THE");
            return Organisation(split);
        }
    }

    bool couple = false;
    std::size_t words_after = 0;
    for (std::size_t i = split.size(); i-- > 0;) {
        couple |= Take_Titles(split[i], words_after > 0, parts);
        words_after += split[i].size();
    }
    std::erase_if(split, [](const Words& words) { return words.empty(); });
    if (split.empty()) {
        if (couple) parts.Kind = NameKind::Couple;
        return parts;
    }

    // SMITH JOHN, SMITH JOHN M without a comma: a word that is no known
    // given name before one that is (and maybe an initial) is the surname.
    if (!surname_first && split.size() == 1 && (split[0].size() == 2 || split[0].size() == 3)) {
        const Words& words = split[0];
        surname_first = Given_Name_Id(words[0]) == 0 && words[0].size() > 1 && Given_Name_Id(words[1]) != 0 &&
                        (words.size() == 2 || words[2].size() == 1);
    }
    if (surname_first && split.size() == 1 && split[0].size() >= 2) {
        // SMITH JOHN M, DE LA CRUZ MARIA: as SMITH, JOHN M.
        Words& words = split[0];
        std::size_t end = 1;
        while (end < words.size() - 1) {
            const std::size_t particle = Phrase_At(NameList::Particle, words, end - 1);
            if (particle == 0 || end - 1 + particle >= words.size() - 1) break;
            end = end - 1 + particle + 1;
        }
        Words given(words.begin() + static_cast<std::ptrdiff_t>(end), words.end());
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(end), words.end());
        split.push_back(std::move(given));
    }
    if (split.size() >= 2) {  // SMITH, JOHN M.
        Join_Prefixes(split[0]);
        std::erase(split[0], "AND");
        parts.Surname = Joined(split[0]);
        Set_Given_Of_Two(split[1], parts);
    } else {
        Set_People(split[0], parts);
    }
    if (parts.Kind == NameKind::None) parts.Kind = NameKind::Person;
    if (couple) parts.Kind = NameKind::Couple;
    if (family) parts.Kind = NameKind::Family;
    return parts;
}

Words Flat(std::string_view text) {
    Words out;
    if (text.empty()) return out;
    for (Words& words : Split_Name(text)) out.insert(out.end(), words.begin(), words.end());
    return out;
}

NameParts Parse_Columns(const NameFields& fields) {
    Words first = Flat(fields.First), middle = Flat(fields.Middle), last = Flat(fields.Last);
    const std::size_t title = Phrase_At(NameList::Title, first, 0);
    const bool known_given = title < first.size() && Given_Name_Id(first[title]) != 0;
    if (Has_Phrase(NameList::Organisation, first) || Has_Phrase(NameList::Organisation, last) ||
        (!known_given &&
         (Has_Phrase(NameList::OrganisationOrSurname, first) || Has_Phrase(NameList::OrganisationOrSurname, last)))) {
        const std::vector<Words> both = {first, last};
        return Organisation(both);
    }
    NameParts parts;
    const Words suffix = Flat(fields.Suffix);
    parts.Generation = Find_Name_Phrase(NameList::Generation, suffix).Standard;
    Take_Suffixes(first, First::Name, parts);
    Take_Suffixes(last, First::Name, parts);
    if (last.size() > 1 && last[0] == "THE") last.erase(last.begin());
    const bool family = Take_Family_Words(last);
    const bool couple = Take_Titles(first, !last.empty(), parts);
    Join_Prefixes(last);
    std::erase(last, "AND");
    parts.Surname = Joined(last);
    Set_Given_Of_Two(first, parts);
    if (!middle.empty()) {
        if (parts.Given.empty()) {
            parts.Given = middle[0];
            middle.erase(middle.begin());
        }
        if (!parts.Middle.empty() && !middle.empty()) parts.Middle += ' ';
        parts.Middle += Joined(middle);
    }
    if (parts.Given.empty() && parts.Surname.empty()) return parts;
    if (parts.Kind == NameKind::None) parts.Kind = NameKind::Person;
    if (couple) parts.Kind = NameKind::Couple;
    if (family) parts.Kind = NameKind::Family;
    return parts;
}

}  // namespace

NameParts Parse_Name(const NameFields& fields) {
    if (!fields.First.empty() || !fields.Last.empty()) return Parse_Columns(fields);
    NameParts parts = Parse_Full(fields.Full, fields.SurnameFirst);
    if (parts.Generation.empty() && parts.Kind != NameKind::Organisation)
        parts.Generation = Find_Name_Phrase(NameList::Generation, Flat(fields.Suffix)).Standard;
    return parts;
}

void Set_Name_Fields(const NameParts& parts, MatchFields& f) {
    f.Surname.Set(parts.Surname);
    f.Given.Set(parts.Given);
    f.GivenGroup = Given_Name_Id(parts.Given);
    // The middle initial as an ASCII letter where it has an accent (É as E).
    const std::string middle = parts.Middle.empty() || static_cast<unsigned char>(parts.Middle[0]) < 0x80
                                   ? parts.Middle.substr(0, 1)
                                   : Fold_Accents(parts.Middle.substr(0, 2));
    f.Middle = middle.empty() ? 0 : static_cast<std::uint8_t>(middle[0]);
    const std::string generation[] = {parts.Generation};
    f.Generation = Find_Name_Phrase(NameList::Generation, generation).Number;
}

bool Is_Initial(std::string_view word) {
    return word.size() == 1 || (word.size() == 2 && (static_cast<unsigned char>(word[0]) & 0xE0) == 0xC0);
}

std::string_view Joined_Name_Parts(const NameFields& name, std::string& joined) {
    joined.clear();
    for (const std::string_view part : {name.First, name.Middle, name.Last, name.Suffix}) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += part;
    }
    return joined;
}

}  // namespace matchkey
