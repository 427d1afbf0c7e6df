#include "keying/address_standardize.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "keying/address_words.h"
#include "matchkey/address_key.h"

namespace matchkey {

namespace {

// Words an address line is held as: at most this many (the key reads 50).
constexpr std::size_t MaxTokens = 64;

struct Token {
    std::string_view Text;
    bool AfterComma = false;            // a comma or semicolon stood before it
    bool InUnit = false;                // a unit designator or its identifier
    std::uint8_t Kinds = 0;             // its kind bits (HashWord and the rest), found once
    const AddressWord* Word = nullptr;  // what the tables say of it, looked up once
};
static_assert(sizeof(Token) <= 32, "a word is copied as it is pushed and erased: kept small");

// Every word of the tables begins with a letter: others are not looked up.
bool May_Be_Address_Word(std::string_view text) { return !text.empty() && text[0] >= 'A' && text[0] <= 'Z'; }
const AddressWord* Look_Up(std::string_view text) {
    return May_Be_Address_Word(text) ? Find_Address_Word(text) : nullptr;
}
// The same for a word of the line's own copy, which has padding after it.
const AddressWord* Look_Up_Padded(std::string_view text) {
    return May_Be_Address_Word(text) ? Find_Padded_Address_Word(text) : nullptr;
}

// t == word for a constant word: the length compared, then the bytes in
// place (no call).
template <std::size_t N>
bool Is(std::string_view t, const char (&word)[N]) {
    return t.size() == N - 1 && std::memcmp(t.data(), word, N - 1) == 0;
}

// What the later steps ask of a word, told once as it enters a line: "#",
// a unit designator ("#" too), PO, BOX or RR.
constexpr std::uint8_t HashWord = 1, UnitWord = 2, BoxWord = 4, RouteWord = 8, BoxNumberWord = 16;

// A word of up to three bytes as one number (its bytes and its length);
// 0 for longer words. Only the word's own bytes are read.
constexpr std::uint32_t Short_Word(std::string_view t) {
    const std::size_t n = t.size() <= 3 ? t.size() : 0;
    if (n == 0) return 0;
    const auto byte = [t](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(t[i])}; };
    return byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16 | static_cast<std::uint32_t>(n) << 24;
}

std::uint8_t Word_Kinds(std::string_view t, const AddressWord* w) {
    const std::uint32_t s = Short_Word(t);
    const bool hash = s == Short_Word("#"), po = s == Short_Word("PO"), box = s == Short_Word("BOX"),
               rr = s == Short_Word("RR");
    const bool unit = hash | (w != nullptr && w->Rank != UnitRank::None);
    return static_cast<std::uint8_t>(hash * HashWord | unit * UnitWord | (po | box | rr) * BoxWord | rr * RouteWord |
                                     box * BoxNumberWord);
}

// Whether a word can begin a post office box, rural route or care-of
// phrase (POST, P, PO, POB, POBOX; RURAL, R; CARE; ATTENTION): told by its
// first two letters, from a table, without a branch on them.
constexpr auto BoxSecondLetters = [] {
    std::array<char, 256> second{};  // what each first letter wants next; 0 for none
    second['P'] = 'O';
    second['R'] = 'U';
    second['C'] = 'A';
    second['A'] = 'T';
    return second;
}();
bool Begins_Box(std::string_view t) {
    const char want = t.empty() ? 0 : BoxSecondLetters[static_cast<unsigned char>(t[0])];
    const char second = t.size() > 1 ? t[1] : 0;
    return (want != 0) & ((t.size() == 1) | (second == want));
}

// One line's words. Texts point into the line's own upper-cased copy, or at
// the constant tables.
class Line {
  public:
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    Token& operator[](std::size_t i) { return tokens_[i]; }
    const Token& operator[](std::size_t i) const { return tokens_[i]; }
    // Past the last word: the empty word, held after the array's words (an
    // index chosen, not a branch taken).
    std::string_view Text(std::size_t i) const { return tokens_[i < size_ ? i : MaxTokens].Text; }
    const AddressWord* Word(std::size_t i) const { return tokens_[i < size_ ? i : MaxTokens].Word; }
    bool Changed() const { return changed_; }
    void Mark_Changed() { changed_ = true; }
    // One word for another: a change to the key unless it drops both (AV for AVE).
    void Set(std::size_t i, std::string_view text) {
        const AddressWord* old = tokens_[i].Word;
        if (text == tokens_[i].Text) return;
        tokens_[i].Text = text;
        tokens_[i].Word = Look_Up(text);
        kinds_ |= tokens_[i].Kinds = Word_Kinds(text, tokens_[i].Word);
        const bool both_dropped =
            old != nullptr && old->KeyDrops && tokens_[i].Word != nullptr && tokens_[i].Word->KeyDrops;
        changed_ = changed_ || !both_dropped;
    }

