// Keys that sort as their parts when compared byte by byte: a number
// big-endian, text with a byte 0 written as 0 1 and ended by 0 0 (so that a
// text that begins another sorts first), and either turned round (every byte
// inverted) for a descending order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace matchkey {

void Append_Key_Number(std::string& key, std::uint64_t n);
void Append_Key_Text(std::string& key, std::string_view text);
void Invert_Key_From(std::string& key, std::size_t from);
std::uint64_t Key_Number_At(std::string_view key, std::size_t at);

}  // namespace matchkey
