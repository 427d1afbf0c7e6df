// A one-line prompt: a text shown over the screen until a key is pressed.
#pragma once

#include <cstdint>

#include "common/bounded_string.h"
#include "textui/input/key_reading.h"

namespace textui {

using matchkey::Text;

// Shows text at X,Y, waits for one key and puts back what the text covered.
void Prompt_Key(std::uint8_t x, std::uint8_t y, std::uint8_t fg, std::uint8_t bg, const Text& text, KeyCode& key);

}  // namespace textui
