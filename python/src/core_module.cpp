// matchkey._core: the record-keying layer for Python. The package around it
// (matchkey/__init__.py) gives these functions their public names and result
// types; this module only turns Python text into UTF-8, keys it and turns the
// results back into Python objects.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "common/program_services.h"
#include "key_stop.h"
#include "keying/record_keys.h"
#include "parallel_rows.h"
#include "text_arguments.h"

namespace py = pybind11;

namespace {

// ---- Results as Python objects ------------------------------------------------
// Each returns a new reference, or nullptr with a Python exception set.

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

PyObject* New_Text(const std::string& utf8) {
    return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "strict");
}

// The fields of a result, in the order of the package's AddressKey and
// NameKey.
constexpr std::size_t AddressResultFields = 6;
constexpr std::size_t NameResultFields = 2;

PyObject* Field_Object(const AddressKeyResult& r, std::size_t field) {
    switch (field) {
        case 0: return New_Key_Bytes(r.Key);
        case 1: return New_Key_Hex(r.Key);
        case 2: return New_Text(r.ZipPart);
        case 3: return New_Text(r.StreetPart);
        case 4: return PyLong_FromLong(r.HouseNumber);
        default: return PyLong_FromLong(r.AptSum);
    }
}

PyObject* Field_Object(const NameKeyResult& r, std::size_t field) {
    return field == 0 ? New_Key_Bytes(r.Key) : New_Key_Hex(r.Key);
}

template <std::size_t N, class Result>
py::tuple Result_Tuple(const Result& r) {
    py::tuple tuple(N);
    for (std::size_t f = 0; f < N; ++f) {
        PyObject* object = Field_Object(r, f);
        if (object == nullptr) throw py::error_already_set();
        PyTuple_SET_ITEM(tuple.ptr(), static_cast<Py_ssize_t>(f), object);
    }
    return tuple;
}

// The results of a whole column, kept as computed; each field becomes a
// Python list only when asked for, so that a caller pays for the objects of
// the fields it uses.
template <class Result, std::size_t Fields>
class ResultColumns {
  public:
    explicit ResultColumns(std::size_t rows) : results_(rows) {}
    std::vector<Result>& Results() { return results_; }

    std::size_t Size() const { return results_.size(); }
    py::tuple Row(std::size_t row) const {
        if (row >= results_.size()) throw py::index_error("row out of range");
        return Result_Tuple<Fields>(results_[row]);
    }
    // A new list of one field over every row.
    py::list Column(std::size_t field) const {
        if (field >= Fields) throw py::index_error("no such field");
        py::list list(results_.size());
        for (std::size_t row = 0; row < results_.size(); ++row) {
            PyObject* object = Field_Object(results_[row], field);
            if (object == nullptr) throw py::error_already_set();
            PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(row), object);
        }
        return list;
    }

  private:
    std::vector<Result> results_;
};
using AddressColumns = ResultColumns<AddressKeyResult, AddressResultFields>;
using NameColumns = ResultColumns<NameKeyResult, NameResultFields>;

// ---- Arguments ------------------------------------------------------------------

constexpr std::array<const char*, 5> AddressFieldNames = {"line1", "line2", "city", "state", "zip"};

unsigned Jobs_Of(long jobs) {
    if (jobs > 0) return static_cast<unsigned>(jobs);
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

std::array<std::string, 5> Column_Names(const py::tuple& names) {
    std::array<std::string, 5> out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = i < names.size() ? py::str(names[i]).cast<std::string>() : AddressFieldNames[i];
    }
    return out;
}

// ---- One record -------------------------------------------------------------------

py::tuple Address_Key(py::handle line1, py::handle line2, py::handle city, py::handle state, py::handle zip) {
    const std::array<py::handle, 5> values = {line1, line2, city, state, zip};
    std::array<std::string_view, 5> texts;
    TextStore store;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!Text_Of(values[i].ptr(), texts[i], store, AddressFieldNames[i], -1)) throw py::error_already_set();
    }
    AddressKeyResult result;
    KeyFailure failure;
    Catch_Failure(failure, [&] { Key_Address({texts[0], texts[1], texts[2], texts[3], texts[4]}, result); });
    if (failure) Raise_Failure(failure);
    return Result_Tuple<AddressResultFields>(result);
}

