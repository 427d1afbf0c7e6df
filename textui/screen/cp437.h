// Code page 437, the screen's character set, and its Unicode counterparts.
#pragma once

#include <string>

extern const char32_t Cp437ToUnicode[256];

// The code page 437 character for a code point: ASCII as itself, others from
// 128-255 where the code page has them; -1 where it has none.
int Unicode_To_Cp437(char32_t code_point);

void Append_Utf8(std::string& out, char32_t code_point);
