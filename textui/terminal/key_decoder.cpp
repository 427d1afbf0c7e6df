/*
 * Turns the bytes a terminal sends into keys, mouse reports and terminal replies. Decode_Bytes
 * appends new bytes to Pending and takes inputs off its front, through Paste_One inside a paste
 * and Decode_One outside it. A parser that finishes sets used to the bytes it consumed; an
 * unfinished sequence stays in Pending for the next call. A lone ESC looks the same as the start
 * of a sequence, so time has to decide: the caller also needs to call Decode_Timeout, after at
 * most the wait that Decode_Wait_Ms gives.
 */
#include "textui/terminal/key_decoder.h"

#include <algorithm>
#include <utility>

#include "common/cp437.h"
#include "common/latin_folding.h"

namespace textui {

namespace {

constexpr char Esc = '\x1b';
constexpr std::size_t MaxSequence = 64;  // longer "sequences" are noise

KeyStroke Char_Key(std::uint8_t c) { return {c, 0}; }
KeyStroke Scan_Key(std::uint8_t s) { return {0, s}; }

enum Modifiers : int { Shift = 1, Alt = 2, Ctrl = 4 };

// The xterm modifier parameter (1 + bits) as bits; meta counts as Alt.
int Modifier_Bits(int parameter) {
    // A missing modifier arrives here as 1, which means none.
    if (parameter < 2) return 0;
    const int bits = parameter - 1;
    // Parameter 6 gives bits 5, Shift and Ctrl; parameter 9 gives bits 8, which become Alt.
    return (bits & 7) | ((bits & 8) ? Alt : 0);
}

// Scan code of function key n (1-12) with modifiers.
std::uint8_t Function_Scan(int n, int mods) {
    if (n <= 10) {
        // One modifier decides: Alt goes before Ctrl, and Ctrl before Shift. Ctrl-F5 is 94 + 5 - 1
        // = 98.
        const int base = (mods & Alt) ? 104 : (mods & Ctrl) ? 94 : (mods & Shift) ? 84 : 59;
        return static_cast<std::uint8_t>(base + n - 1);
    }
    // F11 and F12 have a range of their own, two codes per modifier: Shift-F12 is 135 + 12 - 11 =
    // 136.
    const int base = (mods & Alt) ? 139 : (mods & Ctrl) ? 137 : (mods & Shift) ? 135 : 133;
    return static_cast<std::uint8_t>(base + n - 11);
}

// The order is that of the rows in PadCodes, which Pad_Scan indexes with the enumerator's value;
// change both together.
enum class Pad { Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del };

// Scan code of a cursor or editing key with modifiers; Shift adds nothing.
std::uint8_t Pad_Scan(Pad key, int mods) {
    struct Codes {
        std::uint8_t plain, ctrl, alt;
    };
    static constexpr Codes PadCodes[] = {
        {71, 119, 151}, {72, 141, 152}, {73, 132, 153}, {75, 115, 155}, {77, 116, 157},
        {79, 117, 159}, {80, 145, 160}, {81, 118, 161}, {82, 146, 162}, {83, 147, 163},
    };
    const Codes& c = PadCodes[static_cast<int>(key)];
    return (mods & Alt) ? c.alt : (mods & Ctrl) ? c.ctrl : c.plain;
}

// Scan code of Alt with a character key; 0 for none.
std::uint8_t Alt_Scan(unsigned char c) {
    static constexpr char Row1[] = "qwertyuiop";  // 16-25
    static constexpr char Row2[] = "asdfghjkl";   // 30-38
    static constexpr char Row3[] = "zxcvbnm";     // 44-50
    // Upper and lower case share a scan code, so Alt-Shift-A reads as Alt-A.
    const auto lower = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    // The lengths leave out the terminating zero of the row, so a zero byte matches nothing. For
    // 'w' the position is 1 and the code 17.
    if (const char* p = std::char_traits<char>::find(Row1, 10, lower))
        return static_cast<std::uint8_t>(16 + (p - Row1));
    if (const char* p = std::char_traits<char>::find(Row2, 9, lower)) return static_cast<std::uint8_t>(30 + (p - Row2));
    if (const char* p = std::char_traits<char>::find(Row3, 7, lower)) return static_cast<std::uint8_t>(44 + (p - Row3));
    // The digits 1-9 run on from 120, so '3' gives 122; '0' follows them at 129 and is handled
    // below.
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
    switch (c) {
        case '0': return 129;
        case '-': return 130;
        case '=': return 131;
        case Esc: return 1;
        case 0x7F:
        case 0x08: return 14;
        case '\r': return 28;
        case '[': return 26;
        case ']': return 27;
        case ';': return 39;
        case '\'': return 40;
        case '`': return 41;
        case '\\': return 43;
        case ',': return 51;
        case '.': return 52;
        case '/': return 53;
        case '\t': return 165;
        default: return 0;
    }
}

// A c of 0 would read as an extended key with scan code 0, which is why Plain_Byte sends that byte
// through Push_Scan instead.
void Push_Char(std::vector<DecodedInput>& out, std::uint8_t c, bool pasted = false) {
    DecodedInput key;
    key.Key = Char_Key(c);
    key.Key.Pasted = pasted;
    out.push_back(key);
}

// A character outside ASCII: its code page 437 form, else its nearest ASCII
// letters, else the substitute, so that it still reaches the program and is
// refused like any other.
void Push_Code_Point(std::vector<DecodedInput>& out, char32_t cp, bool pasted) {
    const int cp437 = matchkey::Unicode_To_Cp437(cp);
    if (cp437 >= 0) return Push_Char(out, static_cast<std::uint8_t>(cp437), pasted);
    const std::string_view nearest = matchkey::Nearest_Ascii(cp);
    if (nearest.empty()) return Push_Char(out, SubstituteChar, pasted);
    // One code point can become several keys here, one for each replacement letter.
    for (char c : nearest) Push_Char(out, static_cast<std::uint8_t>(c), pasted);
}

void Push_Scan(std::vector<DecodedInput>& out, std::uint8_t scan) {
    DecodedInput key;
    key.Key = Scan_Key(scan);
    out.push_back(key);
}

// A key byte below 128 that is not ESC.
void Plain_Byte(unsigned char b, std::vector<DecodedInput>& out) {
    // Terminals differ in which of the two bytes Backspace sends; both become character 8.
    if (b == 0x7F || b == 0x08) {
        Push_Char(out, 8);
    } else if (b == 0) {
        // Ctrl-Space: the keyboard's Ctrl-2, scan 3, which no caller sees.
        Push_Scan(out, 3);
    } else {
        Push_Char(out, b);
    }
}

// A parser that returns Incomplete must have added nothing to out and changed no paste state,
// because the same bytes are parsed again from their start when more arrive.
enum class Parse { Done, Incomplete };

void Push_Reply(std::vector<DecodedInput>& out, std::string_view sequence) {
    DecodedInput reply;
    reply.IsReply = true;
    reply.Reply = std::string(sequence);
    out.push_back(std::move(reply));
}

bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

// No sends Decode_One on to treat the bytes as an Alt key. Whole and CutShort both set used, but
// just Whole yields a reply.
enum class StringReply { No, Incomplete, Whole, CutShort };

// A terminal's answer in a control string, at s just after ESC P (DCS) or
// ESC ] (OSC): a setting as "1$r..." (or "1+r..."), a colour as "12;...", up to
// the string terminator ESC \ (or BEL after OSC); used covers the terminator.
// Anything else after ESC P or ESC ] is no answer but an Alt key, so that
// typing after Alt-P or Alt-] is never swallowed.
StringReply String_Reply(std::string_view s, bool osc, std::size_t& used) {
    std::size_t i = 0;
    while (i < s.size() && Is_Digit(s[i])) ++i;
    // Nothing yet, or digits alone, may still grow into an answer, so the decision waits for the
    // next byte.
    if (i == s.size()) return StringReply::Incomplete;
    if (osc) {
        if (i == 0 || s[i] != ';') return StringReply::No;
        ++i;
    } else {
        if (s[i] != '$' && s[i] != '+') return StringReply::No;
        if (++i == s.size()) return StringReply::Incomplete;
        if (s[i++] != 'r') return StringReply::No;
    }
    for (; i < s.size(); ++i) {
        // For "11;rgb" and BEL, the BEL is at index 6 and used becomes 7.
        if (osc && s[i] == '\a') {
            used = i + 1;
            return StringReply::Whole;
        }
        if (s[i] == Esc) {
            // This ESC may be the first half of the terminator, with the backslash still to come.
            if (i + 1 == s.size()) return StringReply::Incomplete;
            if (s[i + 1] == '\\') {
                used = i + 2;
                return StringReply::Whole;
            }
            used = i;  // cut short: this ESC starts the next input
            return StringReply::CutShort;
        }
    }
    return StringReply::Incomplete;
}

// The final letters that CSI and SS3 sequences share: the cursor keys, Home,
// End and F1-F4. False for any other letter.
bool Shared_Final(char final, int mods, std::vector<DecodedInput>& out) {
    switch (final) {
        case 'A': Push_Scan(out, Pad_Scan(Pad::Up, mods)); return true;
        case 'B': Push_Scan(out, Pad_Scan(Pad::Down, mods)); return true;
        case 'C': Push_Scan(out, Pad_Scan(Pad::Right, mods)); return true;
        case 'D': Push_Scan(out, Pad_Scan(Pad::Left, mods)); return true;
        case 'H': Push_Scan(out, Pad_Scan(Pad::Home, mods)); return true;
        case 'F': Push_Scan(out, Pad_Scan(Pad::End, mods)); return true;
        case 'P':
        case 'Q':
        case 'R':
        // The letters P to S follow one another, so 'R' - 'P' + 1 gives 3, for F3.
        case 'S': Push_Scan(out, Function_Scan(final - 'P' + 1, mods)); return true;
        default: return false;
    }
}

// Parses one CSI sequence body (after ESC [) at text; sets used.
Parse Csi(std::string_view s, std::size_t& used, std::vector<DecodedInput>& out) {
    // Linux console function keys: ESC [ [ A..E.
    if (!s.empty() && s[0] == '[') {
        if (s.size() < 2) return Parse::Incomplete;
        used = 2;
        // Another character in this place is consumed with the sequence and gives no key.
        if (s[1] >= 'A' && s[1] <= 'E') Push_Scan(out, Function_Scan(s[1] - 'A' + 1, 0));
        return Parse::Done;
    }
    std::size_t i = 0;
    char prefix = 0;
    // A private marker changes the meaning of the whole sequence, so it is kept apart from the
    // parameters.
    if (i < s.size() && (s[i] == '<' || s[i] == '?' || s[i] == '>' || s[i] == '=')) prefix = s[i++];
    std::vector<int> params;
    // -1 means that no digit has been seen for the current parameter, which tells an empty one
    // from a written 0.
    int current = -1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            // The cap keeps a long run of digits from overflowing int.
            current = std::min((current < 0 ? 0 : current) * 10 + (c - '0'), 100000);
        } else if (c == ';' || c == ':') {
            // An empty parameter counts as 1, so ESC [ ; 5 H gives 1 and 5, which is Ctrl-Home. An
            // empty one at the very end is not stored, and param gives its fallback.
            params.push_back(current < 0 ? 1 : current);
            current = -1;
        } else {
            break;
        }
    }
    if (current >= 0) params.push_back(current);
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F && s[i] != '$') ++i;  // intermediates
    if (i == s.size()) return Parse::Incomplete;
    const char final = s[i];
    used = i + 1;
    // used is already set, so the byte that cannot end a sequence is dropped together with what
    // came before it.
    if (!((final >= 0x40 && final <= 0x7E) || final == '$')) return Parse::Done;  // malformed: skipped

    auto param = [&](std::size_t k, int fallback) { return k < params.size() ? params[k] : fallback; };
    auto key = [&](std::uint8_t scan) { Push_Scan(out, scan); };

    if (prefix == '<' && (final == 'M' || final == 'm')) {
        // The low two bits are the button, 32 marks motion and 64 the wheel. For 34 the button is
        // 2 with motion: a drag with the right button.
        const int b = param(0, 0);
        MouseReport m;
        m.Column = param(1, 1);
        m.Row = param(2, 1);
        m.Button = b & 3;
        m.Wheel = (b & 64) != 0;
        const bool motion = (b & 32) != 0;
        // Motion and wheel reports also end in M, so they are ruled out here. Deliver_Input takes
        // a report that is no press, release or wheel as a drag, unless its button is 3.
        m.Press = final == 'M' && !motion && !m.Wheel;
        m.Release = final == 'm';
        DecodedInput report;
        report.IsMouse = true;
        report.Mouse = m;
        out.push_back(report);
        return Parse::Done;
    }
    if (prefix == '?' || prefix == '>') {  // device attributes and mode reports: answers, not keys
        // s begins after ESC [, so the two bytes are put back to make the reply the full sequence.
        Push_Reply(out, std::string("\x1b[") + std::string(s.substr(0, used)));
        return Parse::Done;
    }
    // What is left with a marker is no key; without this return its final letter could be taken
    // for one below.
    if (prefix != 0) return Parse::Done;

    if (final == '~' || final == '^' || final == '$' || final == '@') {
        // ESC [ 3 ; 5 ~ has number 3 and modifier 5, so it is Ctrl-Del, scan 147. The endings ^, $
        // and @ carry the modifier themselves: ESC [ 3 ^ gives the same key.
        int mods = Modifier_Bits(param(1, 1));
        if (final == '^') mods |= Ctrl;
        if (final == '$') mods |= Shift;
        if (final == '@') mods |= Ctrl | Shift;
        const int n = param(0, 0);
        switch (n) {
            case 1:
            case 7: key(Pad_Scan(Pad::Home, mods)); break;
            case 2: key(Pad_Scan(Pad::Ins, mods)); break;
            case 3: key(Pad_Scan(Pad::Del, mods)); break;
            case 4:
            case 8: key(Pad_Scan(Pad::End, mods)); break;
            case 5: key(Pad_Scan(Pad::PgUp, mods)); break;
            case 6: key(Pad_Scan(Pad::PgDn, mods)); break;
            // The numbers skip 16 and 22, so the amount subtracted grows by one after each gap: 15
            // is F5, 17 is F6, 21 is F10 and 23 is F11.
            case 11:
            case 12:
            case 13:
            case 14:
            case 15: key(Function_Scan(n - 10, mods)); break;
            case 17:
            case 18:
            case 19:
            case 20:
            case 21: key(Function_Scan(n - 11, mods)); break;
            case 23:
            case 24: key(Function_Scan(n - 12, mods)); break;
            default: break;  // unknown keys are skipped
        }
        return Parse::Done;
    }
    // ESC [ A has no parameters and gives plain Up, 72; ESC [ 1 ; 5 A gives Ctrl-Up, 141.
    if (Shared_Final(final, Modifier_Bits(param(1, 1)), out)) return Parse::Done;
    switch (final) {
        case 'Z': key(15); break;                        // Shift-Tab
        case 'a': key(Pad_Scan(Pad::Up, Shift)); break;  // rxvt Shift-arrows
        case 'b': key(Pad_Scan(Pad::Down, Shift)); break;
        case 'c': key(Pad_Scan(Pad::Right, Shift)); break;
        case 'd': key(Pad_Scan(Pad::Left, Shift)); break;
        default: break;
    }
    return Parse::Done;
}

