#include "keying/nicknames.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "keying/word_lists.h"

namespace matchkey {

namespace {

struct Table {
    std::vector<std::string_view> Names;            // sorted; a name's id is its place + 1
    std::vector<std::vector<std::uint16_t>> Lines;  // by id - 1: the lines it stands in, in ascending order
    std::vector<std::uint16_t> Heads;               // by line: the id of the name the line begins with
    std::size_t NicknameLines = 0;                  // the lines of nicknames.txt; given_names.txt's follow
    std::unordered_map<std::string_view, std::uint16_t> Ids;
    std::vector<bool> OfSeveral;  // by id - 1: Nickname_Of_Several

    std::uint16_t Id(std::string_view name) const {
        const auto it = Ids.find(name);
        return it != Ids.end() ? it->second : 0;
    }
};

Table Make_Table() {
    Table t;
    std::vector<std::string_view> lines;
    for (WordList list : {WordList::Nicknames, WordList::GivenNames}) {
        for (std::string_view line : Word_List(list)) {
            lines.push_back(line);
            For_Each_Form(line, [&](std::string_view name) { t.Names.push_back(name); });
        }
    }
    t.NicknameLines = Word_List(WordList::Nicknames).size();
    std::sort(t.Names.begin(), t.Names.end());
    t.Names.erase(std::unique(t.Names.begin(), t.Names.end()), t.Names.end());
    // Ids and line numbers are 16 bits: a test checks that the lists fit.
    for (std::size_t i = 0; i < t.Names.size(); ++i) t.Ids.emplace(t.Names[i], static_cast<std::uint16_t>(i + 1));
    t.Lines.resize(t.Names.size());
    for (std::size_t line = 0; line < lines.size(); ++line) {
        bool head = true;
        For_Each_Form(lines[line], [&](std::string_view name) {
            const std::uint16_t id = t.Id(name);
            if (head) t.Heads.push_back(id);
            head = false;
            auto& of_name = t.Lines[id - 1];
            if (of_name.empty() || of_name.back() != line) of_name.push_back(static_cast<std::uint16_t>(line));
        });
    }
    return t;
}

bool Equal_In(const Table& t, std::uint16_t a, std::uint16_t b);

void Find_Nicknames_Of_Several(Table& t) {
    t.OfSeveral.assign(t.Names.size(), false);
    for (std::size_t i = 0; i < t.Names.size(); ++i) {
        std::vector<std::uint16_t> heads;
        for (std::uint16_t line : t.Lines[i]) {
            // The names it is a shorter form of.
            if (line < t.NicknameLines && t.Names[t.Heads[line] - 1].size() > t.Names[i].size())
                heads.push_back(t.Heads[line]);
        }
        for (std::size_t x = 0; x < heads.size() && !t.OfSeveral[i]; ++x) {
            for (std::size_t y = x + 1; y < heads.size(); ++y) {
                if (!Equal_In(t, heads[x], heads[y])) {
                    t.OfSeveral[i] = true;
                    break;
                }
            }
        }
    }
}

const Table& The_Table() {
    static const Table table = [] {
        Table t = Make_Table();
        Find_Nicknames_Of_Several(t);
        return t;
    }();
    return table;
}

bool Equal_In(const Table& t, std::uint16_t a, std::uint16_t b) {
    if (a == 0 || b == 0 || a > t.Names.size() || b > t.Names.size()) return false;
    if (a == b) return true;
    const std::size_t a_size = t.Names[a - 1].size(), b_size = t.Names[b - 1].size();
    const auto& x = t.Lines[a - 1];
    const auto& y = t.Lines[b - 1];
    // The lines both stand in.
    for (std::size_t i = 0, j = 0; i < x.size() && j < y.size();) {
        if (x[i] < y[j]) {
            ++i;
        } else if (y[j] < x[i]) {
            ++j;
        } else {
            // A line of given_names.txt holds the spellings of one name.
            if (x[i] >= t.NicknameLines) return true;
            const std::uint16_t head = t.Heads[x[i]];
            const std::size_t head_size = t.Names[head - 1].size();
            // Two nicknames of one name: forms of it alike enough to begin
            // alike (JIM, JIMMY of JAMES), not two clippings (JOHN, NATHAN of
            // JOHNATHAN; AL, SANDY of ALEXANDER).
            if (head == a || head == b ||
                (a_size <= head_size && b_size <= head_size && t.Names[a - 1][0] == t.Names[b - 1][0]))
                return true;
            ++i;
            ++j;
        }
    }
    return false;
}

}  // namespace

std::uint16_t Given_Name_Id(std::string_view name) { return The_Table().Id(name); }

bool Nickname_Equal(std::uint16_t a, std::uint16_t b) { return Equal_In(The_Table(), a, b); }

bool Nickname_Of_Several(std::uint16_t id) {
    const Table& t = The_Table();
    return id != 0 && id <= t.Names.size() && t.OfSeveral[id - 1];
}

bool Nickname_Equal(std::string_view a, std::string_view b) {
    if (!a.empty() && a == b) return true;
    return Nickname_Equal(Given_Name_Id(a), Given_Name_Id(b));
}

}  // namespace matchkey
