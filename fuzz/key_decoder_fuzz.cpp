// Any bytes into the terminal input decoder, in pieces and with pauses, as
// xterm's or the Linux console's and with any pause for a lone Esc: only keys
// a keyboard can deliver come out (a typed character outside ASCII is a
// character of code page 437, never a scan code; a pasted one is never a
// control character), and the decoder's memory stays small.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "textui/terminal/key_decoder.h"

using namespace textui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    std::vector<DecodedInput> out;
    long long now = 0;
    std::size_t i = 0;
    if (size > 0) {
        // The first byte says which terminal and which pause.
        static constexpr int Pauses[] = {EscTimeoutMs, 0, 25, 1000};
        decoder.EscTabIsShiftTab = (data[0] & 1) != 0;
        decoder.TimeoutMs = Pauses[(data[0] >> 1) & 3];
        i = 1;
    }
    while (i < size) {
        // The first byte of each piece says how long it is and how long the
        // pause before it is.
        const std::size_t piece = 1 + data[i] % 16;
        now += data[i] / 16 * 5;
        ++i;
        const std::size_t n = piece < size - i ? piece : size - i;
        Decode_Timeout(decoder, now, out);
        Decode_Bytes(decoder, std::string_view(reinterpret_cast<const char*>(data + i), n), now, out);
        i += n;
        if (decoder.Pending.size() > 64) std::abort();
        if (Decode_Wait_Ms(decoder, now) > std::max(decoder.TimeoutMs, PasteIdleMs)) std::abort();
    }
    Decode_Timeout(decoder, now + decoder.TimeoutMs, out);
    if (!decoder.Pending.empty()) std::abort();
    for (const DecodedInput& d : out) {
        if (d.IsMouse) {
            if (d.Mouse.Button < 0 || d.Mouse.Button > 3) std::abort();
        } else if ((d.Key.Char == 0) == false && d.Key.Scan != 0) {
            std::abort();  // a key is a character or a scan code, not both
        } else if (d.Key.Pasted && ((d.Key.Char < 32 && d.Key.Char != SubstituteChar) || d.Key.Char == 127)) {
            std::abort();  // nothing of a paste acts as a key
        }
    }
    return 0;
}
