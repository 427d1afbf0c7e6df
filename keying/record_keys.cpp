#include "keying/record_keys.h"

#include <cstdint>
#include <cstring>

#include "common/cp437.h"
#include "matchkey/address_key.h"
#include "matchkey/name_key.h"

namespace {

template <std::size_t N>
void Set_Field(BoundedString<N>& target, std::string_view utf8) {
    target.Length = static_cast<std::uint8_t>(Utf8_To_Cp437(utf8, target.Chars, N));
}

// Code page 437 text back to UTF-8, into out's storage.
void Assign_Utf8(std::string& out, std::string_view cp437) {
    std::uint64_t any = 0;  // the bytes or-ed together, eight at a time
    std::size_t i = 0;
    for (; i + 8 <= cp437.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, cp437.data() + i, 8);
        any |= word;
    }
    if (cp437.size() - i >= 4) {  // the rest as two four-byte words, overlapping
        std::uint32_t first, last;
        std::memcpy(&first, cp437.data() + i, 4);
        std::memcpy(&last, cp437.data() + cp437.size() - 4, 4);
        any |= first | last;
        i = cp437.size();
    }
    for (; i < cp437.size(); ++i) any |= static_cast<unsigned char>(cp437[i]);
    if ((any & 0x8080808080808080u) == 0) {
        out.assign(cp437);
        return;
    }
    out.clear();
    for (char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            Append_Utf8(out, Cp437ToUnicode[byte]);
        }
    }
}

template <std::size_t N, std::size_t M>
void Copy_Key(std::array<std::uint8_t, N>& out, const BoundedString<M>& key) {
    static_assert(N == M);
    std::memcpy(out.data(), key.Chars, N);
}

}  // namespace

void Key_Address(const AddressFields& fields, AddressKeyResult& result) {
    thread_local AddressRecord record;
    Set_Field(record.Line1, fields.Line1);
    Set_Field(record.Line2, fields.Line2);
    Set_Field(record.City, fields.City);
    Set_Field(record.State, fields.State);
    Set_Field(record.Zip, fields.Zip);
    Copy_Key(result.Key, Match_Address(record));
    Assign_Utf8(result.ZipPart, AddressKeyParts.ZipPart.View());
    Assign_Utf8(result.StreetPart, AddressKeyParts.StreetPart.View());
    result.HouseNumber = AddressKeyParts.HouseNumber;
    result.AptSum = AddressKeyParts.AptSum;
}

void Key_Name(std::string_view name, NameKeyResult& result) {
    thread_local Text text;
    Set_Field(text, name);
    Copy_Key(result.Key, Match_Name(text));
}

void Append_Key_Hex(std::string& out, const std::uint8_t* key, std::size_t length) {
    // Both digits of every byte value, made once.
    static const auto Pairs = [] {
        static constexpr char Digits[] = "0123456789abcdef";
        std::array<char, 512> pairs{};
        for (std::size_t b = 0; b < 256; ++b) {
            pairs[2 * b] = Digits[b >> 4];
            pairs[2 * b + 1] = Digits[b & 15];
        }
        return pairs;
    }();
    char hex[64];
    while (length > 0) {
        const std::size_t part = length < 32 ? length : 32;
        for (std::size_t i = 0; i < part; ++i) std::memcpy(hex + 2 * i, &Pairs[2 * std::size_t{key[i]}], 2);
        out.append(hex, 2 * part);
        key += part;
        length -= part;
    }
}
