// The encodings a list may come in besides UTF-8 (--encoding), turned into
// UTF-8 as the input is read, so that everything after reading sees UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class InputEncoding { Utf8, Latin1, Cp1252 };

// "utf-8", "latin1", "cp1252" and the names these go by (case aside:
// utf8, iso-8859-1, windows-1252, ...); nullopt for another.
std::optional<InputEncoding> Input_Encoding_Named(std::string_view name);

// The bytes of text from `from` on, in encoding, as UTF-8 (every byte of
// both single-byte encodings stands for one character: nothing is lost).
void Convert_To_Utf8(std::string& text, std::size_t from, InputEncoding encoding);
