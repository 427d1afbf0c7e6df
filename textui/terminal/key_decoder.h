// Turns the bytes a terminal sends into keys as the PC keyboard delivers them
// (a character, or 0 and a scan code), mouse reports and the terminal's
// answers to queries. Pure: bytes and the time in, events out; the caller owns
// the clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textui/screen/console.h"

namespace textui {

// What a typed character without a code page 437 form is delivered as:
// ASCII's substitute (Ctrl-Z, which the terminal keeps for suspending).
inline constexpr std::uint8_t SubstituteChar = 0x1A;

// A lone Esc is told from the start of a key sequence by a pause this long by
// default: long enough for a key whose bytes a slow link delivers apart, short
// enough that Esc answers at once (editors wait about as long).
inline constexpr int EscTimeoutMs = 100;

// A paste whose end has not come this long after its last byte is over (a
// terminal that lost its end), so that typing is keys again.
inline constexpr int PasteIdleMs = 1000;

// The pause the environment asks for: ESCDELAY in milliseconds, as curses
// programs take it (0 to 10000); the default when it is unset or no number.
int Esc_Timeout_From(const char* escdelay);

struct MouseReport {
    int Column = 0;  // 1-based cell of the real pointer
    int Row = 0;
    int Button = 0;  // 0 left, 1 middle, 2 right, 3 none
    bool Press = false;
    bool Release = false;
    bool Wheel = false;
};

struct DecodedInput {
    bool IsMouse = false;
    KeyStroke Key;
    MouseReport Mouse;
    // An answer of the terminal to a query (device attributes, a setting, a
    // colour), never a key: Reply holds the whole sequence.
    bool IsReply = false;
    std::string Reply;
};

struct KeyDecoder {
    std::string Pending;         // bytes of a sequence not yet complete
    long long PendingSince = 0;  // when its first byte arrived
    // Inside a bracketed paste (ESC [ 200 ~ to ESC [ 201 ~): its characters
    // come as text marked Pasted; a tab or line end between two pieces of
    // text as one blank, every other control character dropped, so that
    // nothing of a paste acts as a key.
    bool InPaste = false;
    bool PasteHasText = false;
    bool PasteBlankDue = false;
    long long LastByteAt = 0;  // when the last bytes arrived
    // ESC TAB is Shift-Tab, as the Linux console sends it, rather than Alt-Tab.
    bool EscTabIsShiftTab = false;
    int TimeoutMs = EscTimeoutMs;
};

// Decodes what can be decoded of the bytes so far; a sequence cut short
// waits for the next bytes. A typed or pasted character without a code page
// 437 form comes as its nearest ASCII letters (Ł as L), or as SubstituteChar
// where there are none.
void Decode_Bytes(KeyDecoder& decoder, std::string_view bytes, long long now_ms, std::vector<DecodedInput>& out);
// Settles an unfinished sequence once the decoder's TimeoutMs have passed: a
// lone ESC is the Esc key (inside a paste, dropped), anything else unfinished
// is dropped; and ends a paste once PasteIdleMs have passed without a byte.
void Decode_Timeout(KeyDecoder& decoder, long long now_ms, std::vector<DecodedInput>& out);
// Milliseconds until Decode_Timeout has something to settle; -1 when nothing waits.
int Decode_Wait_Ms(const KeyDecoder& decoder, long long now_ms);

}  // namespace textui
