// Given names and their nicknames, from keying/words/nicknames.txt (a
// public table of given names and nicknames) and given_names.txt.
//
// A nickname can stand for several names (AL for ALBERT, ALAN and ALFRED),
// so names are not folded into one form: two names are nickname-equal when
// one is listed as a nickname of the other (AL and ALBERT, AL and ALAN), or
// both as nicknames of one name no shorter than either that begin with one
// letter (JIM and JIMMY, both JAMES's; not JOHN and NATHAN, both
// JOHNATHAN's), or both are spellings of one name in given_names.txt
// (JAYDEN, JADEN). ALBERT and ALAN are not: each is a name of its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace matchkey {

// The name's number among the known given names (upper case), from 1; 0
// for a name neither list holds.
std::uint16_t Given_Name_Id(std::string_view name);

// Whether two known names (Given_Name_Id) are nickname-equal; false where
// either is 0, true for one name.
bool Nickname_Equal(std::uint16_t a, std::uint16_t b);
bool Nickname_Equal(std::string_view a, std::string_view b);

// Whether a known name is a shorter form of several longer names that are
// not nickname-equal (AL: ALBERT, ALAN; BILL: WILLIAM, WILFRED): it says
// less than any one of them (more than an initial), and must not join two
// of them into one group.
bool Nickname_Of_Several(std::uint16_t id);

}  // namespace matchkey
