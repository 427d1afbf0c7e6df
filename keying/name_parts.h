// A person's name read into its parts, as mailing lists write names: title,
// given name, middle names or initials, surname (compound and hyphenated
// surnames whole), generation (JR, SR, II, III); "Last, First M.", two
// people ("John and Mary Smith", "Mr. and Mrs. John Smith"), a family ("The
// Smith Family"), an organisation left whole.
#pragma once

#include <string>
#include <string_view>

#include "keying/match_fields.h"

namespace matchkey {

// A name as a list holds it: one full-name column, or columns of its parts
// (any may be empty; where First or Last is given, Full is not read).
// SurnameFirst: a full name without a comma is written LAST FIRST M.
struct NameFields {
    std::string_view Full, First, Middle, Last, Suffix;
    bool SurnameFirst = false;
};

enum class NameKind : std::uint8_t { None, Person, Couple, Family, Organisation };

struct NameParts {
    NameKind Kind = NameKind::None;
    std::string Title;       // MR, MRS, DR
    std::string Given;       // upper case; one letter for an initial
    std::string Middle;      // middle names or initials, blank between
    std::string Surname;     // upper case, whole: GARCIA LOPEZ, SMITH-JONES
    std::string Generation;  // JR, SR, II, III, IV
    std::string OtherGiven;  // a couple's second given name (MARY of JOHN AND MARY SMITH)
};

// Any number of threads may parse at once. A column's words beyond its
// 32nd, and a word's bytes beyond its 64th, are left out.
NameParts Parse_Name(const NameFields& fields);

// The parts the comparison reads, into f (Surname, Given, GivenGroup,
// Middle, Generation).
void Set_Name_Fields(const NameParts& parts, MatchFields& f);

// A name's parts (First, Middle, Last, Suffix) as one text, those not empty
// with a blank between, as a name key is made of them; joined holds it.
std::string_view Joined_Name_Parts(const NameFields& name, std::string& joined);

// Whether a word (upper case) is an initial: one letter, or one Latin
// letter beyond ASCII (two bytes).
bool Is_Initial(std::string_view word);

}  // namespace matchkey
