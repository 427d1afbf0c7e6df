/*
 * Picks between a full name and its parts, for parsing and for the key text, by the Parts flag.
 */
#include "name_columns.h"

using namespace matchkey;

NameFields Name_Fields(const NameTexts& name) {
    if (!name.Parts) return {name.Full, {}, {}, {}, {}};
    return {{}, name.First, name.Middle, name.Last, name.Suffix};
}

std::string_view Name_Key_Text(const NameTexts& name, std::string& joined) {
    if (!name.Parts) return name.Full;
    return Joined_Name_Parts(Name_Fields(name), joined);
}