    void Clear() {
        changed_ = changed_ || size_ > 0;
        size_ = 0;
    }
    void Push(const Token& t) { Push(t, Look_Up); }
    // A word of the line's copy, with PaddedWordBytes readable from its start.
    void Push_Padded(const Token& t) { Push(t, Look_Up_Padded); }
    void Push(const Token& t, const AddressWord* (*look_up)(std::string_view)) {
        if (size_ == MaxTokens) return;
        tokens_[size_] = t;
        Token& added = tokens_[size_++];
        added.Word = look_up(t.Text);
        kinds_ |= added.Kinds = Word_Kinds(t.Text, added.Word);
        may_have_box_ |= Begins_Box(t.Text);
        may_have_in_unit_ |= t.InUnit;
    }
    // Word i as part of a unit.
    void Mark_In_Unit(std::size_t i) {
        tokens_[i].InUnit = true;
        may_have_in_unit_ = true;
    }
    // False when no word has been marked as part of a unit since Tokenize.
    bool May_Have_In_Unit() const { return may_have_in_unit_; }
    // The kind bits of every word the line has held since Tokenize: a
    // bit not set says that no word of the line has it.
    std::uint8_t Kinds() const { return kinds_; }
    // Word i's bits; none past the last word.
    std::uint8_t Kinds(std::size_t i) const { return tokens_[i < size_ ? i : MaxTokens].Kinds; }
    // False when no word read into the line can begin a unit, or a post
    // office box, rural route or care-of phrase.
    bool May_Have_Unit() const { return (kinds_ & UnitWord) != 0; }
    bool May_Have_Box() const { return may_have_box_; }
    // Whether a word has any of the kind bits.
    bool Any(std::uint8_t kinds) const {
        if ((kinds_ & kinds) == 0) return false;
        for (std::size_t i = 0; i < size_; ++i) {
            if ((tokens_[i].Kinds & kinds) != 0) return true;
        }
        return false;
    }
    // The words that have any of the kind bits go.
    void Erase_All(std::uint8_t kinds) {
        if ((kinds_ & kinds) == 0) return;
        for (std::size_t i = size_; i-- > 0;) {
            if ((tokens_[i].Kinds & kinds) != 0) Erase(i);
        }
    }
    void Erase(std::size_t at, std::size_t count = 1) {
        count = std::min(count, size_ - std::min(at, size_));
        changed_ = changed_ || count > 0;
        std::copy(tokens_.begin() + static_cast<std::ptrdiff_t>(at + count),
                  tokens_.begin() + static_cast<std::ptrdiff_t>(size_),
                  tokens_.begin() + static_cast<std::ptrdiff_t>(at));
        size_ -= count;
    }
    void Insert(std::size_t at, const Token& t) {
        if (size_ == MaxTokens) return;
        changed_ = true;
        std::copy_backward(tokens_.begin() + static_cast<std::ptrdiff_t>(at),
                           tokens_.begin() + static_cast<std::ptrdiff_t>(size_),
                           tokens_.begin() + static_cast<std::ptrdiff_t>(size_ + 1));
        tokens_[at] = t;
        tokens_[at].Word = Look_Up(t.Text);
        kinds_ |= tokens_[at].Kinds = Word_Kinds(t.Text, tokens_[at].Word);
        may_have_in_unit_ |= t.InUnit;
        ++size_;
    }
    void Join(std::string& out) const {
        std::size_t bytes = size_ > 0 ? size_ - 1 : 0;
        for (std::size_t i = 0; i < size_; ++i) bytes += tokens_[i].Text.size();
        out.resize(bytes);
        char* at = out.data();
        for (std::size_t i = 0; i < size_; ++i) {
            if (i > 0) *at++ = ' ';
            std::memcpy(at, tokens_[i].Text.data(), tokens_[i].Text.size());
            at += tokens_[i].Text.size();
        }
    }

    // Tokenize's start: a line as read.
    void Reset() {
        size_ = 0;
        changed_ = false;
        kinds_ = 0;
        may_have_box_ = may_have_in_unit_ = false;
    }

