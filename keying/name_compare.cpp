#include "keying/name_compare.h"

#include <algorithm>
#include <string_view>

#include "keying/address_text.h"
#include "keying/name_parts.h"
#include "keying/nicknames.h"

namespace matchkey {

namespace {

bool Is_Vowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y'; }

// Names whose endings make a man's name and a woman's (MARIO, MARIA;
// PAUL, PAULA; LOUIS, LOUISE) rather than a typing error: A for O or E, or
// a vowel added to a known name where the longer is none (DANIEL,
// DANIELA). A known name with its last letter lost is a typing error
// (KAYLA, KAYL; CHARLIE, CHARLI).
bool Other_Ending(std::string_view a, std::string_view b, bool a_known, bool b_known) {
    if (a.size() > b.size()) {
        std::swap(a, b);
        std::swap(a_known, b_known);
    }
    if (a.empty()) return false;
    if (a.size() == b.size()) {
        const char x = a.back(), y = b.back();
        return a.substr(0, a.size() - 1) == b.substr(0, b.size() - 1) &&
               ((x == 'A' && (y == 'O' || y == 'E')) || (y == 'A' && (x == 'O' || x == 'E')));
    }
    return b.size() == a.size() + 1 && b.substr(0, a.size()) == a && Is_Vowel(b.back()) && !b_known;
}

// Whether part is one of the words of name (blanks and hyphens part them).
bool Is_Word_Of(std::string_view part, std::string_view name) {
    while (!name.empty()) {
        const std::size_t end = name.find_first_of(" -");
        if (name.substr(0, end) == part) return true;
        if (end == std::string_view::npos) break;
        name.remove_prefix(end + 1);
    }
    return false;
}

bool Same_Without_Blanks(std::string_view a, std::string_view b) {
    const auto skip = [](std::string_view t, std::size_t& i) {
        while (i < t.size() && (t[i] == ' ' || t[i] == '-')) ++i;
    };
    std::size_t i = 0, j = 0;
    while (true) {
        skip(a, i);
        skip(b, j);
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i++] != b[j++]) return false;
    }
}

template <class T>
Level Compare_Optional(T a, T b) {
    if (a == b) return Level::Equal;
    return a == 0 || b == 0 ? Level::Missing : Level::Different;
}

// A given name against a surname, which has more room: equal where the
// surname's first bytes fill the given name's room.
Level Given_As_Surname(const FieldText<12>& given, const FieldText<16>& surname) {
    const std::string_view g = given.View(), s = surname.View();
    if (g.size() == sizeof(given.Bytes) ? s.substr(0, g.size()) == g : s == g) return Level::Equal;
    return One_Typing_Error(g, s, 2) ? Level::Close : Level::Different;
}

// A given name against a surname written where the other record has its
// given name: two known given names differ even one letter apart (FRANCIS,
// FRANCES; CARL, CAROL), and a nickname is close (ROBBIE, ROBERT).
Level Crossed(const FieldText<12>& given, const FieldText<16>& surname) {
    const Level level = Given_As_Surname(given, surname);
    const std::uint16_t g = Given_Name_Id(given.View()), s = Given_Name_Id(surname.View());
    if (g == 0 || s == 0 || g == s) return level;
    if (level == Level::Close && !Nickname_Equal(g, s)) return Level::Different;
    if (level == Level::Different && Nickname_Equal(g, s)) return Level::Close;
    return level;
}

// Two names as ASCII where either is not (JOSÉ, JOSE; MÜLLER, MULLER), for
// the comparisons of their letters.
class Folded {
    // Before the views, which are made from them.
    std::string folded_x_, folded_y_;

  public:
    Folded(std::string_view a, std::string_view b) : x(Fold_Accents(a, folded_x_)), y(Fold_Accents(b, folded_y_)) {}
    Folded(const Folded&) = delete;
    Folded& operator=(const Folded&) = delete;

    std::string_view x, y;
};

}  // namespace

Level Compare_Given(const MatchFields& a, const MatchFields& b) {
    const std::string_view x = a.Given.View(), y = b.Given.View();
    if (x.empty() || y.empty()) return x.empty() == y.empty() ? Level::Equal : Level::Missing;
    if (x == y) return Level::Equal;
    const Folded f(x, y);
    if (Is_Initial(x) || Is_Initial(y)) return f.x[0] == f.y[0] ? Level::Close : Level::Different;
    if (Nickname_Equal(a.GivenGroup, b.GivenGroup) || f.x == f.y) return Level::Close;
    // Two names a list knows are two names, however alike.
    if (a.GivenGroup != 0 && b.GivenGroup != 0) return Level::Different;
    // Names of four letters or more: a letter swapped or left out (TRYE,
    // TREY; DYAN, DYLAN), or changed on five letters or more, not the first
    // (CODY and CADY, MARK and MARA are two people); never on three (IAN,
    // INA).
    const bool typing_error = std::min(f.x.size(), f.y.size()) >= 4 && One_Typing_Error(f.x, f.y, 3);
    return typing_error && !Other_Ending(f.x, f.y, a.GivenGroup != 0, b.GivenGroup != 0) ? Level::Close
                                                                                         : Level::Different;
}

Level Compare_Surname(const MatchFields& a, const MatchFields& b) {
    const std::string_view x = a.Surname.View(), y = b.Surname.View();
    if (x.empty() || y.empty()) return x.empty() == y.empty() ? Level::Equal : Level::Missing;
    if (x == y) return Level::Equal;
    const Folded f(x, y);
    if (f.x == f.y || Is_Word_Of(f.x, f.y) || Is_Word_Of(f.y, f.x) || Same_Without_Blanks(f.x, f.y))
        return Level::Close;
    return One_Typing_Error(f.x, f.y, 4) ? Level::Close : Level::Different;
}

Level Compare_Middle(const MatchFields& a, const MatchFields& b) { return Compare_Optional(a.Middle, b.Middle); }

Level Compare_Generation(const MatchFields& a, const MatchFields& b) {
    return Compare_Optional(a.Generation, b.Generation);
}

bool Swapped_Names(const MatchFields& a, const MatchFields& b) {
    if (a.Given.View().size() < 2 || b.Given.View().size() < 2) return false;
    if (a.Surname == b.Surname && a.Given == b.Given) return false;
    // One of the two may hold a typing error besides (JACK NICOLL, NICOLL JADK).
    // Crossed turns close into different or back, never into equal: one of
    // the two must be equal as written, before any name is looked up.
    if (Given_As_Surname(a.Given, b.Surname) != Level::Equal && Given_As_Surname(b.Given, a.Surname) != Level::Equal) {
        return false;
    }
    const Level first = Crossed(a.Given, b.Surname), second = Crossed(b.Given, a.Surname);
    return std::max(first, second) <= Level::Close && std::min(first, second) == Level::Equal;
}

}  // namespace matchkey
