// A name as a frame's columns give it: one full-name column, or the columns
// of its parts (first, middle, last, suffix), read as the batch tool reads
// them: the parts to the keying layer's parsing, and the name key made of
// them one after the other.
#pragma once

#include <string>
#include <string_view>

#include "keying/name_parts.h"

struct NameTexts {
    std::string_view Full, First, Middle, Last, Suffix;
    bool Parts = false;  // the parts' columns are read, not Full
};

matchkey::NameFields Name_Fields(const NameTexts& name);

// The text the name key is made of: Full, or the parts that are not empty
// with a blank between; joined holds it where it is made.
std::string_view Name_Key_Text(const NameTexts& name, std::string& joined);
