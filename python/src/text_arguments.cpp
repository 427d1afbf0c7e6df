#include "text_arguments.h"

#include <cmath>

TextStore::~TextStore() {
    for (PyObject* object : kept_) Py_DECREF(object);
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

bool Column_Texts(PyObject* column, Py_ssize_t rows, const char* name, std::vector<std::string_view>& out,
                  TextStore& store) {
    out.assign(static_cast<std::size_t>(rows), std::string_view());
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
    // Items of a list are kept by a copy, which holds the texts while they
    // are keyed without the GIL, whatever another thread does to the caller's
    // list meanwhile. A tuple cannot change.
    PyObject* const* items = PySequence_Fast_ITEMS(column);
    PyObject* copy = nullptr;
    if (PyList_Check(column)) {
        copy = PyList_New(rows);
        if (copy == nullptr) return false;
        store.Keep(copy);
    }
    // The objects are scattered in memory: fetching a few rows ahead keeps
    // this loop from waiting on every one of them.
    constexpr Py_ssize_t Ahead = 16;
    for (Py_ssize_t i = 0; i < rows; ++i) {
        if (i + Ahead < rows) __builtin_prefetch(items[i + Ahead]);
        PyObject* value = items[i];
        if (copy != nullptr) {
            Py_INCREF(value);
            PyList_SET_ITEM(copy, i, value);
        }
        if (!Text_Of(value, out[static_cast<std::size_t>(i)], store, name, i)) return false;
    }
    return true;
}