  private:
    std::array<Token, MaxTokens + 1> tokens_;  // the last one never written
    std::size_t size_ = 0;
    bool changed_ = false;
    std::uint8_t kinds_ = 0;
    bool may_have_box_ = false, may_have_in_unit_ = false;
};

bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

// What a byte is to the tokenizer: in a word (as its upper case, or dropped
// where the key drops it), or between words.
constexpr std::uint8_t InWord = 1, Between = 2, Changes = 4, AfterComma = 8, HashMark = 16, Dropped = 32;
struct ByteClass {
    std::uint8_t kind = InWord;  // InWord or Between, with Changes where the key reads it otherwise
    char upper = 0;              // in a word and not Dropped: the byte written
};
constexpr auto ByteClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (int c = 0; c < 256; ++c) classes[static_cast<std::size_t>(c)].upper = static_cast<char>(c);
    for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)].upper = static_cast<char>(c - 'a' + 'A');
    classes[' '] = {Between, 0};
    // Tabs, line ends, commas and semicolons part words here; the key reads them as part of one.
    classes['\t'] = classes['\r'] = classes['\n'] = {Between | Changes, 0};
    classes[','] = classes[';'] = {Between | Changes | AfterComma, 0};
    classes['.'] = classes['\''] = classes['"'] = {InWord | Dropped, 0};  // the key drops them too
    classes[':'] = {InWord | Dropped | Changes, 0};                       // the key keeps it
    classes['#'] = {Between | HashMark | Changes, 0};                     // a word of its own; the key drops it
    return classes;
}();

// Memory for text that is written before it is read (a string's would be
// cleared first).
class TextBuffer {
  public:
    char* Reserve(std::size_t bytes) {
        if (bytes > capacity_) {
            data_ = std::make_unique_for_overwrite<char[]>(bytes);
            capacity_ = bytes;
        }
        return data_.get();
    }
    // Gives the memory back when there is more of it than kept bytes.
    void Release_Beyond(std::size_t kept) noexcept {
        if (capacity_ <= kept) return;
        data_.reset();
        capacity_ = 0;
    }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

// The most bytes Plain_Upper_Case takes, and the room it writes in.
constexpr std::size_t PlainBytes = 64;

// Text of at most PlainBytes ASCII bytes that are all blanks or bytes
// ByteClasses keeps in a word as they are but for their case (most lines),
// sixteen bytes at a time: upper case at to (room for PlainBytes), with a
// mask of the bytes in words (bit i for byte i). False, and nothing said,
// for other text.
bool Plain_Upper_Case(std::string_view text, char* to, std::uint64_t& in_word) {
#if defined(__SSE2__)
    if (text.size() > PlainBytes) return false;
    if (text.empty()) {  // no bytes to copy (and maybe no address to copy them from)
        in_word = 0;
        return true;
    }
    alignas(16) char from[PlainBytes] = {};
    std::memcpy(from, text.data(), text.size());
    std::uint64_t blanks = 0, others = 0;
    for (std::size_t i = 0; i < text.size(); i += 16) {
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(from + i));
        const auto is = [b](char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
        const __m128i lower =
            _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(b, _mm_set1_epi8('z' + 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_sub_epi8(b, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
        // Control bytes and bytes beyond ASCII (below a blank as signed
        // bytes), and the punctuation ByteClasses reads otherwise.
        __m128i other = _mm_or_si128(_mm_cmplt_epi8(b, _mm_set1_epi8(' ')), _mm_or_si128(is('"'), is('#')));
        other = _mm_or_si128(other, _mm_or_si128(_mm_or_si128(is('\''), is(',')), _mm_or_si128(is('.'), is(':'))));
        other = _mm_or_si128(other, is(';'));
        blanks |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(is(' ')))} << i;
        others |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(other))} << i;
    }
    const std::uint64_t held = text.size() == PlainBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << text.size()) - 1;
    if ((others & held) != 0) return false;
    in_word = ~blanks & held;
    return true;
#else
    (void)text, (void)to, (void)in_word;
    return false;
#endif
}

// Calls each(start, length) for every run of set bits of mask, in order.
template <class Each>
void For_Each_Run(std::uint64_t mask, Each each) {
    while (mask != 0) {
        const auto start = static_cast<unsigned>(std::countr_zero(mask));
        const auto length = static_cast<unsigned>(std::countr_one(mask >> start));
        each(start, length);
        mask = start + length >= 64 ? 0 : mask & (~std::uint64_t{0} << (start + length));
    }
}

