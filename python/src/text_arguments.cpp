#include "text_arguments.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "common/cp437.h"

using namespace matchkey;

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

// The type of pandas' missing value pd.NA, once one was seen (the package
// needs no pandas of its own), kept for good; read without the GIL.
std::atomic<PyTypeObject*> PandasMissingType{nullptr};

bool Is_Pandas_Missing(PyObject* value) { return Py_TYPE(value) == PandasMissingType.load(std::memory_order_acquire); }

// With the GIL held: whether value is pd.NA, by its type's name and module.
bool Find_Pandas_Missing(PyObject* value) {
    if (Is_Pandas_Missing(value)) return true;
    PyTypeObject* type = Py_TYPE(value);
    const char* dot = std::strrchr(type->tp_name, '.');
    if (std::strcmp(dot == nullptr ? type->tp_name : dot + 1, "NAType") != 0) return false;
    PyObject* module = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__");
    if (module == nullptr) {
        PyErr_Clear();
        return false;
    }
    const bool found = PyUnicode_Check(module) && PyUnicode_CompareWithASCIIString(module, "pandas._libs.missing") == 0;
    Py_DECREF(module);
    if (found) {
        Py_INCREF(type);
        PandasMissingType.store(type, std::memory_order_release);
    }
    return found;
}

// A str whose characters are in place; only strs made by the C API's long
// deprecated calls are not, and Python 3.12 has none.
bool Is_Ready(PyObject* str) {
#if PY_VERSION_HEX < 0x030C0000
    return PyUnicode_IS_READY(str);
#else
    (void)str;
    return true;
#endif
}

bool Make_Ready(PyObject* str) {
#if PY_VERSION_HEX < 0x030C0000
    return PyUnicode_READY(str) == 0;
#else
    (void)str;
    return true;
#endif
}

bool Is_Missing(PyObject* value) {
    return value == Py_None || (PyFloat_Check(value) && std::isnan(PyFloat_AS_DOUBLE(value))) ||
           Find_Pandas_Missing(value);
}

// The characters as UTF-8 into out; a surrogate from the surrogateescape
// handler (U+DC80 to U+DCFF) gives back its byte. False on any other lone
// surrogate, which no UTF-8 holds.
template <class Char>
bool Utf8_Of_Characters(const Char* chars, std::size_t length, std::string& out) {
    out.resize(length * (sizeof(Char) == 1 ? 2 : sizeof(Char) == 2 ? 3 : 4));  // the most one character takes
    char* at = out.data();
    for (std::size_t i = 0; i < length; ++i) {
        const Py_UCS4 c = chars[i];
        if (c < 0x80) {
            *at++ = static_cast<char>(c);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (c < 0xDC80 || c > 0xDCFF) return false;
            *at++ = static_cast<char>(c - 0xDC00);
        } else {
            at = Encode_Utf8(at, c);
        }
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return true;
}

// The text of a ready str: an ASCII one in place, any other as UTF-8 in
// buffer. Its characters, length and kind never change once it is made.
bool Str_Text(PyObject* str, std::string_view& out, std::string& buffer) {
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
    const void* data = PyUnicode_DATA(str);
    if (PyUnicode_IS_ASCII(str)) {
        out = std::string_view(static_cast<const char*>(data), length);
        return true;
    }
    bool whole = false;
    switch (PyUnicode_KIND(str)) {
        case PyUnicode_1BYTE_KIND: whole = Utf8_Of_Characters(static_cast<const Py_UCS1*>(data), length, buffer); break;
        case PyUnicode_2BYTE_KIND: whole = Utf8_Of_Characters(static_cast<const Py_UCS2*>(data), length, buffer); break;
        default: whole = Utf8_Of_Characters(static_cast<const Py_UCS4*>(data), length, buffer); break;
    }
    out = buffer;
    return whole;
}

}  // namespace

bool Text_Of(PyObject* value, std::string_view& out, TextStore& store, const char* column, Py_ssize_t row) {
    if (PyUnicode_Check(value)) {
        if (!Make_Ready(value)) return false;
        if (!Str_Text(value, out, store.New_Text())) {
            Name_Place(PyExc_ValueError, column, row, "text without lone surrogates is needed", value);
            return false;
        }
        return true;
    }
    if (Is_Missing(value)) {
        out = {};
        return true;
    }
    Name_Place(PyExc_TypeError, column, row, "a str, None, NaN or NA is needed", value);
    return false;
}

bool Plain_Text_Of(PyObject* value, std::string_view& out, std::string& buffer) {
    if (PyUnicode_CheckExact(value) && Is_Ready(value)) return Str_Text(value, out, buffer);
    if (value == Py_None || (PyFloat_CheckExact(value) && std::isnan(PyFloat_AS_DOUBLE(value))) ||
        Is_Pandas_Missing(value)) {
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
