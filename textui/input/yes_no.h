// A yes/no question, in a box or not, answered with one key.
#pragma once

#include <cstdint>

#include "common/bounded_string.h"

namespace textui {

using matchkey::Text;

// Asks prompt at X,Y (the box's left border with a box_style other than 0);
// answer gives the default (true: yes) and receives the result. Y or N
// answers at once; Enter and Esc keep the default; an emptied answer is no.
void Ask_Yes_No(std::uint8_t x, std::uint8_t y, const Text& prompt, std::int16_t box_style, bool& answer);

// Draws the box and the prompt and moves X,Y to the answer field of
// field_width cells. A boxed prompt starting with ^ goes on the top border,
// one starting with _ on the bottom border; any other beside the answer.
void Place_Prompt(std::uint8_t& x, std::uint8_t& y, std::int16_t box_style, const Text& prompt,
                  std::uint8_t field_width);

}  // namespace textui