// Splits text into line's words, upper case, into storage (which must not
// be reserved again while the words are used: they point into it). A "#"
// before a word is a word of its own.
void Tokenize(std::string_view text, TextBuffer& storage, Line& line) {
    line.Reset();
    // Every byte, and a "#" word for each; at least the room of a plain line;
    // and the padding the words' look-ups read past the last.
    char* to = storage.Reserve(std::max(2 * text.size() + 1, PlainBytes) + PaddedWordBytes);
    if (std::uint64_t in_word = 0; Plain_Upper_Case(text, to, in_word)) {
        For_Each_Run(in_word, [&](unsigned start, unsigned length) {
            line.Push_Padded({std::string_view(to + start, length)});
        });
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    bool comma = false, changes = false;
    std::uint8_t any_dropped = 0, any_high = 0;
    while (p < end) {
        const ByteClass first = ByteClasses[*p];
        if ((first.kind & InWord) != 0) {
            char* const word = to;
            do {
                any_high |= *p;
                const ByteClass c = ByteClasses[*p++];
                *to = c.upper;
                to += (c.kind & Dropped) == 0;
                changes |= (c.kind & Changes) != 0;
                any_dropped |= c.kind & Dropped;
            } while (p < end && (ByteClasses[*p].kind & InWord) != 0);
            if (to > word) {
                line.Push_Padded({std::string_view(word, static_cast<std::size_t>(to - word)), comma});
                comma = false;
            }
            continue;
        }
        changes |= (first.kind & Changes) != 0;
        comma |= (first.kind & AfterComma) != 0;
        if ((first.kind & HashMark) != 0) {
            *to = '#';
            line.Push_Padded({std::string_view(to, 1), comma});
            ++to;
            comma = false;
        }
        ++p;
    }
    // Bytes of a broken UTF-8 sequence on either side of a full stop come
    // together here, where the key reads them apart.
    if (changes || (any_dropped != 0 && (any_high & 0x80) != 0)) line.Mark_Changed();
}

bool Is_Suffix(const AddressWord* w) { return w != nullptr && !w->Suffix.empty(); }
bool Is_Direction(const AddressWord* w) { return w != nullptr && !w->Direction.empty(); }
bool Is_State(const AddressWord* w) { return w != nullptr && w->State; }
UnitRank Unit_Rank(const AddressWord* w) { return w == nullptr ? UnitRank::None : w->Rank; }

// Every character looked at, without a branch on each.
bool Has_Digit(std::string_view t) {
    bool any = false;
    for (char c : t) any |= Is_Digit(c);
    return any;
}
bool All_Digit_Chars(std::string_view t) {
    bool all = !t.empty();
    for (char c : t) all &= Is_Digit(c);
    return all;
}

// A house number as the key finds one: more digits than other characters,
// hyphens aside (the key drops them).
bool Is_House_Number(std::string_view t) {
    std::size_t digits = 0, others = 0;
    for (char c : t) {
        digits += Is_Digit(c);
        others += !Is_Digit(c) & (c != '-');
    }
    return digits > others;
}

// What a unit designator is followed by: a number, or one letter.
bool Is_Unit_Id(std::string_view t) {
    return !Is(t, "#") && (Has_Digit(t) || (t.size() == 1 && t[0] >= 'A' && t[0] <= 'Z'));
}

// A zip as a word of an address line: five digits, nine, or ZIP+4 with its
// hyphen; its first five digits, or empty.
std::string_view Zip_Word(std::string_view t, bool& plus4) {
    plus4 = false;
    if (t.size() == 5 && All_Digit_Chars(t)) return t;
    if ((t.size() == 9 && All_Digit_Chars(t)) ||
        (t.size() == 10 && t[5] == '-' && All_Digit_Chars(t.substr(0, 5)) && All_Digit_Chars(t.substr(6)))) {
        plus4 = true;
        return t.substr(0, 5);
    }
    return {};
}

void Standard_Zip(std::string_view zip, std::string& out) {
    while (!zip.empty() && (zip.front() == ' ' || zip.front() == '\t')) zip.remove_prefix(1);
    while (!zip.empty() && (zip.back() == ' ' || zip.back() == '\t' || zip.back() == '\r' || zip.back() == '\n')) {
        zip.remove_suffix(1);
    }
    bool plus4 = false;
    const std::string_view five = Zip_Word(zip, plus4);
    if (!five.empty()) {
        out.assign(five);
    } else if ((zip.size() == 3 || zip.size() == 4) && All_Digit_Chars(zip)) {
        out.assign(5 - zip.size(), '0');
        out += zip;
    } else if (zip.size() == 10 && zip[5] == ' ' && All_Digit_Chars(zip.substr(0, 5)) &&
               All_Digit_Chars(zip.substr(6))) {
        out.assign(zip.substr(0, 5));  // ZIP+4 written with a blank
    } else {
        out.assign(zip);
    }
}

// The city words of a line: SAINT, MOUNT and FORT as matching compares them.
std::string_view City_Word(std::string_view t) {
    if (Is(t, "SAINT")) return "ST";
    if (Is(t, "MOUNT")) return "MT";
    if (Is(t, "FORT")) return "FT";
    return t;
}

// The index of the house number on a line, or -1 (no number comes first).
int House_Index(const Line& line) { return !line.Empty() && Is_House_Number(line.Text(0)) ? 0 : -1; }

// Words that begin many cities' names and are street types too (FORT WAYNE,
// MOUNT VERNON, LAKE FOREST, PARK RIDGE): after another type, the city's.
bool Begins_City(std::string_view t) {
    return Is(t, "FORT") || Is(t, "FT") || Is(t, "MOUNT") || Is(t, "MT") || Is(t, "PORT") || Is(t, "LAKE") ||
           Is(t, "PARK") || Is(t, "GLEN") || Is(t, "ISLE");
}

// An ordinal before a floor designator: 6TH FLOOR.
bool Is_Ordinal_Floor(const Line& line, std::size_t i) {
    const std::string_view t = line.Text(i);
    return Has_Digit(t) && Is_Digit(t[0]) && Unit_Rank(line.Word(i + 1)) == UnitRank::Floor;
}

// Where the city begins on a line that ends (before `end`) in a state: after
// the last comma; else after the street type, where one stands before the
// city's last word; else after the street name's first word. Directions and
// units after the street are the street's; the city has a word at least.
std::size_t City_Start(const Line& line, std::size_t end) {
    const auto name = static_cast<std::size_t>(House_Index(line) + 1);
    std::size_t start = end;
    for (std::size_t i = end; i-- > name + 1;) {
        if (line[i].AfterComma) {
            start = i;
            break;
        }
    }
    if (start == end) {
        start = name + 1;
        if (start + 1 < end && Is_Direction(line.Word(name))) ++start;
        // The last type before the city's last word, and the one before that.
        std::size_t last = end, before = end;
        for (std::size_t i = end - 1; i-- > name + 1;) {
            if (!Is_Suffix(line.Word(i))) continue;
            if (last != end) {
                before = i;
                break;
            }
            last = i;
        }
        if (last != end) start = Begins_City(line.Text(last)) && before != end ? last : last + 1;
    }
    while (start + 1 < end) {
        const std::string_view t = line.Text(start);
        if (Is_Direction(line.Word(start)) && !line[start].AfterComma) {
            ++start;
        } else if (Is_Ordinal_Floor(line, start)) {
            start += 2;
        } else if (Is(t, "#") || Unit_Rank(line.Word(start)) != UnitRank::None) {
            start += Is_Unit_Id(line.Text(start + 1)) && start + 2 < end ? 2 : 1;
        } else {
            break;
        }
    }
    return start;
}

// A city, state and zip at the end of a line: taken off it, and into the
// fields where those are empty.
void Take_Place(Line& line, StandardAddress& out, bool city_given) {
    if (line.Size() < 2) return;
    bool plus4 = false;
    const std::string_view zip = Zip_Word(line.Text(line.Size() - 1), plus4);
    if (zip.empty()) return;
    const std::size_t zip_at = line.Size() - 1;
    const std::string_view before = line.Text(zip_at - 1);
    const AddressWord* before_word = line.Word(zip_at - 1);
    const bool state = Is_State(before_word) && zip_at >= 2;
    if (!state && !plus4 && !Is_Suffix(before_word) && !Is_Direction(before_word)) return;
    if (out.Zip.empty()) out.Zip.assign(zip);
    std::size_t end = zip_at;
    if (state) {
        if (out.State.empty()) out.State.assign(before);
        end = zip_at - 1;
        std::size_t start = end;
        if (city_given) {
            // The city field's words, where the line has them.
            std::size_t words = 1;
            for (char c : out.City) words += c == ' ';
            if (words <= end) {
                std::string written;
                for (std::size_t i = end - words; i < end; ++i) {
                    if (i > end - words) written += ' ';
                    written += City_Word(line.Text(i));
                }
                if (written == out.City) start = end - words;
            }
        }
        if (start == end) start = City_Start(line, end);
        if (start < end && !city_given) {
            out.City.clear();
            for (std::size_t i = start; i < end; ++i) {
                if (i > start) out.City += ' ';
                out.City += City_Word(line.Text(i));
            }
        }
        end = std::min(start, end);
    }
    line.Erase(end, line.Size() - end);
}

// POST OFFICE BOX, POB, P O BOX, PO BX, PO DRAWER, POBOX: PO BOX. RURAL
// ROUTE, R R: RR. ATTENTION: ATTN; CARE OF: C/O.
void Standard_Box_Words(Line& line) {
    if (!line.May_Have_Box()) return;
    for (std::size_t i = 0; i < line.Size(); ++i) {
        const std::string_view t = line.Text(i), next = line.Text(i + 1);
        if (!Begins_Box(t)) continue;
        if ((Is(t, "POST") && Is(next, "OFFICE")) || (Is(t, "P") && Is(next, "O")) ||
            (Is(t, "RURAL") && (Is(next, "ROUTE") || Is(next, "RTE"))) || (Is(t, "R") && Is(next, "R")) ||
            (Is(t, "CARE") && Is(next, "OF"))) {
            line.Set(i, Is(t, "POST") || Is(t, "P") ? "PO" : Is(t, "CARE") ? "C/O" : "RR");
            line.Erase(i + 1);
        } else if (Is(t, "POB") || Is(t, "POBOX")) {
            line.Set(i, "PO");
            line.Insert(i + 1, {"BOX"});
        } else if (Is(t, "ATTENTION")) {
            line.Set(i, "ATTN");
        }
        if (Is(line.Text(i), "PO") && (Is(line.Text(i + 1), "BX") || Is(line.Text(i + 1), "DRAWER"))) {
            line.Set(i + 1, "BOX");
        }
    }
}

// C/O, CO, ATTN or a word that begins with "%" first: told without a branch
// on the word, reading only its own bytes.
bool Is_Care_Of(const Line& line) {
    const std::string_view first = line.Text(0);
    const std::uint32_t s = Short_Word(first);
    const char* const four = first.size() == 4 ? first.data() : "    ";
    const char lead = *(first.empty() ? "" : first.data());
    const bool c_o = s == Short_Word("C/O"), co = s == Short_Word("CO"), attn = std::memcmp(four, "ATTN", 4) == 0;
    return c_o | co | attn | (lead == '%');
}

bool Has_Box(const Line& line) { return line.Any(BoxWord); }

bool Any_Digit(const Line& line) {
    for (std::size_t i = 0; i < line.Size(); ++i) {
        if (Has_Digit(line.Text(i))) return true;
    }
    return false;
}

bool Any_Unit(const Line& line) { return line.Any(UnitWord); }

// Words before the house number (a name or site): gone, unless they hold a
// unit or a box.
void Drop_Name_Before_Number(Line& line) {
    if (line.Empty() || Is_House_Number(line.Text(0)) || Is_Care_Of(line)) return;
    for (std::size_t k = 0; k + 1 < line.Size(); ++k) {
        const std::string_view t = line.Text(k);
        if ((line.Kinds(k) & (BoxWord | UnitWord)) != 0) return;
        if (k > 0 && Is_House_Number(t) && Is_Digit(t[0])) {
            line.Erase(0, k);
            return;
        }
    }
}

struct Unit {
    Line* line;
    std::size_t at;     // the first word of it
    std::size_t words;  // how many words it is
    std::string_view designator, id;
    UnitRank rank;
};

// The unit at word i of a line, if one starts there.
bool Unit_At(Line& line, std::size_t i, Unit& unit) {
    const std::string_view t = line.Text(i);
    if (Is(t, "#")) {
        if (!Is_Unit_Id(line.Text(i + 1))) return false;
        unit = {&line, i, 2, "APT", line.Text(i + 1), UnitRank::Apartment};
        return true;
    }
    const AddressWord* w = line.Word(i);
    if (w == nullptr || w->Rank == UnitRank::None) return false;
    const std::size_t skip = Is(line.Text(i + 1), "#") ? 1 : 0;  // APT # 4B
    if (Is_Unit_Id(line.Text(i + 1 + skip))) {
        unit = {&line, i, 2 + skip, w->Unit, line.Text(i + 1 + skip), w->Rank};
        return true;
    }
    if (w->Rank == UnitRank::Floor && i > 0) {
        // 14TH FLOOR, 1ST FL: the floor's number before it.
        const std::string_view before = line.Text(i - 1);
        std::size_t digits = 0;
        while (digits < before.size() && Is_Digit(before[digits])) ++digits;
        const std::string_view rest = before.substr(digits);
        if (digits > 0 && (Is(rest, "ST") || Is(rest, "ND") || Is(rest, "RD") || Is(rest, "TH"))) {
            unit = {&line, i - 1, 2, w->Unit, before.substr(0, digits), w->Rank};
            return true;
        }
    }
    return false;
}

// Of the units on both lines, the first of the most specific kind stays, as
// the key reads a unit; the others go.
void Standard_Units(Line& line1, Line& line2) {
    if (!line1.May_Have_Unit() && !line2.May_Have_Unit()) return;
    std::array<Unit, 8> units;
    std::size_t count = 0;
    for (Line* line : {&line1, &line2}) {
        for (std::size_t i = 0; i < line->Size() && count < units.size(); ++i) {
            Unit u{};
            if (!Unit_At(*line, i, u)) continue;
            units[count++] = u;
            i = u.at + u.words - 1;
        }
    }
    if (count == 0) {
        for (Line* line : {&line1, &line2}) {  // a lone "#" says nothing
            line->Erase_All(HashWord);
        }
        return;
    }
    std::size_t best = 0;
    for (std::size_t u = 1; u < count; ++u) {
        if (units[u].rank > units[best].rank) best = u;
    }
    const Unit kept = units[best];
    if (count == 1 && kept.words == 2 && kept.at + 2 == kept.line->Size() &&
        kept.line->Text(kept.at) == kept.designator) {
        // The one unit, as the key reads it already, at the end of its line.
        kept.line->Mark_In_Unit(kept.at);
        kept.line->Mark_In_Unit(kept.at + 1);
        return;
    }
    // Last to first, so that the places of the earlier ones hold; the one
    // kept goes to the end of its line, where it is out of the street's way.
    for (std::size_t u = count; u-- > 0;) units[u].line->Erase(units[u].at, units[u].words);
    for (Line* line : {&line1, &line2}) {
        line->Erase_All(HashWord);
    }
    kept.line->Push({kept.designator, false, true});
    kept.line->Push({kept.id, false, true});
}

// The street's words: its type, directions and ordinal name.
void Standard_Street(Line& line, bool has_unit) {
    if (line.Empty() || Has_Box(line) || Is_Care_Of(line)) return;
    // The street is the words up to a unit.
    std::size_t end = line.May_Have_In_Unit() ? 0 : line.Size();
    while (end < line.Size() && !line[end].InUnit) ++end;
    std::size_t name = static_cast<std::size_t>(House_Index(line) + 1);
    if (Is(line.Text(name), "1/2")) ++name;
    if (name >= end) return;

    // The type: the last one with a name before it.
    std::size_t suffix = end;
    for (std::size_t i = end; i-- > name + 1;) {
        if (Is_Suffix(line.Word(i))) {
            suffix = i;
            break;
        }
    }
    std::size_t name_end = suffix;  // the name is [name, name_end)
    if (suffix < end) {
        // After the type: directions, then maybe a unit without a designator;
        // anything else (a city without its state) goes.
        std::size_t i = suffix + 1;
        while (i < end && Is_Direction(line.Word(i))) ++i;
        if (i < end && i + 1 == end && !has_unit && Is_Unit_Id(line.Text(i))) {
            line.Insert(i, {"APT", false, true});
            line.Mark_In_Unit(i + 1);
            i += 2;
            end += 1;
        }
        line.Erase(i, end - i);
        end = i;
        line.Set(suffix, (line.Word(suffix))->Suffix);
    } else {
        // No type: a direction at the end follows the name.
        while (name_end > name + 1 && Is_Direction(line.Word(name_end - 1))) --name_end;
    }
    // A direction before the name.
    if (name_end - name >= 2 && Is_Direction(line.Word(name))) {
        line.Set(name, (line.Word(name))->Direction);
        ++name;
    }
    for (std::size_t i = name_end; i < end; ++i) {
        if (Is_Direction(line.Word(i))) line.Set(i, (line.Word(i))->Direction);
    }
    if (name_end - name == 1 && Is_Direction(line.Word(name))) {
        line.Set(name, (line.Word(name))->SpelledOut);  // WEST ST, not W ST
        return;
    }
    for (std::size_t i = name; i < name_end; ++i) {
        const AddressWord* w = (line.Word(i));
        if (w != nullptr && !w->Ordinal.empty()) line.Set(i, w->Ordinal);
    }
}

// The kept unit's identifier, as matching compares it: without hyphens and
// leading zeros. On a rural route the box is the unit: the route's number is
// the house number the key reads, and its boxes are the addresses on it.
void Unit_Id(const Line& line1, const Line& line2, std::string& out) {
    out.clear();
    for (const Line* line : {&line1, &line2}) {
        if ((line->Kinds() & (RouteWord | BoxNumberWord)) != (RouteWord | BoxNumberWord)) continue;
        bool route = false;
        for (std::size_t i = 0; i + 1 < line->Size(); ++i) {
            route = route || (line->Kinds(i) & RouteWord) != 0;
            if (route && (line->Kinds(i) & BoxNumberWord) != 0) {
                out = "BOX ";
                out += line->Text(i + 1);
            }
        }
    }
    if (!out.empty()) return;
    for (const Line* line : {&line1, &line2}) {
        if (!line->May_Have_In_Unit()) continue;
        for (std::size_t i = 0; i + 1 < line->Size(); ++i) {
            if (!(*line)[i].InUnit) continue;
            for (char c : line->Text(i + 1)) {
                if (c == '-' || (c == '0' && out.empty())) continue;
                out += c;
            }
            if (out.empty()) out = "0";
            return;
        }
    }
}

struct Work {
    TextBuffer text1, text2;
    Line line1, line2;
};
// The thread's work, reused from address to address.
thread_local constinit Work ThreadWork;

}  // namespace

