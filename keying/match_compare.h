// Two records' fields compared component by component, each at a level:
//
//   equal      the same value
//   close      a typing error (a street name or surname one letter changed,
//              swapped, left out or added, on a name long enough that this
//              is a typing error rather than another name; a nickname or
//              an initial for a given name)
//   missing    on one side only: compatible, but the record without it says
//              less, and joins a group only where that is unambiguous
//   different  two values that are not the same: a different house number
//              (a letter or fraction after it counts: 12A is not 12),
//              street, type, direction, unit, zip (all five digits), city
//              where a zip is missing; for a person a different given name
//              (even where it sounds alike) or generation
//
// Two records agree when no component is different.
#pragma once

#include <cstdint>
#include <string_view>

#include "keying/match_fields.h"

namespace matchkey {

enum class Level : std::uint8_t { Equal, Close, Missing, Different };

// The components a record may lack, as bits: a record whose bits are a
// part of another's says less than it.
namespace component {
inline constexpr std::uint32_t Zip = 1, City = 2, State = 4, Unit = 8, Type = 32, PreDirection = 64,
                               PostDirection = 128, Given = 256, GivenWhole = 512, Middle = 1024, Generation = 2048,
                               GivenName = 4096, Surname = 8192;
}

// The components f holds, of those a record may lack.
std::uint32_t Present_Components(const MatchFields& f);

// Whether no component of a and b is different.
bool Agree(const MatchFields& a, const MatchFields& b);

// The levels of the comparisons the rule makes, for --explain and review.
struct Comparison {
    Level House = Level::Equal, Street = Level::Equal, Type = Level::Equal, Direction = Level::Equal,
          Unit = Level::Equal, Place = Level::Equal, Given = Level::Equal, Surname = Level::Equal,
          Middle = Level::Equal, Generation = Level::Equal;
};
Comparison Compare(const MatchFields& a, const MatchFields& b);
// The address's comparisons alone (house to place); the name's are Equal.
Comparison Compare_Address(const MatchFields& a, const MatchFields& b);
std::string_view Level_Name(Level level);

// Whether two names (upper case) are one letter changed, swapped, left out
// or added apart, on names of at least min_length letters; never for names
// with digits.
bool One_Typing_Error(std::string_view a, std::string_view b, std::size_t min_length);

}  // namespace matchkey
