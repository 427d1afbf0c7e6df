#include "keying/record_keys.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/cp437.h"
#include "matchkey/address_key.h"
#include "matchkey/name_key.h"

namespace {

// Copies n bytes in words of 8, then 4, 2 and 1 bytes, none overlapping
// another: a later load of any of these words then takes it straight from
// the store, where a load over two overlapping stores must wait for both.
// The keys are copied so; Write_Key_Hex loads them so.
void Copy_In_Pieces(void* to, const void* from, std::size_t n) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    for (; n >= 8; n -= 8, in += 8, out += 8) std::memcpy(out, in, 8);
    if (n >= 4) std::memcpy(out, in, 4), n -= 4, in += 4, out += 4;
    if (n >= 2) std::memcpy(out, in, 2), n -= 2, in += 2, out += 2;
    if (n >= 1) *out = *in;
}

// Up to 8 bytes as one word, the first lowest, loaded as Copy_In_Pieces stores them.
std::uint64_t Load_In_Pieces(const std::uint8_t* in, std::size_t n) {
    std::uint64_t word = 0;
    unsigned shift = 0;
    if (n >= 8) {
        std::memcpy(&word, in, 8);
        return word;
    }
    if (n >= 4) {
        std::uint32_t piece;
        std::memcpy(&piece, in, 4);
        word = piece, shift = 32, n -= 4, in += 4;
    }
    if (n >= 2) {
        std::uint16_t piece;
        std::memcpy(&piece, in, 2);
        word |= std::uint64_t{piece} << shift, shift += 16, n -= 2, in += 2;
    }
    if (n >= 1) word |= std::uint64_t{*in} << shift;
    return word;
}

template <std::size_t N>
void Set_Field(BoundedString<N>& target, std::string_view utf8) {
    target.Length = static_cast<std::uint8_t>(Utf8_To_Cp437(utf8, target.Chars, N));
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
    Copy_In_Pieces(out.data(), key.Chars, N);
}

}  // namespace

void Key_Address(const AddressFields& fields, AddressKeyView& result) {
    thread_local AddressRecord record;
    Set_Field(record.Line1, fields.Line1);
    Set_Field(record.Line2, fields.Line2);
    Set_Field(record.City, fields.City);
    Set_Field(record.State, fields.State);
    Set_Field(record.Zip, fields.Zip);
    Copy_Key(result.Key, Match_Address(record));
    static_assert(decltype(AddressKeyParts.ZipPart)::Capacity <= AddressPartCapacity &&
                  decltype(AddressKeyParts.StreetPart)::Capacity <= AddressPartCapacity);
    result.ZipPart = AddressKeyParts.ZipPart.View();
    result.StreetPart = AddressKeyParts.StreetPart.View();
    result.HouseNumber = AddressKeyParts.HouseNumber;
    result.AptSum = AddressKeyParts.AptSum;
}

void Key_Address(const AddressFields& fields, AddressKeyResult& result) {
    AddressKeyView view;
    Key_Address(fields, view);
    result.Key = view.Key;
    Assign_Utf8(result.ZipPart, view.ZipPart);
    Assign_Utf8(result.StreetPart, view.StreetPart);
    result.HouseNumber = view.HouseNumber;
    result.AptSum = view.AptSum;
}

void Key_Name(std::string_view name, NameKeyResult& result) {
    thread_local Text text;
    Set_Field(text, name);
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
#if defined(__SSE2__) && (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
    if (length >= 8) {
        // Eight bytes at a time, their nibbles side by side, each made a
        // digit; the last eight overlap the ones before.
        const auto eight = [](char* to, std::uint64_t bytes8) {
            const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(bytes8));
            const __m128i low4 = _mm_set1_epi8(0x0F);
            const __m128i nibbles =
                _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), low4), _mm_and_si128(bytes, low4));
            const __m128i digits = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')),
                                                _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)),
                                                              _mm_set1_epi8('a' - '0' - 10)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), digits);
        };
        std::uint64_t word = 0;
        std::size_t i = 0;
        for (; i + 8 <= length; i += 8) {
            word = Load_In_Pieces(key + i, 8);
            eight(out + 2 * i, word);
        }
        if (const std::size_t rest = length - i; rest > 0) {
            const std::uint64_t last = Load_In_Pieces(key + i, rest);
            eight(out + 2 * (length - 8), word >> (8 * rest) | last << (8 * (8 - rest)));
        }
        return out + 2 * length;
    }
#endif
    for (std::size_t i = 0; i < length; ++i) std::memcpy(out + 2 * i, &HexPairs[2 * std::size_t{key[i]}], 2);
    return out + 2 * length;
}

}  // namespace

char* Write_Key_Hex(char* out, const std::uint8_t* key, std::size_t length) { return Hex_Of(out, key, length); }
char* Write_Key_Hex(char* out, const std::array<std::uint8_t, AddressKeyBytes>& key) {
    return Hex_Of(out, key.data(), AddressKeyBytes);
}
char* Write_Key_Hex(char* out, const std::array<std::uint8_t, NameKeyBytes>& key) {
    return Hex_Of(out, key.data(), NameKeyBytes);
}

void Append_Key_Hex(std::string& out, const std::uint8_t* key, std::size_t length) {
    const std::size_t old = out.size();
    out.resize(old + 2 * length);
    Write_Key_Hex(out.data() + old, key, length);
}