void Release_Line_Room(std::size_t kept) noexcept {
    ThreadWork.text1.Release_Beyond(kept);
    ThreadWork.text2.Release_Beyond(kept);
}

void Standardize_City(std::string_view city, std::string& out) {
    const auto letter = [](char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; };
    if (city.size() == 2 && letter(city[0]) && letter(city[1])) {  // most states: no word to look at
        out.resize(2);
        out[0] = static_cast<char>(city[0] & ~0x20);
        out[1] = static_cast<char>(city[1] & ~0x20);
        return;
    }
    out.resize(city.size());
    char* const start = out.data();
    char* to = start;
    char* word = start;  // where the word being written begins
    const auto end_word = [&] {
        const std::string_view written = City_Word(std::string_view(word, static_cast<std::size_t>(to - word)));
        if (written.size() < static_cast<std::size_t>(to - word)) {
            std::memcpy(word, written.data(), written.size());
            to = word + written.size();
        }
    };
    bool blank = false;
    for (const char c : city) {
        const ByteClass b = ByteClasses[static_cast<unsigned char>(c)];
        if ((b.kind & InWord) != 0) {
            if ((b.kind & Dropped) != 0) continue;
            if (blank && to > start) {
                end_word();
                *to++ = ' ';
                word = to;
            }
            blank = false;
            *to++ = b.upper;
        } else {
            blank = true;
        }
    }
    end_word();
    out.resize(static_cast<std::size_t>(to - start));
}

