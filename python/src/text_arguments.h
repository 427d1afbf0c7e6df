// Python values as the UTF-8 text the keys are computed from: a str is its
// UTF-8 (text that came from undecodable bytes through the surrogateescape
// handler gives those bytes back, as the batch tool would read them); None,
// NaN and pandas' NA are empty. Anything else is refused with an error naming
// the column and the row, so that no value is keyed as something it is not.
//
// A str's UTF-8 is made from its characters where they lie, into memory of the
// caller's: nothing is cached on the str (PyUnicode_AsUTF8AndSize would keep a
// copy there for the str's whole life), and it needs no GIL.
#pragma once

#include <Python.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Owns what some texts need while their views are in use: references to
// objects, and UTF-8 made from str values.
class TextStore {
  public:
    TextStore() = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;
    ~TextStore();
    void Keep(PyObject* owned) { kept_.push_back(owned); }
    std::string& New_Text() { return texts_.emplace_back(); }

  private:
    std::vector<PyObject*> kept_;
    std::deque<std::string> texts_;  // grows without moving the ones before
};

// With the GIL held: the text of value into out. On a refused value returns
// false with a Python exception set; column and row (row < 0: a single
// value) name the place in its message.
bool Text_Of(PyObject* value, std::string_view& out, TextStore& store, const char* column, Py_ssize_t row);

// Without the GIL: the text of value when it is a plain case (a str of the
// exact type, None, NaN, and NA once Text_Of has seen one), read from the
// object in place; a str beyond ASCII is made UTF-8 in buffer, which out then
// views. False for any other value, which Text_Of must then take with the
// GIL. value must be kept alive meanwhile. May throw std::bad_alloc.
bool Plain_Text_Of(PyObject* value, std::string_view& out, std::string& buffer);

// The items of a whole column (a list or tuple of rows items; None: no
// column, items is nullptr). A list's items are copied into a new list kept
// by store, which holds them while they are read without the GIL, whatever
// another thread does to the caller's list meanwhile. False with a Python
// exception set when column is not a list or tuple of that length.
bool Column_Items(PyObject* column, Py_ssize_t rows, const char* name, PyObject* const*& items, TextStore& store);
