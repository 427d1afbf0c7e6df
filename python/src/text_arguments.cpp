#include "text_arguments.h"

#include <cmath>

namespace {

// The items are scattered in memory: fetching a few rows ahead keeps a loop
// over them from waiting on every one.
constexpr Py_ssize_t Ahead = 16;

}  // namespace

TextStore::~TextStore() {
    for (PyObject* object : kept_) {
        if (PyList_CheckExact(object) && Py_REFCNT(object) == 1) {
            // A copied column: let go of its items a few rows ahead, as they
            // were taken, before the list itself.
            PyObject** items = PySequence_Fast_ITEMS(object);
            const Py_ssize_t rows = PyList_GET_SIZE(object);
            for (Py_ssize_t i = 0; i < rows; ++i) {
                if (i + Ahead < rows) __builtin_prefetch(items[i + Ahead], 1);
                Py_CLEAR(items[i]);
            }
        }
        Py_DECREF(object);
    }
}

namespace {

void Name_Place(PyObject* kind, const char* column, Py_ssize_t row, const char* what, PyObject* value) {
    if (row < 0) {
        PyErr_Format(kind, "%s: %s, not %.200s", column, what, Py_TYPE(value)->tp_name);
    } else {
        PyErr_Format(kind, "column %s, row %zd: %s, not %.200s", column, row, what, Py_TYPE(value)->tp_name);
    }
}

}  // namespace

bool Text_Of(PyObject* value, std::string_view& out, TextStore& store, const char* column, Py_ssize_t row) {
    if (PyUnicode_Check(value)) {
        Py_ssize_t size = 0;
        if (const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size)) {
            out = std::string_view(utf8, static_cast<std::size_t>(size));
            return true;
        }
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
        PyErr_Clear();
        PyObject* bytes = PyUnicode_AsEncodedString(value, "utf-8", "surrogateescape");
        if (bytes == nullptr) {
            PyErr_Clear();
            Name_Place(PyExc_ValueError, column, row, "text without lone surrogates is needed", value);
            return false;
        }
        store.Keep(bytes);
        out = std::string_view(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
        return true;
    }
    if (value == Py_None || (PyFloat_Check(value) && std::isnan(PyFloat_AS_DOUBLE(value)))) {
        out = {};
        return true;
    }
    Name_Place(PyExc_TypeError, column, row, "a str, None or NaN is needed", value);
    return false;
}

bool Plain_Text_Of(PyObject* value, std::string_view& out) noexcept {
    // An ASCII str is compact: its text follows the object and, like its
    // length and kind, never changes once made.
    if (PyUnicode_CheckExact(value) && PyUnicode_IS_COMPACT_ASCII(value)) {
        out = std::string_view(static_cast<const char*>(PyUnicode_DATA(value)),
                               static_cast<std::size_t>(PyUnicode_GET_LENGTH(value)));
        return true;
    }
    if (value == Py_None || (PyFloat_CheckExact(value) && std::isnan(PyFloat_AS_DOUBLE(value)))) {
        out = {};
        return true;
    }
    return false;
}

bool Column_Items(PyObject* column, Py_ssize_t rows, const char* name, PyObject* const*& items, TextStore& store) {
    items = nullptr;
    if (column == Py_None) return true;
    if (!PyList_Check(column) && !PyTuple_Check(column)) {
        PyErr_Format(PyExc_TypeError, "column %s: a list or tuple is needed, not %.200s", name,
                     Py_TYPE(column)->tp_name);
        return false;
    }
    if (PySequence_Fast_GET_SIZE(column) != rows) {
        PyErr_Format(PyExc_ValueError, "column %s has %zd rows, the first column %zd", name,
                     PySequence_Fast_GET_SIZE(column), rows);
        return false;
    }
    items = PySequence_Fast_ITEMS(column);
    if (PyTuple_Check(column)) return true;
    PyObject* copy = PyList_New(rows);
    if (copy == nullptr) return false;
    store.Keep(copy);
    for (Py_ssize_t i = 0; i < rows; ++i) {
        if (i + Ahead < rows) __builtin_prefetch(items[i + Ahead], 1);
        Py_INCREF(items[i]);
        PyList_SET_ITEM(copy, i, items[i]);
    }
    items = PySequence_Fast_ITEMS(copy);
    return true;
}
