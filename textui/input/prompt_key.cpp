/*
 * Swaps one row of the screen for the text while Get_Key waits, then writes the saved cells back.
 */
#include "textui/input/prompt_key.h"

#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"

namespace textui {

void Prompt_Key(std::uint8_t x, std::uint8_t y, std::uint8_t fg, std::uint8_t bg, const Text& text, KeyCode& key) {
    const BoundedString<80> shown(text);
    std::uint8_t saved[80 * 2] = {};
    // An 80-character text at x 1 gives last 80.
    const auto last = static_cast<std::uint8_t>(x + shown.Length - 1);
    if (shown.Length > 0) Save_Rect(x, y, last, y, saved);
    Write_At(x, y, fg, bg, shown);
    key = Get_Key();
    if (shown.Length > 0) Restore_Rect(x, y, last, y, saved);
}

}  // namespace textui
