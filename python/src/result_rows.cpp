#include "result_rows.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::uint8_t Copy_Part(char* out, const std::string& part) {
    const std::size_t length = std::min(part.size(), AddressRow::PartBytes);
    std::memcpy(out, part.data(), length);
    return static_cast<std::uint8_t>(length);
}

template <std::size_t N>
PyObject* New_Key_Bytes(const std::array<std::uint8_t, N>& key) {
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(key.data()), N);
}

template <std::size_t N>
PyObject* New_Key_Hex(const std::array<std::uint8_t, N>& key) {
    static constexpr char Digits[] = "0123456789abcdef";
    PyObject* hex = PyUnicode_New(2 * N, 127);
    if (hex == nullptr) return nullptr;
    auto* out = static_cast<Py_UCS1*>(PyUnicode_DATA(hex));
    for (std::size_t i = 0; i < N; ++i) {
        out[2 * i] = static_cast<Py_UCS1>(Digits[key[i] >> 4]);
        out[2 * i + 1] = static_cast<Py_UCS1>(Digits[key[i] & 15]);
    }
    return hex;
}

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
    static_assert(PartBytes >= AddressPartCapacity * MaxUtf8PerCp437);
    std::memcpy(Key.data(), view.Key, AddressKeyBytes);
    // The parts are at most AddressPartCapacity characters: cut so, their
    // room is plain to the compiler too.
    ZipLength = static_cast<std::uint8_t>(Write_Utf8(Zip, view.ZipPart.substr(0, AddressPartCapacity)) - Zip);
    StreetLength =
        static_cast<std::uint8_t>(Write_Utf8(Street, view.StreetPart.substr(0, AddressPartCapacity)) - Street);
    HouseNumber = view.HouseNumber;
    AptSum = view.AptSum;
}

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
