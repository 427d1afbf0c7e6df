#include "textui/terminal/input_delivery.h"

#include "textui/screen/console.h"

namespace textui {

void Deliver_Input(PointerTracker& pointer, const std::vector<DecodedInput>& inputs) {
    for (const DecodedInput& input : inputs) {
        if (input.IsReply) continue;  // the terminal's answers are for the backend, never keys
        if (!input.IsMouse) {
            Push_Key(input.Key);
            continue;
        }
        const MouseReport& m = input.Mouse;
        // Only a pointer moved with a button held moves: a pointer crossing
        // the window on its way elsewhere, or going to where it is pressed,
        // gives no key.
        const bool dragged = !m.Press && !m.Release && !m.Wheel && m.Button != 3;
        if (pointer.Known && dragged) Mouse_Moved(m.Column - pointer.Column, m.Row - pointer.Row);
        pointer.Known = true;
        pointer.Column = m.Column;
        pointer.Row = m.Row;
        if (m.Wheel) continue;
        if (m.Button == 0 || m.Button == 2) {
            if (m.Press) Mouse_Button(m.Button == 0, true, m.Column, m.Row);
            if (m.Release) Mouse_Button(m.Button == 0, false);
        } else if (m.Release) {  // some terminals do not say which button came up
            Mouse_Button(true, false);
            Mouse_Button(false, false);
        }
    }
}

}  // namespace textui
