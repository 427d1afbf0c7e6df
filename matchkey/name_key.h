// The 11-character name match key: the phonetic code of the last word (the
// surname, 5 characters), of the first word (the given name, 4), the initial
// of the middle name and a final character with code 0. Titles and suffixes
// are dropped first.
#pragma once

#include "common/bounded_string.h"
#include "matchkey/word_table.h"

namespace matchkey {

inline constexpr int NameKeyLength = 11;
using NameKey = BoundedString<NameKeyLength>;

inline constexpr int TitleCount = 62;
inline constexpr int NameSuffixCount = 39;
extern const Word Titles[TitleCount];
extern const Word NameSuffixes[NameSuffixCount];

NameKey Match_Name(const Text& name);

void Remove_Titles();
NameKey Build_Name_Key();

}  // namespace matchkey
