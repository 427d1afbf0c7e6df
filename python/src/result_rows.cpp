/*
 * Fills fixed-size rows from key results using plain memory only, and later turns one field of a
 * row at a time into a new Python object. Each text part is a buffer with a length beside it and
 * no terminator, so the Set methods and Field_Object must agree on those lengths. Filling a row
 * touches no Python object, while making an object needs the GIL.
 */
#include "result_rows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

using namespace matchkey;

namespace {

// Cuts a longer part at PartBytes, counted in bytes and not in characters. Bytes of out past the
// returned length stay as they were, so they must not be read.
std::uint8_t Copy_Part(char* out, std::string_view part) {
    const std::size_t length = std::min(part.size(), AddressRow::PartBytes);
    std::memcpy(out, part.data(), length);
    return static_cast<std::uint8_t>(length);
}

// A part in code page 437 as UTF-8, made in room enough for Write_Utf8's
// stores of whole words.
std::uint8_t Copy_Cp437_Part(char* out, std::string_view cp437) {
    char utf8[AddressPartCapacity * MaxUtf8PerCp437 + 16];
    // The substr holds the input to the number of characters the buffer is sized for.
    const char* end = Write_Utf8(utf8, cp437.substr(0, AddressPartCapacity));
    return Copy_Part(out, std::string_view(utf8, static_cast<std::size_t>(end - utf8)));
}

template <std::size_t N>
PyObject* New_Key_Bytes(const std::array<std::uint8_t, N>& key) {
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(key.data()), N);
}

template <std::size_t N>
PyObject* New_Key_Hex(const std::array<std::uint8_t, N>& key) {
    static constexpr char Digits[] = "0123456789abcdef";
    // A highest character of 127 gives an ASCII str with one byte per character, which is why the
    // digits can be written straight into its data as Py_UCS1.
    PyObject* hex = PyUnicode_New(2 * N, 127);
    if (hex == nullptr) return nullptr;
    auto* out = static_cast<Py_UCS1*>(PyUnicode_DATA(hex));
    for (std::size_t i = 0; i < N; ++i) {
        // High half first: the byte 0x3A becomes "3a".
        out[2 * i] = static_cast<Py_UCS1>(Digits[key[i] >> 4]);
        out[2 * i + 1] = static_cast<Py_UCS1>(Digits[key[i] & 15]);
    }
    return hex;
}

// Bytes that are not valid UTF-8 give nullptr with a UnicodeDecodeError set rather than
// replacement characters.
PyObject* New_Text(const char* utf8, std::uint8_t length) { return PyUnicode_DecodeUTF8(utf8, length, "strict"); }

}  // namespace

void AddressRow::Set(const AddressKeyResult& result) {
    Key = result.Key;
    ZipLength = Copy_Part(Zip, result.ZipPart);
    StreetLength = Copy_Part(Street, result.StreetPart);
    HouseNumber = result.HouseNumber;
    AptSum = result.AptSum;
}

void AddressRow::Set(const AddressKeyView& view) {
    // The longest converted part must fit a row's buffer, or Copy_Part could cut it in the middle
    // of a character.
    static_assert(PartBytes >= AddressPartCapacity * MaxUtf8PerCp437);
    std::memcpy(Key.data(), view.Key, AddressKeyBytes);
    ZipLength = Copy_Cp437_Part(Zip, view.ZipPart);
    StreetLength = Copy_Cp437_Part(Street, view.StreetPart);
    HouseNumber = view.HouseNumber;
    AptSum = view.AptSum;
}

// The numbers follow the order listed at AddressRow::Fields, and changing one means changing both.
// The default stands for field 5 and would also take any larger number, so callers keep field
// below Fields, as Row_Tuple and Field_List do.
PyObject* Field_Object(const AddressRow& row, std::size_t field) {
    switch (field) {
        case 0: return New_Key_Bytes(row.Key);
        case 1: return New_Key_Hex(row.Key);
        case 2: return New_Text(row.Zip, row.ZipLength);
        case 3: return New_Text(row.Street, row.StreetLength);
        case 4: return PyLong_FromLong(row.HouseNumber);
        default: return PyLong_FromLong(row.AptSum);
    }
}

PyObject* Field_Object(const NameRow& row, std::size_t field) {
    return field == 0 ? New_Key_Bytes(row.Key) : New_Key_Hex(row.Key);
}
