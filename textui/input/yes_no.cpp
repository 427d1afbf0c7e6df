/*
 * Asks in two steps: Place_Prompt corrects the position, draws the box and prompt and leaves X,Y
 * on the answer field, then Ask_Yes_No runs a one-cell line edit there. The edit depends on the
 * X,Y that the placing hands back, so the order is fixed.
 */
#include "textui/input/yes_no.h"

#include <algorithm>

#include "textui/input/line_editor.h"
#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"

namespace textui {

namespace {
enum class Mode { Beside, Above, Below };
}  // namespace

void Place_Prompt(std::uint8_t& x, std::uint8_t& y, std::int16_t box_style, const Text& prompt_text,
                  std::uint8_t field_width) {
    BoundedString<80> prompt(prompt_text);
    const bool boxed = box_style != 0;
    // A boxed y of 1 leaves no row for the top border and becomes 2. With 25 rows, 25 and 26 end
    // at 24 through the next step, while 27 goes to 2.
    if (boxed ? (y < 2 || y - 1 > ScreenRows) : (y < 1 || y > ScreenRows)) y = 2;
    // A box must fit: its bottom border on the last row at the lowest.
    if (boxed && y + 1 > ScreenRows) y = static_cast<std::uint8_t>(ScreenRows - 1);
    if (x == 0) x = 2;

    Mode mode = Mode::Beside;
    if (prompt.Length > 1 && boxed && (prompt.Chars[0] == '^' || prompt.Chars[0] == '_')) {
        mode = prompt.Chars[0] == '^' ? Mode::Above : Mode::Below;
        prompt = prompt.View().substr(1);
    }
    const int n = prompt.Length;
    // Distance between the side borders: "Again? " with a field of 1 gives 1 + 7 + 1 = 9, so a box
    // at 25 ends at 34.
    const int w = mode == Mode::Beside ? field_width + n + 1 : std::max<int>(n, field_width) + 1;
    // The box's right border stands at X + w: keep it on the screen too.
    const int last_column = boxed ? 79 : 80;
    // "Sure?" boxed at 78 has w 7, so x becomes 80 - 7 = 73 and the right border stands at 80.
    if (x + w - 1 > last_column) x = static_cast<std::uint8_t>(std::max(1, last_column + 1 - w));

    if (boxed) {
        Draw_Cleared_Box(x, static_cast<std::int16_t>(y - 1), static_cast<std::int16_t>(x + w),
                         static_cast<std::int16_t>(y + 1), Prompt_Box_Fore, Prompt_Box_Back, box_style);
    }
    if (n > 0) {
        const Attribute attr = Make_Attribute(Prompt_Fore, Prompt_Back);
        switch (mode) {
            case Mode::Beside: Write_Attr_At(static_cast<std::uint8_t>(boxed ? x + 1 : x), y, attr, prompt); break;
            case Mode::Above:
                Write_Attr_At(static_cast<std::uint8_t>(x + 1), static_cast<std::uint8_t>(y - 1), attr, prompt);
                break;
            case Mode::Below:
                // Right-aligned: the last character stands at x + w - 1, next to the corner.
                Write_Attr_At(static_cast<std::uint8_t>(x + w - n), static_cast<std::uint8_t>(y + 1), attr, prompt);
                break;
        }
    }
    x = static_cast<std::uint8_t>(mode == Mode::Beside ? (boxed ? x + n + 1 : x + n) : x + 1);
}

void Ask_Yes_No(std::uint8_t x, std::uint8_t y, const Text& prompt, std::int16_t box_style, bool& answer) {
    const BoundedString<80> shown(prompt);
    Text reply(answer ? "Y" : "N");
    const bool insert_mode = Edit_Insert_Mode;
    // The setting outlives this call, so it is put back after the edit.
    Edit_Insert_Mode = false;
    Place_Prompt(x, y, box_style, shown, 1);
    Edit_Line(x, y, 1, Answer_Fore, Answer_Back, 3, reply);
    Edit_Insert_Mode = insert_mode;
    answer = reply == "Y";
}

}  // namespace textui
