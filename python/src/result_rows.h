// Key results as the extension keeps them for a whole column, and as Python
// objects. A column's results are kept in compact rows and become Python
// objects only when a field is asked for, so that a caller pays for the
// objects of the fields it uses.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "keying/record_keys.h"

// An address key result in fixed space: the parts are at most five code
// page 437 characters, so at most 15 bytes of UTF-8.
struct AddressRow {
    static constexpr std::size_t Fields = 6;  // key, hex, zip_part, street_part, house_number, apt_sum
    static constexpr std::size_t PartBytes = 15;
    std::array<std::uint8_t, matchkey::AddressKeyBytes> Key;
    std::uint8_t ZipLength;
    std::uint8_t StreetLength;
    char Zip[PartBytes];
    char Street[PartBytes];
    std::int32_t HouseNumber;
    std::int32_t AptSum;

    void Set(const matchkey::AddressKeyResult& result);
    void Set(const matchkey::AddressKeyView& view);  // its parts made UTF-8
};

struct NameRow {
    static constexpr std::size_t Fields = 2;  // key, hex
    std::array<std::uint8_t, matchkey::NameKeyBytes> Key;

    void Set(const matchkey::NameKeyResult& result) { Key = result.Key; }
};

// Field field of a row as a new Python object; nullptr with a Python
// exception set.
PyObject* Field_Object(const AddressRow& row, std::size_t field);
PyObject* Field_Object(const NameRow& row, std::size_t field);

// Every field of a row as a tuple.
template <class Row>
pybind11::tuple Row_Tuple(const Row& row) {
    pybind11::tuple tuple(Row::Fields);
    for (std::size_t f = 0; f < Row::Fields; ++f) {
        PyObject* object = Field_Object(row, f);
        if (object == nullptr) throw pybind11::error_already_set();
        PyTuple_SET_ITEM(tuple.ptr(), static_cast<Py_ssize_t>(f), object);
    }
    return tuple;
}

// A new list of one field of rows [0, size), each made by Field_Object.
template <class Row>
pybind11::list Field_List(const Row* rows, std::size_t size, std::size_t field) {
    if (field >= Row::Fields) throw pybind11::index_error("no such field");
    pybind11::list list(size);
    for (std::size_t row = 0; row < size; ++row) {
        PyObject* object = Field_Object(rows[row], field);
        if (object == nullptr) throw pybind11::error_already_set();
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(row), object);
    }
    return list;
}

// The results of a whole column.
template <class Row>
class ResultColumns {
  public:
    // The rows start unset: the keying threads write each one, and touch its
    // memory first.
    explicit ResultColumns(std::size_t rows) : rows_(new Row[rows]), size_(rows) {}
    Row* Rows() { return rows_.get(); }

    std::size_t Size() const { return size_; }
    pybind11::tuple Row_At(std::size_t row) const {
        if (row >= size_) throw pybind11::index_error("row out of range");
        return Row_Tuple(rows_[row]);
    }
    // A new list of one field over every row.
    pybind11::list Column(std::size_t field) const { return Field_List(rows_.get(), size_, field); }

  private:
    std::unique_ptr<Row[]> rows_;
    std::size_t size_;
};