namespace {

// Standardize_Address, with the lines' words left in the thread's work for
// the caller; the lines are written out only when asked.
const Work& Standardize(const AddressFields& in, StandardAddress& out, bool write_lines) {
    Work& work = ThreadWork;
    Line& line1 = work.line1;
    Line& line2 = work.line2;
    Tokenize(in.Line1, work.text1, line1);
    Tokenize(in.Line2, work.text2, line2);
    Standard_Zip(in.Zip, out.Zip);
    Standardize_City(in.City, out.City);
    Standardize_City(in.State, out.State);
    const bool city_given = !out.City.empty();

    Standard_Box_Words(line1);
    Standard_Box_Words(line2);
    const bool care_of = Is_Care_Of(line1);
    if (!care_of && Is_Care_Of(line2)) line2.Clear();
    if (!line2.Empty()) Take_Place(line2, out, city_given);
    Take_Place(line1, out, city_given || !out.City.empty());

    // A line that names the place rather than the street goes.
    if (!care_of && !line2.Empty() && !Any_Digit(line1) &&
        (Is_House_Number(line2.Text(0)) || (line2.Kinds(0) & BoxWord) != 0)) {
        line1.Clear();
    } else if (!care_of && House_Index(line1) == 0 && !line2.Empty() && !Any_Digit(line2) && !Any_Unit(line2) &&
               !Has_Box(line2)) {
        line2.Clear();
    }
    Line& street = care_of || line1.Empty() ? line2 : line1;
    Drop_Name_Before_Number(street);
    Standard_Units(line1, line2);
    Standard_Street(street, Any_Unit(line1) || Any_Unit(line2));

    if (write_lines) {
        line1.Join(out.Line1);
        line2.Join(out.Line2);
    } else {
        out.Line1.clear();
        out.Line2.clear();
    }
    out.LinesChanged = line1.Changed() || line2.Changed() || line1.Size() == MaxTokens || line2.Size() == MaxTokens;
    Unit_Id(line1, line2, out.Unit);
    return work;
}

// A line's words as the key reads the line once written out: joined by
// blanks, without the key's punctuation, at to; false where the key reads
// the line otherwise (longer than the key keeps, or with bytes beyond ASCII,
// which the key reads as code page 437 characters).
bool Key_Text(const Line& line, std::size_t capacity, char* to, std::size_t& length) {
    std::size_t written = line.Size() > 0 ? line.Size() - 1 : 0;  // the blanks
    for (std::size_t i = 0; i < line.Size(); ++i) written += line[i].Text.size();
    if (written > capacity) return false;
    char* const start = to;
    unsigned char high = 0;
    for (std::size_t i = 0; i < line.Size(); ++i) {
        if (i > 0) *to++ = ' ';
        for (const char c : line[i].Text) {
            high |= static_cast<unsigned char>(c);
            *to = c;
            to += PunctuationSet.Contains(c) ? 0 : 1;
        }
    }
    length = static_cast<std::size_t>(to - start);
    return (high & 0x80) == 0;
}

}  // namespace

void Standardize_Address(const AddressFields& in, StandardAddress& out) { Standardize(in, out, true); }

void Standardize_Address(const AddressFields& in, StandardAddress& out, const AddressKeyView& own, bool write_lines,
                         AddressKeyView& lines) {
    const Work& work = Standardize(in, out, write_lines);
    // The key cuts lines longer than its fields: those are keyed again.
    if (!out.LinesChanged && in.Line1.size() <= Line1Capacity && in.Line2.size() <= Line2Capacity) {
        lines = own;
        return;
    }
    char text[AddressLinesRoom];
    std::size_t length1 = 0, length2 = 0;
    if (Key_Text(work.line1, Line1Capacity, text, length1) &&
        Key_Text(work.line2, Line2Capacity, text + length1 + 1, length2)) {
        text[length1] = ' ';
        Match_Address_Lines(text, length1, length2);
        lines = {nullptr, {}, AddressKeyParts.StreetPart.View(), AddressKeyParts.HouseNumber, AddressKeyParts.AptSum};
        return;
    }
    if (!write_lines) {
        work.line1.Join(out.Line1);
        work.line2.Join(out.Line2);
    }
    Key_Address(out.Fields(), lines);
}

}  // namespace matchkey
