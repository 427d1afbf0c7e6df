/*
 * Feeds byte strings and made-up times to Decode_Bytes and Decode_Timeout and checks the events
 * that come out: keys, pasted text, mouse reports and replies. Two tables carry the bulk of the
 * cases, one of single sequences and one of the keys in terminfo entries, and both are run in one
 * read and byte by byte, since a cut between reads must not change the result. Codes flattens
 * events to key codes for comparison, and Pasted_Text splits them into pasted text and keys. The
 * clock is a plain number passed in, so a timeout is tested by naming a later time, without
 * waiting. A decoder keeps state between calls, so a fresh one is made for each run.
 */
#include "textui/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "textui/input/key_reading.h"

using namespace textui;

namespace {

// Key codes as Get_Key would return them; dropped keys give nothing.
std::vector<int> Codes(const std::vector<DecodedInput>& inputs) {
    // Mouse reports are skipped by their flag, but replies are not: they vanish because their Key
    // comes to code 0. A test that must see a reply has to look at the events themselves.
    std::vector<int> codes;
    for (const auto& d : inputs) {
        if (d.IsMouse) continue;
        // Char wins when it is set; 0 there means the key is told by its scan code. Up, for
        // example, has scan code 72 and comes out as 200 in the table below. The result 0 marks a
        // key that the keyboard does not deliver, which is how the rows for dropped keys end up
        // empty.
        const int code = d.Key.Char != 0 ? d.Key.Char : Extended_Key_Code(d.Key.Scan);
        if (code != 0) codes.push_back(code);
    }
    return codes;
}

// Decodes bytes fed in one read, then fed one byte a millisecond; a pause
// longer than the Esc timeout follows each.
std::vector<int> Decode_Whole(const std::string& bytes) {
    KeyDecoder d;
    std::vector<DecodedInput> out;
    Decode_Bytes(d, bytes, 1000, out);
    // Exactly EscTimeoutMs after the bytes is already enough to settle a lone ESC. Without this
    // call the row for the lone Esc would give no key, because its byte would still be pending.
    Decode_Timeout(d, 1000 + EscTimeoutMs, out);
    return Codes(out);
}

std::vector<int> Decode_Byte_By_Byte(const std::string& bytes) {
    KeyDecoder d;
    std::vector<DecodedInput> out;
    long long now = 1000;
    for (char b : bytes) {
        // The time steps on after the byte is fed, so the Decode_Timeout that follows runs 1 ms
        // later and must leave a half-read sequence alone. The longest sequences in the table have
        // about 25 bytes and so take about 25 ms, well below the 100 ms default; a row of a
        // hundred bytes or more would no longer be a fair test.
        Decode_Bytes(d, std::string(1, b), now++, out);
        Decode_Timeout(d, now, out);  // 1 ms later: well inside the timeout
    }
    // By now the last byte is already 1 ms old, so this falls 101 ms after it and settles whatever
    // is left.
    Decode_Timeout(d, now + EscTimeoutMs, out);
    return Codes(out);
}

// One input and the codes expected from it; an empty list of codes means that the bytes must
// produce no key. The bytes are a std::string because the Ctrl-Space row holds a NUL, at which a C
// string would end.
struct Row {
    const char* name;
    std::string bytes;
    std::vector<int> codes;
};

// ESC is joined on with + instead of being written into the literals, because a hex escape takes
// in the hex digits that follow it: "\x1be" would be one oversized character, not ESC and e. It
// must stay above Rows, which uses it during initialisation; within one file such objects are set
// up in order of definition.
const std::string E = "\x1b";

// The number after the semicolon is xterm's modifier, 1 plus 1 for Shift, 2 for Alt and 4 for
// Ctrl: ESC [1;5D is Ctrl-Left (243), ESC [1;2D is Shift-Left, delivered as plain Left (203), and
// ESC [1;3D is Alt-Left, which is dropped. Codes are not unique, as 143 stands for both Shift-Tab
// and Ctrl-F11. Rows about skipped input end in an ordinary letter, which shows that decoding
// picks up again at the right byte. Literals are split before such a letter where a hex escape
// would swallow it.
const Row Rows[] = {
    {"letters", "aZ~ ", {'a', 'Z', '~', ' '}},
    {"Enter", "\r", {13}},
    {"Ctrl-J", "\n", {10}},
    {"Tab", "\t", {9}},
    {"Backspace 7F", "\x7f", {8}},
    {"Backspace 08", "\x08", {8}},
    {"Ctrl-S and Ctrl-Q", "\x13\x11", {19, 17}},
    {"Ctrl-A", "\x01", {1}},
    {"Ctrl-Space is dropped", std::string(1, '\0'), {}},
    {"lone Esc", E, {27}},
    {"Esc Esc", E + E, {27, 27}},
    {"Shift-Tab", E + "[Z", {143}},
    {"Up", E + "[A", {200}},
    {"Down", E + "[B", {208}},
    {"Right", E + "[C", {205}},
    {"Left", E + "[D", {203}},
    {"Up in cursor-key mode", E + "OA", {200}},
    {"Left in cursor-key mode", E + "OD", {203}},
    {"Home CSI H", E + "[H", {199}},
    {"End CSI F", E + "[F", {207}},
    {"Home SS3", E + "OH", {199}},
    {"End SS3", E + "OF", {207}},
    {"Home 1~", E + "[1~", {199}},
    {"End 4~", E + "[4~", {207}},
    {"Home rxvt 7~", E + "[7~", {199}},
    {"End rxvt 8~", E + "[8~", {207}},
    {"Ins", E + "[2~", {210}},
    {"Del", E + "[3~", {211}},
    {"PgUp", E + "[5~", {201}},
    {"PgDn", E + "[6~", {209}},
    {"Ctrl-Left", E + "[1;5D", {243}},
    {"Ctrl-Right", E + "[1;5C", {244}},
    {"Ctrl-Home", E + "[1;5H", {247}},
    {"Ctrl-End", E + "[1;5F", {245}},
    {"Ctrl-PgUp", E + "[5;5~", {138}},
    {"Ctrl-PgDn", E + "[6;5~", {246}},
    {"Ctrl-Up is dropped", E + "[1;5A", {}},
    {"Ctrl-Del is dropped", E + "[3;5~", {}},
    {"Alt-Left is dropped", E + "[1;3D", {}},
    {"Shift-Left is Left", E + "[1;2D", {203}},
    {"rxvt Ctrl-Left", E + "Od", {243}},
    {"rxvt Shift-Up", E + "[a", {200}},
    {"rxvt Ctrl-PgUp", E + "[5^", {138}},
    {"F1 SS3", E + "OP", {187}},
    {"F4 SS3", E + "OS", {190}},
    {"F5", E + "[15~", {191}},
    {"F6", E + "[17~", {192}},
    {"F10", E + "[21~", {196}},
    {"F11", E + "[23~", {139}},
    {"F12", E + "[24~", {140}},
    {"F1 rxvt", E + "[11~", {187}},
    {"F4 rxvt", E + "[14~", {190}},
    {"F1 Linux console", E + "[[A", {187}},
    {"F5 Linux console", E + "[[E", {191}},
    {"Shift-F1", E + "[1;2P", {212}},
    {"Shift-F1 old xterm", E + "O2P", {212}},
    {"Ctrl-F2", E + "[1;5Q", {223}},
    {"Alt-F3", E + "[1;3R", {234}},
    {"Shift-F10", E + "[21;2~", {221}},
    {"Ctrl-F10", E + "[21;5~", {231}},
    {"Alt-F10", E + "[21;3~", {241}},
    {"Shift-F11", E + "[23;2~", {141}},
    {"Shift-F12", E + "[24;2~", {142}},
    {"Ctrl-F11 is Shift-Tab", E + "[23;5~", {143}},
    {"Ctrl-F12 is Alt-Q", E + "[24;5~", {144}},
    {"Alt-F11 is Alt-W", E + "[23;3~", {145}},
    {"Alt-F12 is Alt-E", E + "[24;3~", {146}},
    {"rxvt Ctrl-F1", E + "[11^", {222}},
    {"rxvt Shift-F5", E + "[15$", {216}},
    {"Alt-e", E + "e", {146}},
    {"Alt-E", E + "E", {146}},
    {"Alt-d", E + "d", {160}},
    {"Alt-q", E + "q", {144}},
    {"Alt-m", E + "m", {178}},
    {"Alt-1", E + "1", {248}},
    {"Alt-8", E + "8", {255}},
    {"Alt-9", E + "9", {134}},
    {"Alt-0", E + "0", {135}},
    {"Alt-minus", E + "-", {136}},
    {"Alt-equals", E + "=", {137}},
    {"Alt-Enter is dropped", E + "\r", {}},
    {"Alt-Backspace is dropped", E + "\x7f", {}},
    {"Alt-comma is dropped", E + ",", {}},
    {"keypad Enter", E + "OM", {13}},
    {"keypad 7", E + "Ow", {'7'}},
    {"e acute", "\xc3\xa9", {130}},
    {"pound sign", "\xc2\xa3", {156}},
    {"box corner", "\xe2\x94\x8c", {0xDA}},
    {"middle dot", "\xc2\xb7", {250}},
    {"no cp437 character: the substitute", "\xe2\x82\xac", {SubstituteChar}},
    {"emoji: the substitute", "\xf0\x9f\x98\x80", {SubstituteChar}},
    {"stray continuation byte skipped",
     "\x80"
     "a",
     {'a'}},
    {"broken UTF-8 skipped",
     "\xc3"
     "a",
     {'a'}},
    // Sequences outside the Unicode standard's table of well-formed ones are
    // no characters: an overlong "|" is not "|".
    {"overlong form skipped",
     "\xe0\x81\xbc"
     "a",
     {'a'}},
    {"two-byte overlong form skipped",
     "\xc0\xaf"
     "a",
     {'a'}},
    {"encoded surrogate skipped",
     "\xed\xa0\x80"
     "a",
     {'a'}},
    {"beyond U+10FFFF skipped",
     "\xf4\x90\x80\x80"
     "a",
     {'a'}},
    {"a sequence broken after two bytes skipped",
     "\xe2\x82"
     "a",
     {'a'}},
    {"unknown CSI skipped", E + "[99x" + "b", {'b'}},
    {"device reply skipped", E + "[?1;2c" + "c", {'c'}},
    {"cursor shape reply skipped", E + "P1$r2 q" + E + "\\" + "p", {'p'}},
    {"cursor colour reply skipped", E + "]12;rgb:ffff/0000/0000\a" + "q", {'q'}},
    {"colour reply with ST skipped", E + "]12;rgb:ffff/0000/0000" + E + "\\" + "r", {'r'}},
    {"reply cut short by a key", E + "]12;rgb:ff" + E + "[A", {200}},
    {"Alt-P and text", E + "Pab", {153, 'a', 'b'}},
    {"Alt-P then Alt-e", E + "P" + E + "e", {153, 146}},
    {"Alt-] and text", E + "]ab", {'a', 'b'}},
    {"unknown tilde key skipped", E + "[99~" + "d", {'d'}},
    {"several keys in one read", E + "[D" + E + "[1~" + "x", {203, 199, 'x'}},
    {"text between keys", "ab" + E + "[Acd", {'a', 'b', 200, 'c', 'd'}},
};

TEST(KeyDecoder, TableWholeAndByteByByte) {
    // EXPECT is used instead of ASSERT so that one failing row does not hide the rest; the row's
    // name is what identifies it in the output.
    for (const Row& row : Rows) {
        EXPECT_EQ(Decode_Whole(row.bytes), row.codes) << row.name;
        EXPECT_EQ(Decode_Byte_By_Byte(row.bytes), row.codes) << row.name << " (byte by byte)";
    }
}

TEST(KeyDecoder, EscWaitsForTheTimeout) {
    KeyDecoder d;
    std::vector<DecodedInput> out;
    Decode_Bytes(d, E, 0, out);
    EXPECT_TRUE(out.empty());
    // The wait counts down from the arrival of the ESC, so a caller can use it as the time to
    // sleep: 100 ms at time 0, 90 ms at time 10.
    EXPECT_EQ(Decode_Wait_Ms(d, 0), EscTimeoutMs);
    EXPECT_EQ(Decode_Wait_Ms(d, 10), EscTimeoutMs - 10);
    // One millisecond short of the timeout nothing may be settled, otherwise the e fed at the same
    // moment could no longer join the ESC.
    Decode_Timeout(d, EscTimeoutMs - 1, out);
    EXPECT_TRUE(out.empty());
    // Within the timeout the next byte makes it Alt-e...
    Decode_Bytes(d, "e", EscTimeoutMs - 1, out);
    EXPECT_EQ(Codes(out), std::vector<int>{146});
    // ...after it, Esc and then e.
    out.clear();
    // The second round starts at time 100 and reaches its limit at 200. Decode_Timeout has to run
    // before the e is fed, as it is the call that turns the waiting ESC into a key.
    Decode_Bytes(d, E, 100, out);
    Decode_Timeout(d, 100 + EscTimeoutMs, out);
    Decode_Bytes(d, "e", 100 + EscTimeoutMs, out);
    EXPECT_EQ(Codes(out), (std::vector<int>{27, 'e'}));
    // The e was complete on arrival and the ESC is settled, so nothing is pending and the caller
    // may sleep without a limit.
    EXPECT_EQ(Decode_Wait_Ms(d, 200), -1);
}

// Over a slow link the bytes of a key arrive apart: within the timeout (100 ms
// unless ESCDELAY says otherwise) they are still that key.
TEST(KeyDecoder, SplitKeyWithinTheTimeout) {
    // The third case pins the boundary: a gap equal to the timeout already splits the key, giving
    // Esc and the text "[B", while one millisecond less still gives Down (208). The last two
    // change the timeout, so that 600 ms is short enough under 1000 and 20 ms too long under 10.
    const struct {
        int timeout_ms;
        int gap_ms;
        std::vector<int> codes;
    } cases[] = {
        {EscTimeoutMs, 60, {208}},
        {EscTimeoutMs, EscTimeoutMs - 1, {208}},
        {EscTimeoutMs, EscTimeoutMs, {27, '[', 'B'}},
        {1000, 600, {208}},
        {10, 20, {27, '[', 'B'}},
    };
    for (const auto& c : cases) {
        KeyDecoder d;
        d.TimeoutMs = c.timeout_ms;
        std::vector<DecodedInput> out;
        Decode_Bytes(d, E, 0, out);
        EXPECT_EQ(Decode_Wait_Ms(d, 0), c.timeout_ms);
        // The timeout is checked before the late bytes are handed over at the same time. With the
        // two calls swapped, "[B" would complete the sequence first and the boundary case would
        // give Down.
        Decode_Timeout(d, c.gap_ms, out);
        Decode_Bytes(d, "[B", c.gap_ms, out);
        Decode_Timeout(d, c.gap_ms + c.timeout_ms, out);
        EXPECT_EQ(Codes(out), c.codes) << c.timeout_ms << " ms, bytes " << c.gap_ms << " ms apart";
    }
}

TEST(KeyDecoder, EscTimeoutFromTheEnvironment) {
    // The value must be a whole number from 0 to 10000 with nothing after it. Zero is a valid
    // setting and not a sign of an unset variable, 10001 is just out of range, and the row of
    // nines checks a number too large for an int. Refused values give the default and are not
    // clamped to the nearest limit.
    const struct {
        const char* escdelay;
        int ms;
    } cases[] = {
        {nullptr, EscTimeoutMs},
        {"", EscTimeoutMs},
        {"250", 250},
        {"0", 0},
        {"10000", 10000},
        {"10001", EscTimeoutMs},
        {"99999999999999", EscTimeoutMs},
        {"-5", EscTimeoutMs},
        {"25ms", EscTimeoutMs},
    };
    for (const auto& c : cases) EXPECT_EQ(Esc_Timeout_From(c.escdelay), c.ms) << (c.escdelay ? c.escdelay : "unset");
}

// The answers to the start-up queries come out whole, however they are cut.
TEST(KeyDecoder, RepliesComeOutWhole) {
    const std::string replies[] = {E + "[?64;1;2c", E + "P1$r2 q" + E + "\\", E + "P0$r" + E + "\\",
                                   E + "]12;rgb:0000/ffff/0000\a", E + "]12;rgb:0000/ffff/0000" + E + "\\"};
    for (const std::string& reply : replies) {
        for (bool byte_by_byte : {false, true}) {
            KeyDecoder d;
            std::vector<DecodedInput> out;
            if (byte_by_byte) {
                // The x after the reply shows where it ends: a terminator read too early would
                // leave stray keys, one read too late would swallow the x. Decode_Timeout is not
                // called at all, so the reply has to be recognised from its bytes alone.
                for (char b : reply + "x") Decode_Bytes(d, std::string(1, b), 0, out);
            } else {
                Decode_Bytes(d, reply + "x", 0, out);
            }
            // ASSERT stops the test here when the count is wrong, since the lines below index both
            // events.
            ASSERT_EQ(out.size(), 2u) << reply;
            EXPECT_TRUE(out[0].IsReply);
            // The comparison includes the leading ESC and the terminator, so Reply must hold the
            // bytes unchanged.
            EXPECT_EQ(out[0].Reply, reply);
            EXPECT_FALSE(out[1].IsReply);
            EXPECT_EQ(out[1].Key.Char, 'x');
        }
    }
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedAfterTheTimeout) {
    KeyDecoder d;
    std::vector<DecodedInput> out;
    // This could still become a Ctrl key, as ESC [1;5D would. Once dropped it must leave no trace:
    // no Esc key, because it is more than a lone ESC, and no effect on the x, which would
    // otherwise be taken as the final byte of the sequence.
    Decode_Bytes(d, E + "[1;5", 0, out);
    Decode_Timeout(d, EscTimeoutMs, out);
    Decode_Bytes(d, "x", EscTimeoutMs, out);
    EXPECT_EQ(Codes(out), std::vector<int>{'x'});
}

TEST(KeyDecoder, EndlessSequenceDoesNotGrow) {
    KeyDecoder d;
    std::vector<DecodedInput> out;
    // The digits are parameters with no final byte, so the sequence never completes. Time does not
    // move and Decode_Timeout is not called, so it is Decode_Bytes itself that must keep Pending
    // to 64 bytes at most.
    Decode_Bytes(d, E + "[" + std::string(10000, '1'), 0, out);
    EXPECT_LE(d.Pending.size(), 64u);
}

TEST(KeyDecoder, SgrMouse) {
    KeyDecoder d;
    std::vector<DecodedInput> out;
    // SGR reports are ESC [< button ; column ; row, then M for a press or m for a release. In the
    // button number 32 is added for motion and 64 for the wheel, so 32 is a move with the left
    // button held and 64 a wheel step. Both end in M like a press, and the checks below require
    // that neither is reported as one.
    Decode_Bytes(d, E + "[<0;10;5M" + E + "[<32;12;5M" + E + "[<0;12;5m" + E + "[<2;1;1M" + E + "[<64;3;3M", 0, out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_TRUE(out[0].IsMouse);
    EXPECT_EQ(out[0].Mouse.Column, 10);
    EXPECT_EQ(out[0].Mouse.Row, 5);
    EXPECT_TRUE(out[0].Mouse.Press);
    EXPECT_FALSE(out[1].Mouse.Press);  // motion
    EXPECT_EQ(out[1].Mouse.Column, 12);
    EXPECT_TRUE(out[2].Mouse.Release);
    EXPECT_EQ(out[3].Mouse.Button, 2);
    EXPECT_TRUE(out[3].Mouse.Press);
    EXPECT_TRUE(out[4].Mouse.Wheel);
    EXPECT_FALSE(out[4].Mouse.Press);
}

// The keys that each terminal's terminfo entry lists (infocmp -1 -x NAME, ncurses
// 6.4 with ncurses-term), as the terminal sends them.
struct TerminfoKeys {
    // The key strings can be plain C strings, as none of them contains a NUL. Octal \033 takes at
    // most three digits, so unlike a hex escape it can stand directly before a letter or digit.
    const char* terminal;
    bool linux_console;                                     // the decoder is set up for the Linux console
    std::vector<std::pair<const char*, const char*>> keys;  // capability, bytes
};

// The entries differ mainly in a few places: Home is ESC O H in xterm, ESC [1~ in tmux and ESC [7~
// in rxvt-unicode, and the first function keys also come in several forms. An entry without a
// capability simply lacks the pair, as vt220 does for kf5 and khome. The linux entry sends ESC TAB
// for kcbt, so it needs its flag set to true.
const TerminfoKeys Terminals[] = {
    {"xterm",
     false,
     {{"kf1", "\033OP"},    {"kf2", "\033OQ"},    {"kf3", "\033OR"},   {"kf4", "\033OS"},      {"kf5", "\033[15~"},
      {"kf6", "\033[17~"},  {"kf7", "\033[18~"},  {"kf8", "\033[19~"}, {"kf9", "\033[20~"},    {"kf10", "\033[21~"},
      {"kf11", "\033[23~"}, {"kf12", "\033[24~"}, {"kcuu1", "\033OA"}, {"kcud1", "\033OB"},    {"kcub1", "\033OD"},
      {"kcuf1", "\033OC"},  {"khome", "\033OH"},  {"kend", "\033OF"},  {"kich1", "\033[2~"},   {"kdch1", "\033[3~"},
      {"kpp", "\033[5~"},   {"knp", "\033[6~"},   {"kcbt", "\033[Z"},  {"kLFT5", "\033[1;5D"}, {"kRIT5", "\033[1;5C"}}},
    {"tmux",
     false,
     {{"kf1", "\033OP"},    {"kf2", "\033OQ"},    {"kf3", "\033OR"},   {"kf4", "\033OS"},      {"kf5", "\033[15~"},
      {"kf6", "\033[17~"},  {"kf7", "\033[18~"},  {"kf8", "\033[19~"}, {"kf9", "\033[20~"},    {"kf10", "\033[21~"},
      {"kf11", "\033[23~"}, {"kf12", "\033[24~"}, {"kcuu1", "\033OA"}, {"kcud1", "\033OB"},    {"kcub1", "\033OD"},
      {"kcuf1", "\033OC"},  {"khome", "\033[1~"}, {"kend", "\033[4~"}, {"kich1", "\033[2~"},   {"kdch1", "\033[3~"},
      {"kpp", "\033[5~"},   {"knp", "\033[6~"},   {"kcbt", "\033[Z"},  {"kLFT5", "\033[1;5D"}, {"kRIT5", "\033[1;5C"}}},
    {"screen", false, {{"kf1", "\033OP"},    {"kf2", "\033OQ"},    {"kf3", "\033OR"},    {"kf4", "\033OS"},
                       {"kf5", "\033[15~"},  {"kf6", "\033[17~"},  {"kf7", "\033[18~"},  {"kf8", "\033[19~"},
                       {"kf9", "\033[20~"},  {"kf10", "\033[21~"}, {"kf11", "\033[23~"}, {"kf12", "\033[24~"},
                       {"kcuu1", "\033OA"},  {"kcud1", "\033OB"},  {"kcub1", "\033OD"},  {"kcuf1", "\033OC"},
                       {"khome", "\033[1~"}, {"kend", "\033[4~"},  {"kich1", "\033[2~"}, {"kdch1", "\033[3~"},
                       {"kpp", "\033[5~"},   {"knp", "\033[6~"},   {"kcbt", "\033[Z"}}},
    {"rxvt-unicode",
     false,
     {{"kf1", "\033[11~"},  {"kf2", "\033[12~"},  {"kf3", "\033[13~"}, {"kf4", "\033[14~"},  {"kf5", "\033[15~"},
      {"kf6", "\033[17~"},  {"kf7", "\033[18~"},  {"kf8", "\033[19~"}, {"kf9", "\033[20~"},  {"kf10", "\033[21~"},
      {"kf11", "\033[23~"}, {"kf12", "\033[24~"}, {"kcuu1", "\033[A"}, {"kcud1", "\033[B"},  {"kcub1", "\033[D"},
      {"kcuf1", "\033[C"},  {"khome", "\033[7~"}, {"kend", "\033[8~"}, {"kich1", "\033[2~"}, {"kdch1", "\033[3~"},
      {"kpp", "\033[5~"},   {"knp", "\033[6~"},   {"kcbt", "\033[Z"},  {"kLFT5", "\033Od"},  {"kRIT5", "\033Oc"}}},
    {"vte",
     false,
     {{"kf1", "\033OP"},    {"kf2", "\033OQ"},    {"kf3", "\033OR"},   {"kf4", "\033OS"},      {"kf5", "\033[15~"},
      {"kf6", "\033[17~"},  {"kf7", "\033[18~"},  {"kf8", "\033[19~"}, {"kf9", "\033[20~"},    {"kf10", "\033[21~"},
      {"kf11", "\033[23~"}, {"kf12", "\033[24~"}, {"kcuu1", "\033OA"}, {"kcud1", "\033OB"},    {"kcub1", "\033OD"},
      {"kcuf1", "\033OC"},  {"khome", "\033OH"},  {"kend", "\033OF"},  {"kich1", "\033[2~"},   {"kdch1", "\033[3~"},
      {"kpp", "\033[5~"},   {"knp", "\033[6~"},   {"kcbt", "\033[Z"},  {"kLFT5", "\033[1;5D"}, {"kRIT5", "\033[1;5C"}}},
    {"konsole",
     false,
     {{"kf1", "\033OP"},    {"kf2", "\033OQ"},    {"kf3", "\033OR"},   {"kf4", "\033OS"},      {"kf5", "\033[15~"},
      {"kf6", "\033[17~"},  {"kf7", "\033[18~"},  {"kf8", "\033[19~"}, {"kf9", "\033[20~"},    {"kf10", "\033[21~"},
      {"kf11", "\033[23~"}, {"kf12", "\033[24~"}, {"kcuu1", "\033OA"}, {"kcud1", "\033OB"},    {"kcub1", "\033OD"},
      {"kcuf1", "\033OC"},  {"khome", "\033OH"},  {"kend", "\033OF"},  {"kich1", "\033[2~"},   {"kdch1", "\033[3~"},
      {"kpp", "\033[5~"},   {"knp", "\033[6~"},   {"kcbt", "\033[Z"},  {"kLFT5", "\033[1;5D"}, {"kRIT5", "\033[1;5C"}}},
    {"alacritty",
     false,
     {{"kf1", "\033OP"},    {"kf2", "\033OQ"},    {"kf3", "\033OR"},   {"kf4", "\033OS"},      {"kf5", "\033[15~"},
      {"kf6", "\033[17~"},  {"kf7", "\033[18~"},  {"kf8", "\033[19~"}, {"kf9", "\033[20~"},    {"kf10", "\033[21~"},
      {"kf11", "\033[23~"}, {"kf12", "\033[24~"}, {"kcuu1", "\033OA"}, {"kcud1", "\033OB"},    {"kcub1", "\033OD"},
      {"kcuf1", "\033OC"},  {"khome", "\033OH"},  {"kend", "\033OF"},  {"kich1", "\033[2~"},   {"kdch1", "\033[3~"},
      {"kpp", "\033[5~"},   {"knp", "\033[6~"},   {"kcbt", "\033[Z"},  {"kLFT5", "\033[1;5D"}, {"kRIT5", "\033[1;5C"}}},
    {"st", false, {{"kf1", "\033OP"},    {"kf2", "\033OQ"},    {"kf3", "\033OR"},      {"kf4", "\033OS"},
                   {"kf5", "\033[15~"},  {"kf6", "\033[17~"},  {"kf7", "\033[18~"},    {"kf8", "\033[19~"},
                   {"kf9", "\033[20~"},  {"kf10", "\033[21~"}, {"kf11", "\033[23~"},   {"kf12", "\033[24~"},
                   {"kcuu1", "\033OA"},  {"kcud1", "\033OB"},  {"kcub1", "\033OD"},    {"kcuf1", "\033OC"},
                   {"khome", "\033[1~"}, {"kend", "\033[4~"},  {"kich1", "\033[2~"},   {"kdch1", "\033[3~"},
                   {"kpp", "\033[5~"},   {"knp", "\033[6~"},   {"kLFT5", "\033[1;5D"}, {"kRIT5", "\033[1;5C"}}},
    {"putty", false, {{"kf1", "\033[11~"},  {"kf2", "\033[12~"},  {"kf3", "\033[13~"},  {"kf4", "\033[14~"},
                      {"kf5", "\033[15~"},  {"kf6", "\033[17~"},  {"kf7", "\033[18~"},  {"kf8", "\033[19~"},
                      {"kf9", "\033[20~"},  {"kf10", "\033[21~"}, {"kf11", "\033[23~"}, {"kf12", "\033[24~"},
                      {"kcuu1", "\033OA"},  {"kcud1", "\033OB"},  {"kcub1", "\033OD"},  {"kcuf1", "\033OC"},
                      {"khome", "\033[1~"}, {"kend", "\033[4~"},  {"kich1", "\033[2~"}, {"kdch1", "\033[3~"},
                      {"kpp", "\033[5~"},   {"knp", "\033[6~"},   {"kcbt", "\033[Z"}}},
    {"vt220",
     false,
     {{"kf1", "\033OP"},
      {"kf2", "\033OQ"},
      {"kf3", "\033OR"},
      {"kf4", "\033OS"},
      {"kf6", "\033[17~"},
      {"kf7", "\033[18~"},
      {"kf8", "\033[19~"},
      {"kf9", "\033[20~"},
      {"kf10", "\033[21~"},
      {"kf11", "\033[23~"},
      {"kf12", "\033[24~"},
      {"kcuu1", "\033[A"},
      {"kcud1", "\033[B"},
      {"kcub1", "\033[D"},
      {"kcuf1", "\033[C"},
      {"kich1", "\033[2~"},
      {"kdch1", "\033[3~"},
      {"kpp", "\033[5~"},
      {"knp", "\033[6~"}}},
    {"linux", true, {{"kf1", "\033[[A"},   {"kf2", "\033[[B"},   {"kf3", "\033[[C"},   {"kf4", "\033[[D"},
                     {"kf5", "\033[[E"},   {"kf6", "\033[17~"},  {"kf7", "\033[18~"},  {"kf8", "\033[19~"},
                     {"kf9", "\033[20~"},  {"kf10", "\033[21~"}, {"kf11", "\033[23~"}, {"kf12", "\033[24~"},
                     {"kcuu1", "\033[A"},  {"kcud1", "\033[B"},  {"kcub1", "\033[D"},  {"kcuf1", "\033[C"},
                     {"khome", "\033[1~"}, {"kend", "\033[4~"},  {"kich1", "\033[2~"}, {"kdch1", "\033[3~"},
                     {"kpp", "\033[5~"},   {"knp", "\033[6~"},   {"kcbt", "\033\t"}}},
};

// The codes are those the key table above expects for the same keys, for example 143 for kcbt
// (Shift-Tab) and 243 for kLFT5 (Ctrl-Left).
int Code_Of_Capability(const std::string& cap) {
    static const std::vector<std::pair<std::string, int>> codes = {
        {"kf1", 187},   {"kf2", 188},   {"kf3", 189},   {"kf4", 190},   {"kf5", 191},   {"kf6", 192},   {"kf7", 193},
        {"kf8", 194},   {"kf9", 195},   {"kf10", 196},  {"kf11", 139},  {"kf12", 140},  {"kcuu1", 200}, {"kcud1", 208},
        {"kcub1", 203}, {"kcuf1", 205}, {"khome", 199}, {"kend", 207},  {"kich1", 210}, {"kdch1", 211}, {"kpp", 201},
        {"knp", 209},   {"kcbt", 143},  {"kLFT5", 243}, {"kRIT5", 244},
    };
    for (const auto& [name, code] : codes) {
        if (name == cap) return code;
    }
    // A capability added to Terminals but not listed here gets -1, which matches no key code
    // expected in this file, so the test fails and points to the gap.
    return -1;
}

TEST(KeyDecoder, EveryTerminfoKeyOfCommonTerminals) {
    for (const TerminfoKeys& t : Terminals) {
        for (const auto& [cap, bytes] : t.keys) {
            for (bool byte_by_byte : {false, true}) {
                KeyDecoder d;
                // This has to be set before the first byte, since ESC TAB is decoded as soon as
                // the TAB arrives.
                d.EscTabIsShiftTab = t.linux_console;
                std::vector<DecodedInput> out;
                long long now = 1000;
                if (byte_by_byte) {
                    // The loop leaves now 1 ms past the last byte, so the Decode_Timeout below
                    // comes 101 ms after it; in the other branch it comes exactly 100 ms after.
                    // Both settle what is pending.
                    for (const char* b = bytes; *b != '\0'; ++b) Decode_Bytes(d, std::string(1, *b), now++, out);
                } else {
                    Decode_Bytes(d, bytes, now, out);
                }
                Decode_Timeout(d, now + EscTimeoutMs, out);
                // The list must hold exactly one code, so an additional Esc or leftover characters
                // fail the test even when the right key is among them.
                EXPECT_EQ(Codes(out), std::vector<int>{Code_Of_Capability(cap)})
                    << t.terminal << " " << cap << (byte_by_byte ? " byte by byte" : "");
            }
        }
    }
}

// Elsewhere ESC TAB stays Alt-Tab, a key the keyboard drops.
TEST(KeyDecoder, EscTabIsShiftTabOnlyOnTheLinuxConsole) {
    for (bool linux_console : {false, true}) {
        KeyDecoder d;
        d.EscTabIsShiftTab = linux_console;
        std::vector<DecodedInput> out;
        // ESC [Z is Shift-Tab under either setting. Following ESC TAB with it shows that the
        // dropped Alt-Tab does not take the next key with it: one 143 without the flag, two with
        // it.
        Decode_Bytes(d, E + "\t" + E + "[Z", 0, out);
        EXPECT_EQ(Codes(out), linux_console ? (std::vector<int>{143, 143}) : (std::vector<int>{143})) << linux_console;
    }
}

}  // namespace

namespace {

// What a paste gives: its characters with their Pasted mark, and the keys
// around it, fed whole and one byte at a time.
std::string Pasted_Text(const std::vector<DecodedInput>& inputs, std::string& keys) {
    // The pasted text is returned and the other keys are appended to the caller's string, so keys
    // must be empty at the start and may be read only after the call. An event without a character
    // shows as '#', so a scan code key such as Up becomes visible, even one that Codes would leave
    // out.
    std::string pasted;
    for (const DecodedInput& d : inputs) {
        if (d.IsMouse || d.IsReply) continue;
        (d.Key.Pasted ? pasted : keys) += static_cast<char>(d.Key.Char != 0 ? d.Key.Char : '#');
    }
    return pasted;
}

}  // namespace

TEST(KeyDecoder, BracketedPasteIsTextOnly) {
    const std::string esc = "\x1b";
    const std::string start = esc + "[200~", end = esc + "[201~";
    // In the second case the CR and Tab before Bob have no text ahead of them and the CR after Ray
    // has none behind it, so they vanish, while CR LF Tab between the words becomes a single
    // blank. In the third the control bytes go but the printable rest of a sequence stays, so ESC
    // [A leaves "[A" as text and no Up key. In the fourth, the two UTF-8 letters become L, by
    // approximation, and 0xA2, the code page 437 form of the second.
    const struct {
        const char* name;
        std::string bytes;
        std::string pasted;
        std::string keys;
    } cases[] = {
        {"plain text", start + "Bob Ray" + end, "Bob Ray", ""},
        {"Enter and Tab between text as one blank, at the ends dropped", start + "\r\tBob\r\n\tRay\r" + end + "o",
         "Bob Ray", "o"},
        {"controls and escape sequences act as nothing", start + "a\x03" + esc + "[Ab\x7f" + esc + "c" + end, "a[Abc",
         ""},
        {"a character without a code page form as its nearest letters", start + "\xc5\x81\xc3\xb3" + end, "L\xa2", ""},
        {"keys before and after act", "x" + start + "y" + end + esc + "[A", "y", "x#"},
        {"a lone end marker is no key", end + "z", "", "z"},
    };
    for (const auto& c : cases) {
        for (const bool byte_by_byte : {false, true}) {
            KeyDecoder d;
            std::vector<DecodedInput> out;
            long long now = 1000;
            if (byte_by_byte) {
                // The view points at the loop variable and is valid only during the call, so the
                // decoder has to keep its own copy of unfinished bytes, as it does in Pending.
                for (char b : c.bytes) Decode_Bytes(d, std::string_view(&b, 1), ++now, out);
            } else {
                Decode_Bytes(d, c.bytes, now, out);
            }
            Decode_Timeout(d, now + EscTimeoutMs, out);
            std::string keys;
            // This call fills keys, so it must come before the check of keys below.
            EXPECT_EQ(Pasted_Text(out, keys), c.pasted) << c.name << (byte_by_byte ? " (byte by byte)" : "");
            EXPECT_EQ(keys, c.keys) << c.name << (byte_by_byte ? " (byte by byte)" : "");
            // Only EscTimeoutMs have passed, far less than PasteIdleMs, so it is the end marker
            // that must have closed the paste, not the idle limit.
            EXPECT_FALSE(d.InPaste) << c.name;
        }
    }
}

TEST(KeyDecoder, APasteGoesOnAcrossReadsAndPauses) {
    KeyDecoder d;
    std::vector<DecodedInput> out;
    // The read ends within what could be the end marker. After 200 ms that piece is dropped as
    // unfinished, so no "[20" shows up in the expected text, but the paste itself stays open
    // because PasteIdleMs has not passed.
    Decode_Bytes(d, "\x1b[200~ab\x1b[20", 1000, out);
    Decode_Timeout(d, 1000 + 2 * EscTimeoutMs, out);  // a slow link: still the paste
    // These bytes come exactly PasteIdleMs after the previous ones, yet the paste goes on: its
    // idle limit is applied by Decode_Timeout, which was last called at 1200. Calling it at 2000
    // before this line would end the paste and turn c and d into typed keys.
    Decode_Bytes(d, "c\rd\x1b", 2000, out);
    Decode_Timeout(d, 2000 + 2 * EscTimeoutMs, out);  // no Esc key from inside a paste
    // The ESC left over from the previous read is gone by now, so this marker is read from its own
    // first byte. It closes the paste, and the q behind it is a key again.
    Decode_Bytes(d, "\x1b[201~q", 3000, out);
    std::string keys;
    EXPECT_EQ(Pasted_Text(out, keys), "abc d");
    EXPECT_EQ(keys, "q");
}

// A paste whose end never comes is over after a pause, and keys act again.
TEST(KeyDecoder, APasteWithoutItsEndIsOverAfterAPause) {
    KeyDecoder d;
    std::vector<DecodedInput> out;
    Decode_Bytes(d, "\x1b[200~ab", 1000, out);
    // No sequence is pending here; the wait comes from the open paste alone and so is the longer
    // PasteIdleMs instead of EscTimeoutMs.
    EXPECT_EQ(Decode_Wait_Ms(d, 1000), PasteIdleMs);
    Decode_Timeout(d, 1000 + PasteIdleMs - 1, out);
    EXPECT_TRUE(d.InPaste);
    // The limit includes its last millisecond: the paste is open at 999 ms and over at 1000.
    Decode_Timeout(d, 1000 + PasteIdleMs, out);
    EXPECT_FALSE(d.InPaste);
    EXPECT_EQ(Decode_Wait_Ms(d, 1000 + PasteIdleMs), -1);
    Decode_Bytes(d, "\x1b[A", 3000, out);
    // The three events are the pasted a and b and then the arrow key. Closing the paste by timeout
    // must add no event of its own.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FALSE(out.back().Key.Pasted);
    // Scan holds the bare scan code, whereas the tables above list Up as 200, the value after
    // Extended_Key_Code.
    EXPECT_EQ(out.back().Key.Scan, 72);  // Up
}
