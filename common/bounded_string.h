// A text of fixed capacity N (1..255): a length and N character positions,
// the layout of a length-prefixed string. Characters are code page 437 bytes.
//
// Assigning a longer text keeps its first N characters. Assignment writes only
// the positions it needs: positions beyond the new length keep what they held,
// and some callers read them (the street part of the address key does).
//
// A new string of up to ZeroedCapacity characters starts with every position
// zero. A larger one (a working text) leaves the positions beyond its length
// unset, like a local string variable, so that the many temporary texts of a
// key computation cost only the characters they hold: never read the storage
// beyond the length of such a string.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace matchkey {

inline constexpr std::size_t ZeroedCapacity = 16;

template <std::size_t N>
struct BoundedString {
    static_assert(N >= 1 && N <= 255, "a BoundedString holds 1 to 255 characters");
    static constexpr std::size_t Capacity = N;

    std::uint8_t Length;
    char Chars[N];  // Chars[0] is position 1

    constexpr BoundedString() { Clear_Storage(); }
    // Leaves length and storage unset, whatever the capacity, for slot storage
    // that is filled before it is read (the word table's slots).
    struct UnsetStorage {};
    explicit constexpr BoundedString(UnsetStorage) {}
    constexpr BoundedString(std::string_view text) {
        Clear_Storage();
        Assign(text);
    }
    constexpr BoundedString(const char* text) : BoundedString(std::string_view(text)) {}
    constexpr BoundedString(const BoundedString& other) : BoundedString(other.View()) {}
    template <std::size_t M>
    constexpr BoundedString(const BoundedString<M>& other) : BoundedString(other.View()) {}

    constexpr BoundedString& operator=(const BoundedString& other) {
        Assign(other.View());
        return *this;
    }
    template <std::size_t M>
    constexpr BoundedString& operator=(const BoundedString<M>& other) {
        Assign(other.View());
        return *this;
    }
    constexpr BoundedString& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    constexpr BoundedString& operator=(const char* text) {
        Assign(std::string_view(text));
        return *this;
    }

    // Writes the first N characters of text from position 1 and sets the length.
    // The source may overlap this string's own storage.
    constexpr void Assign(std::string_view text) {
        const std::size_t n = std::min(text.size(), N);
        // Short strings: a plain loop beats a library call. A source that lies
        // in this string starts at or after Chars, so copying forward is safe.
        if (std::is_constant_evaluated() || N <= 16) {
            for (std::size_t i = 0; i < n; ++i) Chars[i] = text[i];
        } else if (n > 0) {
            std::memmove(Chars, text.data(), n);
        }
        Length = static_cast<std::uint8_t>(n);
    }

    // Appends what still fits; the rest is cut.
    constexpr void Append(std::string_view text) {
        const std::size_t n = std::min(text.size(), N - Length);
        for (std::size_t i = 0; i < n; ++i) Chars[Length + i] = text[i];
        Length = static_cast<std::uint8_t>(Length + n);
    }
    constexpr void Append(char c) {
        if (Length < N) Chars[Length++] = c;
    }

    constexpr void Clear_Storage() {
        Length = 0;
        if constexpr (N <= ZeroedCapacity) {
            for (char& c : Chars) c = 0;
        }
    }

    constexpr std::string_view View() const { return {Chars, Length}; }
    std::string Str() const { return std::string(View()); }
    constexpr operator std::string_view() const { return View(); }

    constexpr bool Empty() const { return Length == 0; }
};

template <std::size_t N, std::size_t M>
constexpr bool operator==(const BoundedString<N>& a, const BoundedString<M>& b) {
    return a.View() == b.View();
}
template <std::size_t N>
constexpr bool operator==(const BoundedString<N>& a, std::string_view b) {
    return a.View() == b;
}
template <std::size_t N>
constexpr bool operator==(const BoundedString<N>& a, const char* b) {
    return a.View() == std::string_view(b);
}

// The text passed between operations unless a caller says otherwise.
using Text = BoundedString<255>;

}  // namespace matchkey