// Parses one SS3 sequence body (after ESC O).
Parse Ss3(std::string_view s, std::size_t& used, std::vector<DecodedInput>& out) {
    std::size_t i = 0;
    int mod_param = 1;
    // Without digits the parameter stays 1, no modifier. With digits it has to start from 0, or
    // the 1 would become a leading digit: ESC O 5 P is Ctrl-F1, scan 94.
    if (i < s.size() && s[i] >= '0' && s[i] <= '9') mod_param = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) mod_param = std::min(mod_param * 10 + (s[i] - '0'), 1000);
    if (i == s.size()) return Parse::Incomplete;
    const int mods = Modifier_Bits(mod_param);
    const char final = s[i];
    used = i + 1;
    if (Shared_Final(final, mods, out)) return Parse::Done;
    auto key = [&](std::uint8_t scan) { Push_Scan(out, scan); };
    auto ch = [&](char c) { Push_Char(out, static_cast<std::uint8_t>(c)); };
    switch (final) {
        case 'a': key(Pad_Scan(Pad::Up, Ctrl)); break;  // rxvt Ctrl-arrows
        case 'b': key(Pad_Scan(Pad::Down, Ctrl)); break;
        case 'c': key(Pad_Scan(Pad::Right, Ctrl)); break;
        case 'd': key(Pad_Scan(Pad::Left, Ctrl)); break;
        case 'M': ch('\r'); break;  // keypad Enter
        default:
            // The 16 letters j to y index the 16 characters of the string: 'p' is at 6, which is
            // '0'.
            if (final >= 'j' && final <= 'y') ch("*+,-./0123456789"[final - 'j']);  // keypad characters
            break;
    }
    return Parse::Done;
}

