#include "keying/record_keys.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/cp437.h"
#include "matchkey/address_key.h"
#include "matchkey/name_key.h"

namespace matchkey {

namespace {

// The field converted and cut to capacity characters.
template <std::size_t Capacity, std::size_t N>
void Set_Field(BoundedString<N>& target, std::string_view utf8) {
    static_assert(Capacity <= N);
    target.Length = static_cast<std::uint8_t>(Utf8_To_Cp437(utf8, target.Chars, Capacity));
}

// Code page 437 text back to UTF-8, into out's storage.
void Assign_Utf8(std::string& out, std::string_view cp437) {
    out.resize(cp437.size() * MaxUtf8PerCp437);
    out.resize(static_cast<std::size_t>(Write_Utf8(out.data(), cp437) - out.data()));
}

// Both hexadecimal digits of every byte value.
constexpr auto HexPairs = [] {
    constexpr char Digits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (std::size_t b = 0; b < 256; ++b) {
        pairs[2 * b] = Digits[b >> 4];
        pairs[2 * b + 1] = Digits[b & 15];
    }
    return pairs;
}();

template <std::size_t N, std::size_t M>
void Copy_Key(std::array<std::uint8_t, N>& out, const BoundedString<M>& key) {
    static_assert(N == M);
    std::memcpy(out.data(), key.Chars, N);
}

}  // namespace

void Key_Address(const AddressFields& fields, AddressKeyView& result) {
    thread_local AddressRecord record;
    // City and state never enter the key: only the lines and the zip are converted.
    Set_Field<Line1Capacity>(record.Line1, fields.Line1);
    Set_Field<Line2Capacity>(record.Line2, fields.Line2);
    Set_Field<ZipCapacity>(record.Zip, fields.Zip);
    // The key is made in place, not copied: the key code stores it a byte
    // at a time, and a copy's wider loads right after would wait for those
    // stores to finish. A reader a little later finds them done.
    // The parts in storage of this function's own, which nothing else
    // keys into: the views stay as they are until the next call here.
    thread_local constinit AddressKeyPartsState parts;
    thread_local constinit AddressKey key;
    ::new (static_cast<void*>(&key)) AddressKey(Match_Address(record, parts));
    static_assert(std::is_trivially_destructible_v<AddressKey> && sizeof key.Chars == AddressKeyBytes);
    result.Key = reinterpret_cast<const std::uint8_t*>(key.Chars);
    static_assert(decltype(parts.ZipPart)::Capacity <= AddressPartCapacity &&
                  decltype(parts.StreetPart)::Capacity <= AddressPartCapacity);
    result.ZipPart = parts.ZipPart.View();
    result.StreetPart = parts.StreetPart.View();
    result.HouseNumber = parts.HouseNumber;
    result.AptSum = parts.AptSum;
}

void Key_Address(const AddressFields& fields, AddressKeyResult& result) {
    AddressKeyView view;
    Key_Address(fields, view);
    std::memcpy(result.Key.data(), view.Key, AddressKeyBytes);
    Assign_Utf8(result.ZipPart, view.ZipPart);
    Assign_Utf8(result.StreetPart, view.StreetPart);
    result.HouseNumber = view.HouseNumber;
    result.AptSum = view.AptSum;
}

std::string Cp437_Text(std::string_view utf8) {
    std::string text(utf8.size(), '\0');  // never more characters than bytes
    text.resize(Utf8_To_Cp437(utf8, text.data(), text.size()));
    return text;
}

void Key_Name(std::string_view name, NameKeyResult& result) {
    thread_local Text text;
    Set_Field<NameCapacity>(text, name);
    Copy_Key(result.Key, Match_Name(text));
}

char* Write_Utf8_Each(char* out, std::string_view cp437) {
    for (char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            *out++ = c;
        } else {
            out = Encode_Utf8(out, Cp437ToUnicode[byte]);
        }
    }
    return out;
}

namespace {

// Inline, so that the callers with a key's fixed length have it worked out.
inline char* Hex_Of(char* out, const std::uint8_t* key, std::size_t length) {
#if defined(__SSE2__)
    if (length >= 8) {
        // Eight bytes at a time, their nibbles side by side, each made a
        // digit; the last eight overlap the ones before.
        const auto eight = [](char* to, const std::uint8_t* from) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
            const __m128i low4 = _mm_set1_epi8(0x0F);
            const __m128i nibbles =
                _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), low4), _mm_and_si128(bytes, low4));
            const __m128i digits =
                _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')),
                             _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), digits);
        };
        for (std::size_t i = 0; i + 8 < length; i += 8) eight(out + 2 * i, key + i);
        eight(out + 2 * (length - 8), key + length - 8);
        return out + 2 * length;
    }
#endif
    for (std::size_t i = 0; i < length; ++i) std::memcpy(out + 2 * i, &HexPairs[2 * std::size_t{key[i]}], 2);
    return out + 2 * length;
}

}  // namespace

char* Write_Key_Hex(char* out, const std::uint8_t* key, std::size_t length) { return Hex_Of(out, key, length); }
char* Write_Address_Key_Hex(char* out, const std::uint8_t* key) { return Hex_Of(out, key, AddressKeyBytes); }

void Append_Key_Hex(std::string& out, const std::uint8_t* key, std::size_t length) {
    const std::size_t old = out.size();
    out.resize(old + 2 * length);
    Write_Key_Hex(out.data() + old, key, length);
}

}  // namespace matchkey
