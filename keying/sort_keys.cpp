/*
 * Builds byte-string keys by appending parts; to make one part descending, a caller notes the
 * key's size before appending it and inverts from there.
 */
#include "keying/sort_keys.h"

namespace matchkey {

void Append_Key_Number(std::string& key, std::uint64_t n) {
    for (int shift = 56; shift >= 0; shift -= 8) key += static_cast<char>(n >> shift & 0xFF);
}

void Append_Key_Text(std::string& key, std::string_view text) {
    for (char c : text) {
        key += c;
        if (c == '\0') key += '\1';
    }
    key.append(2, '\0');
}

void Invert_Key_From(std::string& key, std::size_t from) {
    for (std::size_t i = from; i < key.size(); ++i) key[i] = static_cast<char>(~key[i]);
}

std::uint64_t Key_Number_At(std::string_view key, std::size_t at) {
    std::uint64_t n = 0;
    // Without the unsigned cast, a byte from 0x80 up could sign-extend and overwrite the higher
    // bytes.
    for (std::size_t i = 0; i < 8; ++i) n = n << 8 | static_cast<unsigned char>(key[at + i]);
    return n;
}

}  // namespace matchkey