// Decodes one input at the start of s.
Parse Decode_One(const KeyDecoder& decoder, std::string_view s, std::size_t& used, std::vector<DecodedInput>& out) {
    // s must hold at least one byte; the loop in Decode_Bytes sees to that.
    const auto b = static_cast<unsigned char>(s[0]);
    if (b != static_cast<unsigned char>(Esc)) {
        if (b < 0x80) {
            used = 1;
            Plain_Byte(b, out);
            return Parse::Done;
        }
        char32_t cp = 0;
        const int n = matchkey::Decode_Utf8(s, cp);
        if (n == 0) return Parse::Incomplete;
        // A positive n is the length of a character, a negative one the number of bytes to skip,
        // and 0 asks for more bytes.
        used = static_cast<std::size_t>(n > 0 ? n : -n);
        if (n < 0) return Parse::Done;  // a stray byte or a broken sequence: skipped
        Push_Code_Point(out, cp, false);
        return Parse::Done;
    }
    // May be the Esc key or the start of a sequence; Decode_Timeout settles it if nothing follows.
    if (s.size() < 2) return Parse::Incomplete;
    const char next = s[1];
    std::size_t body = 0;
    if (next == '[') {
        const Parse p = Csi(s.substr(2), body, out);
        if (p == Parse::Done) used = 2 + body;
        return p;
    }
    if (next == 'O') {
        const Parse p = Ss3(s.substr(2), body, out);
        if (p == Parse::Done) used = 2 + body;
        return p;
    }
    if (next == 'P' || next == ']') {
        switch (String_Reply(s.substr(2), next == ']', body)) {
            case StringReply::Incomplete: return Parse::Incomplete;
            case StringReply::Whole:
                used = 2 + body;
                Push_Reply(out, s.substr(0, used));
                return Parse::Done;
            case StringReply::CutShort:
                used = 2 + body;  // dropped
                return Parse::Done;
            // Goes on to the Alt keys: for ESC P x, Alt-P gives scan 25 and x stays behind as the
            // next input.
            case StringReply::No: break;
        }
    }
    if (next == Esc) {  // Esc, then whatever the second ESC begins
        // Consumes just the first ESC, so ESC ESC [ A gives the Esc key and then Up.
        used = 1;
        Push_Char(out, 27);
        return Parse::Done;
    }
    used = 2;
    // Has to come before Alt_Scan, which would turn the same bytes into Alt-Tab, 165.
    if (next == '\t' && decoder.EscTabIsShiftTab) {
        Push_Scan(out, 15);
        return Parse::Done;
    }
    // Where Alt_Scan has no code, both bytes are still consumed and no key results.
    if (const std::uint8_t scan = Alt_Scan(static_cast<unsigned char>(next))) {
        Push_Scan(out, scan);
    }
    return Parse::Done;
}

