// Code page 437, the screen's character set, and its Unicode counterparts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

extern const char32_t Cp437ToUnicode[256];

// The code page 437 character for a code point: ASCII as itself, others from
// 128-255 where the code page has them; -1 where it has none.
int Unicode_To_Cp437(char32_t code_point);

void Append_Utf8(std::string& out, char32_t code_point);

// The UTF-8 sequence at the start of s: its length in bytes, with its code
// point in cp; 0 when s ends before the sequence does; -1 when s does not
// start with a valid sequence.
int Decode_Utf8(std::string_view s, char32_t& cp);

// UTF-8 text as code page 437 characters into out, at most max of them;
// characters the code page lacks, and bytes that are no UTF-8, become "?".
// Returns how many were written.
std::size_t Utf8_To_Cp437(std::string_view utf8, char* out, std::size_t max);