py::tuple Name_Key(py::handle name) {
    std::string_view text;
    TextStore store;
    if (!Text_Of(name.ptr(), text, store, "name", -1)) throw py::error_already_set();
    NameKeyResult result;
    KeyFailure failure;
    Catch_Failure(failure, [&] { Key_Name(text, result); });
    if (failure) Raise_Failure(failure);
    return Result_Tuple<NameResultFields>(result);
}

// ---- Whole columns -------------------------------------------------------------------

// The texts of every column; the first column sets the number of rows.
std::vector<std::vector<std::string_view>> All_Column_Texts(const std::vector<py::handle>& columns,
                                                            const std::array<std::string, 5>& names,
                                                            TextStore& store) {
    PyObject* first = columns[0].ptr();
    if (!PyList_Check(first) && !PyTuple_Check(first)) {
        PyErr_Format(PyExc_TypeError, "column %s: a list or tuple is needed, not %.200s", names[0].c_str(),
                     Py_TYPE(first)->tp_name);
        throw py::error_already_set();
    }
    const Py_ssize_t rows = PySequence_Fast_GET_SIZE(first);
    std::vector<std::vector<std::string_view>> texts(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!Column_Texts(columns[c].ptr(), rows, names[c].c_str(), texts[c], store)) throw py::error_already_set();
    }
    return texts;
}

AddressColumns Address_Keys(py::handle line1, py::handle line2, py::handle city, py::handle state, py::handle zip,
                            const py::tuple& names, long jobs) {
    const auto column_names = Column_Names(names);
    TextStore store;
    const auto texts = All_Column_Texts({line1, line2, city, state, zip}, column_names, store);
    AddressColumns columns(texts[0].size());
    auto& results = columns.Results();
    KeyFailure failure;
    const bool keyed = Key_Rows(results.size(), Jobs_Of(jobs), [&](std::size_t begin, std::size_t end) {
        for (std::size_t row = begin; row < end; ++row) {
            Key_Address({texts[0][row], texts[1][row], texts[2][row], texts[3][row], texts[4][row]}, results[row]);
        }
    }, failure);
    if (!keyed) Raise_Failure(failure);
    return columns;
}

NameColumns Name_Keys(py::handle names_column, const py::str& column_name, long jobs) {
    std::array<std::string, 5> column_names;
    column_names[0] = column_name.cast<std::string>();
    TextStore store;
    const auto texts = All_Column_Texts({names_column}, column_names, store);
    NameColumns columns(texts[0].size());
    auto& results = columns.Results();
    KeyFailure failure;
    const bool keyed = Key_Rows(results.size(), Jobs_Of(jobs), [&](std::size_t begin, std::size_t end) {
        for (std::size_t row = begin; row < end; ++row) Key_Name(texts[0][row], results[row]);
    }, failure);
    if (!keyed) Raise_Failure(failure);
    return columns;
}

template <class Columns>
void Bind_Columns(py::module_& m, const char* name) {
    py::class_<Columns>(m, name)
        .def("__len__", &Columns::Size)
        .def("row", &Columns::Row, py::arg("row"))
        .def("column", &Columns::Column, py::arg("field"));
}

// Sets the heap's capacity in bytes and returns the one before; for tests of
// running out of memory.
std::size_t Set_Heap_Capacity(std::size_t bytes) {
    const std::size_t before = HeapCapacity;
    HeapCapacity = bytes;
    return before;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    Install_Throwing_Stop();
    m.doc() = "Match keys from the record-keying layer; use the matchkey package, not this module.";
    Bind_Columns<AddressColumns>(m, "AddressColumns");
    Bind_Columns<NameColumns>(m, "NameColumns");
    m.def("address_key", &Address_Key, py::arg("line1"), py::arg("line2"), py::arg("city"), py::arg("state"),
          py::arg("zip"));
    m.def("name_key", &Name_Key, py::arg("name"));
    m.def("address_keys", &Address_Keys, py::arg("line1"), py::arg("line2"), py::arg("city"), py::arg("state"),
          py::arg("zip"), py::arg("names"), py::arg("jobs"));
    m.def("name_keys", &Name_Keys, py::arg("names"), py::arg("name"), py::arg("jobs"));
    m.def("_set_heap_capacity", &Set_Heap_Capacity, py::arg("bytes"));
    m.attr("ADDRESS_KEY_BYTES") = AddressKeyBytes;
    m.attr("NAME_KEY_BYTES") = NameKeyBytes;
}