// Between these two marks bytes are taken as text, so a pasted escape sequence cannot act as a
// key.
constexpr std::string_view PasteStart = "\x1b[200~";
constexpr std::string_view PasteEnd = "\x1b[201~";

// One piece of a paste at the start of s: a character, a control byte, or
// the end of the paste.
Parse Paste_One(KeyDecoder& decoder, std::string_view s, std::size_t& used, std::vector<DecodedInput>& out) {
    const auto b = static_cast<unsigned char>(s[0]);
    if (b == static_cast<unsigned char>(Esc)) {
        if (s.starts_with(PasteEnd)) {
            used = PasteEnd.size();
            decoder.InPaste = false;
            return Parse::Done;
        }
        // The end mark may be split between two reads, so a beginning of it waits for the rest.
        if (PasteEnd.starts_with(s)) return Parse::Incomplete;
        // The bytes after this ESC are then read as ordinary text: ESC [ A within a paste gives
        // "[A".
        used = 1;  // an ESC that ends nothing: dropped with the other controls
        return Parse::Done;
    }
    char32_t cp = b;
    int n = 1;
    if (b >= 0x80) {
        n = matchkey::Decode_Utf8(s, cp);
        if (n == 0) return Parse::Incomplete;
    }
    used = static_cast<std::size_t>(n > 0 ? n : -n);
    if (n < 0) return Parse::Done;
    if (cp < 0x20 || cp == 0x7F) {
        // Line ends and tabs are held back as one blank until more text follows, which drops them
        // at both ends of the paste. A line end, "a", CR LF, a tab, "b" and a line end come out as
        // "a b".
        if ((cp == '\t' || cp == '\r' || cp == '\n') && decoder.PasteHasText) decoder.PasteBlankDue = true;
        return Parse::Done;
    }
    if (decoder.PasteBlankDue) Push_Char(out, ' ', true);
    decoder.PasteBlankDue = false;
    decoder.PasteHasText = true;
    if (cp < 0x80) {
        Push_Char(out, static_cast<std::uint8_t>(cp), true);
    } else {
        Push_Code_Point(out, cp, true);
    }
    return Parse::Done;
}

}  // namespace

