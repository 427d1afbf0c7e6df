// matchkey._core: the record-keying layer for Python. The package around it
// (matchkey/__init__.py) gives these functions their public names and result
// types; this module only turns Python text into UTF-8, keys it and turns the
// results back into Python objects.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "column_keying.h"
#include "common/program_services.h"
#include "key_stop.h"
#include "keying/column_names.h"
#include "keying/record_keys.h"
#include "result_rows.h"
#include "text_arguments.h"

namespace py = pybind11;

namespace {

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
    AddressRow row;
    row.Set(result);
    return Row_Tuple(row);
}

py::tuple Name_Key(py::handle name) {
    std::string_view text;
    TextStore store;
    if (!Text_Of(name.ptr(), text, store, "name", -1)) throw py::error_already_set();
    NameKeyResult result;
    KeyFailure failure;
    Catch_Failure(failure, [&] { Key_Name(text, result); });
    if (failure) Raise_Failure(failure);
    NameRow row;
    row.Set(result);
    return Row_Tuple(row);
}

// ---- Whole columns -------------------------------------------------------------------

using AddressColumns = ResultColumns<AddressRow>;
using NameColumns = ResultColumns<NameRow>;

// The items of every column; the first column sets the number of rows.
template <std::size_t N>
std::array<PyObject* const*, N> All_Column_Items(const std::array<py::handle, N>& columns,
                                                 const std::array<std::string, N>& names, TextStore& store,
                                                 std::size_t& rows) {
    PyObject* first = columns[0].ptr();
    if (!PyList_Check(first) && !PyTuple_Check(first)) {
        PyErr_Format(PyExc_TypeError, "column %s: a list or tuple is needed, not %.200s", names[0].c_str(),
                     Py_TYPE(first)->tp_name);
        throw py::error_already_set();
    }
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(first);
    std::array<PyObject* const*, N> items{};
    for (std::size_t c = 0; c < N; ++c) {
        if (!Column_Items(columns[c].ptr(), count, names[c].c_str(), items[c], store)) throw py::error_already_set();
    }
    rows = static_cast<std::size_t>(count);
    return items;
}

AddressColumns Address_Keys(py::handle line1, py::handle line2, py::handle city, py::handle state, py::handle zip,
                            const py::tuple& names, long jobs) {
    const auto column_names = Column_Names(names);
    TextStore store;
    std::size_t rows = 0;
    const auto items = All_Column_Items<5>({line1, line2, city, state, zip}, column_names, store, rows);
    AddressColumns columns(rows);
    Key_Columns(items, rows, column_names, Jobs_Of(jobs), columns.Rows(),
                [](const std::array<std::string_view, 5>& t, AddressRow& row) {
                    thread_local AddressKeyResult result;
                    Key_Address({t[0], t[1], t[2], t[3], t[4]}, result);
                    row.Set(result);
                });
    return columns;
}

NameColumns Name_Keys(py::handle names_column, const py::str& column_name, long jobs) {
    const std::array<std::string, 1> column_names = {column_name.cast<std::string>()};
    TextStore store;
    std::size_t rows = 0;
    const auto items = All_Column_Items<1>({names_column}, column_names, store, rows);
    NameColumns columns(rows);
    Key_Columns(items, rows, column_names, Jobs_Of(jobs), columns.Rows(),
                [](const std::array<std::string_view, 1>& t, NameRow& row) {
                    NameKeyResult result;
                    Key_Name(t[0], result);
                    row.Set(result);
                });
    return columns;
}

// ---- Columns by name ---------------------------------------------------------------

// The column of a part among names, found as the batch tool finds it:
// (how, column, other), how one of "none", "exact", "folded", "alias",
// "ambiguous"; column and other -1 where there is none.
py::tuple Find_Column_Named(const std::vector<std::string>& names, const std::string& part,
                            const std::optional<std::string>& given) {
    const std::optional<RecordPart> record_part = Part_Named(part);
    if (!record_part) throw py::value_error("no part named " + part);
    const ColumnFound found = Find_Column(names, *record_part, given);
    static constexpr const char* Hows[] = {"none", "exact", "folded", "alias", "ambiguous"};
    return py::make_tuple(Hows[static_cast<std::size_t>(found.Found)], found.Column, found.Other);
}

py::dict Field_Capacities() {
    py::dict capacities;
    capacities["line1"] = Line1Capacity;
    capacities["line2"] = Line2Capacity;
    capacities["city"] = CityCapacity;
    capacities["state"] = StateCapacity;
    capacities["zip"] = ZipCapacity;
    capacities["name"] = NameCapacity;
    return capacities;
}

py::dict Column_Aliases() {
    py::dict aliases;
    for (RecordPart part : RecordParts) {
        py::list names;
        for (std::string_view alias : Part_Aliases(part)) names.append(py::str(alias.data(), alias.size()));
        aliases[py::str(std::string(Part_Name(part)))] = py::tuple(names);
    }
    return aliases;
}

template <class Columns>
void Bind_Columns(py::module_& m, const char* name) {
    py::class_<Columns>(m, name)
        .def("__len__", &Columns::Size)
        .def("row", &Columns::Row_At, py::arg("row"))
        .def("column", &Columns::Column, py::arg("field"));
}

// Sets the heap's capacity in bytes and returns the one before; for tests of
// running out of memory. The calling thread, which keys too, gives back the
// blocks it keeps for reuse, so that the new capacity holds for it as well.
std::size_t Set_Heap_Capacity(std::size_t bytes) {
    const std::size_t before = HeapCapacity;
    HeapCapacity = bytes;
    RecentBlocks.Release();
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
    m.def("find_column", &Find_Column_Named, py::arg("names"), py::arg("part"), py::arg("given"));
    m.attr("FIELD_CAPACITIES") = Field_Capacities();
    m.attr("COLUMN_ALIASES") = Column_Aliases();
}
