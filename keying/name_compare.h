// Two records' names compared part by part, at the levels of
// keying/match_compare.h. Each reads the fields Set_Name_Fields wrote.
#pragma once

#include "keying/match_compare.h"
#include "keying/match_fields.h"

namespace matchkey {

// Equal; Close for nickname-equal names (BOB, ROBERT; JAYDEN, JADEN), an
// initial against a name it begins (J, JOHN), or one typing error (a letter
// swapped or left out on four letters or more, changed on five) where one of
// the two is a name no list knows; Missing where one side has none; Different for
// two known names, even where they sound alike (MARIA, MARIO; JON, JOAN),
// and for the endings of a man's name and a woman's (MARIO, MARIA; DANIEL,
// DANIELA).
Level Compare_Given(const MatchFields& a, const MatchFields& b);

// Equal; Close for one typing error (two letters swapped on four letters or
// more, one left out on five, one changed on six: GRANT and GRAND are two
// names), for a surname of several words against one of them (GARCIA LOPEZ,
// GARCIA; SMITH-JONES, JONES) or the same letters without the blanks (VAN
// DER BERG, VANDERBERG); Missing where one side has none; else Different.
Level Compare_Surname(const MatchFields& a, const MatchFields& b);

// The middle initials: equal, missing on one side, or different.
Level Compare_Middle(const MatchFields& a, const MatchFields& b);

// The generations (JR, SR, III): equal, missing on one side, or different.
Level Compare_Generation(const MatchFields& a, const MatchFields& b);

// Whether a's given name is b's surname and a's surname b's given name
// (JOHN SMITH, SMITH JOHN written in the wrong columns), both whole names;
// one of the two may hold a typing error besides (JACK NICOLL, NICOLL JADK).
bool Swapped_Names(const MatchFields& a, const MatchFields& b);

}  // namespace matchkey
