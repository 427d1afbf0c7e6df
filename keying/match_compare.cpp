#include "keying/match_compare.h"

#include <algorithm>
#include <array>

#include "keying/address_words.h"
#include "keying/match_values.h"
#include "keying/name_compare.h"
#include "keying/nicknames.h"

namespace matchkey {

namespace {

bool Has_Digit(std::string_view t) {
    return std::any_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The least of one or two values present: Missing where only one side has
// one, Equal where neither has.
template <class T>
Level Compare_Optional(const T& a, const T& b, bool a_has, bool b_has) {
    if (!a_has && !b_has) return Level::Equal;
    if (a_has != b_has) return Level::Missing;
    return a == b ? Level::Equal : Level::Different;
}

Level Worst(Level a, Level b) { return std::max(a, b); }

// Street names: equal, or one typing error on a name long enough.
Level Compare_Street(std::string_view a, std::string_view b) {
    if (a == b) return Level::Equal;
    return One_Typing_Error(a, b, 4) ? Level::Close : Level::Different;
}

// Whether a's name and type, as one name, are b's name: a street named
// like a type whose own type one record left out (COTTAGE GROVE).
bool Type_Is_Name(const MatchFields& a, const MatchFields& b) {
    if (a.Type == 0) return false;
    const std::string_view name = a.Street.View(), type = Street_Type_Form(a.Type), other = b.Street.View();
    return other.size() == name.size() + 1 + type.size() && other.starts_with(name) && other[name.size()] == ' ' &&
           other.ends_with(type);
}

Level Compare_Directions(const MatchFields& a, const MatchFields& b) {
    // One record's direction written after the street, the other's before
    // it: the same direction.
    if (a.PreDirection != 0 && a.PostDirection == 0 && b.PreDirection == 0 && b.PostDirection == a.PreDirection)
        return Level::Equal;
    if (b.PreDirection != 0 && b.PostDirection == 0 && a.PreDirection == 0 && a.PostDirection == b.PreDirection)
        return Level::Equal;
    return Worst(Compare_Optional(a.PreDirection, b.PreDirection, a.PreDirection != 0, b.PreDirection != 0),
                 Compare_Optional(a.PostDirection, b.PostDirection, a.PostDirection != 0, b.PostDirection != 0));
}

Level Compare_Unit(const MatchFields& a, const MatchFields& b) {
    const bool a_has = !a.Unit.Empty(), b_has = !b.Unit.Empty();
    if (!a_has || !b_has) return a_has == b_has ? Level::Equal : Level::Missing;
    return a.Unit == b.Unit && a.UnitKind == b.UnitKind ? Level::Equal : Level::Different;
}

// The zip decides where both have one; else the city and state.
Level Compare_Place(const MatchFields& a, const MatchFields& b) {
    if (a.Zip != 0 && b.Zip != 0) return a.Zip == b.Zip ? Level::Equal : Level::Different;
    Level level = a.Zip != b.Zip ? Level::Missing : Level::Equal;
    const bool a_city = !a.City.Empty(), b_city = !b.City.Empty();
    if (a_city && b_city) {
        if (!(a.City == b.City)) return Level::Different;
    } else if (a_city != b_city) {
        level = Level::Missing;
    }
    if (a.State != 0 && b.State != 0 && a.State != b.State) return Level::Different;
    if ((a.State != 0) != (b.State != 0)) level = Level::Missing;
    return level;
}

}  // namespace

bool One_Typing_Error(std::string_view a, std::string_view b, std::size_t min_length) {
    if (a.size() > b.size()) std::swap(a, b);
    if (a.size() < min_length || b.size() - a.size() > 1 || Has_Digit(a) || Has_Digit(b)) return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    if (a.size() == b.size()) {
        if (i == a.size()) return true;
        // Two letters swapped.
        if (i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2)) return true;
        // One letter changed: not the first, and on longer names, where it is
        // a typing error rather than another name (GRANT, GRAND).
        return i > 0 && a.size() >= min_length + 2 && a.substr(i + 1) == b.substr(i + 1);
    }
    // One letter left out or added, not the first.
    return i > 0 && a.size() >= min_length + 1 && a.substr(i) == b.substr(i + 1);
}

std::uint32_t Present_Components(const MatchFields& f) {
    using namespace component;
    std::uint32_t bits = 0;
    bits |= f.Zip != 0 ? Zip : 0;
    bits |= !f.City.Empty() ? City : 0;
    bits |= f.State != 0 ? State : 0;
    bits |= !f.Unit.Empty() ? Unit : 0;
    bits |= f.Type != 0 ? Type : 0;
    bits |= f.PreDirection != 0 ? PreDirection : 0;
    bits |= f.PostDirection != 0 ? PostDirection : 0;
    bits |= !f.Surname.Empty() ? Surname : 0;
    bits |= !f.Given.Empty() ? Given : 0;
    // A whole given name says more than its initial; a nickname of several
    // names (AL) no more than a name of its own, so that it never joins two
    // of them (ALBERT, ALAN).
    bits |= f.Given.View().size() > 1 ? GivenName : 0;
    bits |= f.Given.View().size() > 1 && !Nickname_Of_Several(f.GivenGroup) ? GivenWhole : 0;
    bits |= f.Middle != 0 ? Middle : 0;
    bits |= f.Generation != 0 ? Generation : 0;
    return bits;
}

Comparison Compare_Address(const MatchFields& a, const MatchFields& b) {
    Comparison c;
    if (a.Kind != b.Kind || a.Kind == StreetKind::None) c.Street = Level::Different;
    // A letter or fraction is part of the number: 12A, 12B, 12 1/2 and 12 are four houses.
    c.House = a.House == b.House && a.HouseFraction == b.HouseFraction && a.HouseLetter == b.HouseLetter
                  ? Level::Equal
                  : Level::Different;
    c.Street = Worst(c.Street, Compare_Street(a.Street.View(), b.Street.View()));
    c.Type = Compare_Optional(a.Type, b.Type, a.Type != 0, b.Type != 0);
    if (c.Street == Level::Different && (Type_Is_Name(a, b) || Type_Is_Name(b, a))) {
        // COTTAGE GRV and COTTAGE GRV DR: one record's type is the other's name.
        c.Street = Level::Equal;
        c.Type = Level::Missing;
    }
    c.Direction = Compare_Directions(a, b);
    c.Unit = Compare_Unit(a, b);
    c.Place = Compare_Place(a, b);
    return c;
}

Comparison Compare(const MatchFields& a, const MatchFields& b) {
    Comparison c = Compare_Address(a, b);
    const auto rule = static_cast<MatchRule>(a.Rule);
    if (rule == MatchRule::Person || rule == MatchRule::Household || rule == MatchRule::Name) {
        c.Surname = Compare_Surname(a, b);
    }
    if (rule == MatchRule::Person || rule == MatchRule::Name) {
        if (Swapped_Names(a, b)) {  // given name and surname written in each other's place
            c.Given = c.Surname = Level::Close;
        } else {
            c.Given = Compare_Given(a, b);
        }
        c.Middle = Compare_Middle(a, b);
        c.Generation = Compare_Generation(a, b);
    }
    if (rule == MatchRule::Name) c.Street = c.House = c.Place = Level::Equal;
    return c;
}

bool Agree(const MatchFields& a, const MatchFields& b) {
    const Comparison c = Compare(a, b);
    for (Level level :
         {c.House, c.Street, c.Type, c.Direction, c.Unit, c.Place, c.Given, c.Surname, c.Middle, c.Generation}) {
        if (level == Level::Different) return false;
    }
    return true;
}

std::string_view Level_Name(Level level) {
    constexpr std::array<std::string_view, 4> Names = {"equal", "close", "missing", "different"};
    return Names[static_cast<std::size_t>(level)];
}

}  // namespace matchkey
