// Python values as the UTF-8 text the keys are computed from: a str is its
// UTF-8 (text that came from undecodable bytes through the surrogateescape
// handler gives those bytes back, as the batch tool would read them); None and
// NaN are empty. Anything else is refused with an error naming the column and
// the row, so that no value is keyed as something it is not.
#pragma once

#include <Python.h>

#include <cstddef>
#include <string_view>
#include <vector>

// Owns the encoded copies that some texts need while their views are in use.
class TextStore {
  public:
    TextStore() = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;
    ~TextStore();
    void Keep(PyObject* owned) { kept_.push_back(owned); }

  private:
    std::vector<PyObject*> kept_;
};

// With the GIL held: the text of value into out. On a refused value returns
// false with a Python exception set; column and row (row < 0: a single
// value) name the place in its message.
bool Text_Of(PyObject* value, std::string_view& out, TextStore& store, const char* column, Py_ssize_t row);

// Without the GIL: the text of value when it is a plain case (an ASCII str,
// None, NaN), read from the object in place; false for any other value, which
// Text_Of must then take with the GIL. value must be kept alive meanwhile.
bool Plain_Text_Of(PyObject* value, std::string_view& out) noexcept;

// The items of a whole column (a list or tuple of rows items; None: no
// column, items is nullptr). A list's items are copied into a new list kept
// by store, which holds them while they are read without the GIL, whatever
// another thread does to the caller's list meanwhile. False with a Python
// exception set when column is not a list or tuple of that length.
bool Column_Items(PyObject* column, Py_ssize_t rows, const char* name, PyObject* const*& items, TextStore& store);