void Decode_Bytes(KeyDecoder& decoder, std::string_view bytes, long long now_ms, std::vector<DecodedInput>& out) {
    // The timeout runs from when the input now at the front began to wait. Bytes that merely
    // lengthen an unfinished sequence do not restart it; finishing an input does, further down.
    if (decoder.Pending.empty()) decoder.PendingSince = now_ms;
    if (!bytes.empty()) decoder.LastByteAt = now_ms;
    decoder.Pending.append(bytes);
    std::size_t at = 0;
    while (at < decoder.Pending.size()) {
        std::size_t used = 0;
        const std::string_view rest = std::string_view(decoder.Pending).substr(at);
        Parse parse = Parse::Done;
        if (decoder.InPaste) {
            parse = Paste_One(decoder, rest, used, out);
        } else if (rest.starts_with(PasteStart)) {
            // While the start mark is still arriving, Decode_One sees an unfinished CSI sequence
            // and leaves it in Pending, so a split mark is recognised on a later call.
            used = PasteStart.size();
            decoder.InPaste = true;
            decoder.PasteHasText = false;
            decoder.PasteBlankDue = false;
        } else {
            parse = Decode_One(decoder, rest, used, out);
        }
        if (parse == Parse::Incomplete) {
            // Leaves the loop with the unfinished bytes still at the front of what remains in
            // Pending.
            if (rest.size() <= MaxSequence) break;
            used = 1;  // no key is this long: drop a byte and go on
        }
        at += used;
        decoder.PendingSince = now_ms;
    }
    // Erased once, after the loop, because rest is a view into Pending and changing the string
    // earlier would invalidate it.
    decoder.Pending.erase(0, at);
}

