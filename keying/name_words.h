// The words names are read with, from the word lists of keying/words/
// (titles, generations, surname particles, family and organisation words),
// looked up here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace matchkey {

enum class NameList : std::uint8_t {
    Title,                  // MR, DR
    Generation,             // JR, III
    Letters,                // ESQ, MD, PHD after a name
    Particle,               // DE LA, VAN DER before a surname's last word
    Prefix,                 // MC, MAC written apart from the surname
    Family,                 // FAMILY, HOUSEHOLD
    Organisation,           // INC, SCHOOL, CITY OF
    OrganisationOrSurname,  // CHURCH, TEMPLE, CO: a person's surname too
    CareOf,                 // C/O, ATTN
};

struct NamePhrase {
    std::string_view Standard;  // the form of its line; empty for none found
    std::uint8_t Number = 0;    // its line's number in its list, from 1
    std::size_t Words = 0;      // how many words the spelling found is
};

// The longest spelling of the list that begins words[0] (upper case, no
// punctuation), in words; Words is 0 for none.
NamePhrase Find_Name_Phrase(NameList list, std::span<const std::string> words);

// The standard form of a list's line (Number from 1); empty beyond the list.
std::string_view Name_List_Form(NameList list, std::uint8_t number);

}  // namespace matchkey