// Reads a timeout in milliseconds from decimal text. Null, empty, a character that is no digit, or
// a value above 10000 gives EscTimeoutMs; "25" gives 25 and "0" gives 0.
int Esc_Timeout_From(const char* escdelay) {
    if (escdelay == nullptr || *escdelay == '\0') return EscTimeoutMs;
    int ms = 0;
    for (const char* c = escdelay; *c != '\0'; ++c) {
        if (!Is_Digit(*c)) return EscTimeoutMs;
        // The cap lies above the accepted 10000, so a very long number is still refused instead of
        // overflowing.
        ms = std::min(ms * 10 + (*c - '0'), 100000);
    }
    return ms <= 10000 ? ms : EscTimeoutMs;
}

void Decode_Timeout(KeyDecoder& decoder, long long now_ms, std::vector<DecodedInput>& out) {
    // Leaves a paste whose end mark has not come after PasteIdleMs without a byte; otherwise later
    // typing would go on being read as pasted text.
    if (decoder.InPaste && now_ms - decoder.LastByteAt >= PasteIdleMs) decoder.InPaste = false;
    if (decoder.Pending.empty() || now_ms - decoder.PendingSince < decoder.TimeoutMs) return;
    // A single ESC left waiting outside a paste was the Esc key. Other unfinished bytes are
    // discarded without giving a key.
    if (decoder.Pending == std::string(1, Esc) && !decoder.InPaste) Push_Char(out, 27);
    decoder.Pending.clear();
}

// Milliseconds until Decode_Timeout has something to do: 0 when that is due now, -1 when nothing
// is waiting. With a TimeoutMs of 50 and bytes pending for 20 ms, it gives 30.
int Decode_Wait_Ms(const KeyDecoder& decoder, long long now_ms) {
    long long wait = -1;
    if (!decoder.Pending.empty()) wait = std::max<long long>(0, decoder.TimeoutMs - (now_ms - decoder.PendingSince));
    if (decoder.InPaste) {
        const long long paste = std::max<long long>(0, PasteIdleMs - (now_ms - decoder.LastByteAt));
        // The earlier of the two deadlines counts; a negative wait means there is no pending input
        // to compare with.
        if (wait < 0 || paste < wait) wait = paste;
    }
    return static_cast<int>(wait);
}

}  // namespace textui
