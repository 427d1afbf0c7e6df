/*
 * Borrows an object's memory through the buffer protocol and offers it as a span only once its
 * item size and format have both been checked. The span is valid as long as this object lives,
 * since the destructor gives the buffer back.
 */
#include "uint64_buffer.h"

#include <bit>
#include <cstring>

namespace {

// struct-module formats of an unsigned 64-bit integer in native order.
bool Is_Uint64_Format(const char* format) {
    if (format == nullptr) return false;  // unsigned bytes
    if (*format == '@' || *format == '=' || (*format == '<' && std::endian::native == std::endian::little)) {
        ++format;
    }
    // Where unsigned long has 8 bytes, "L" names the same type as "Q". After '=' or '<' it means 4
    // bytes instead, which the item size check in Open refuses.
    return std::strcmp(format, "Q") == 0 || (sizeof(unsigned long) == 8 && std::strcmp(format, "L") == 0);
}

}  // namespace

Uint64Buffer::~Uint64Buffer() {
    if (open_) PyBuffer_Release(&view_);
}

bool Uint64Buffer::Open(PyObject* object, bool writable, const char* what) {
    const int flags = PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | (writable ? PyBUF_WRITABLE : 0);
    if (PyObject_GetBuffer(object, &view_, flags) != 0) {
        // The exporter's own error is replaced by one that names the argument.
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "%s: a C-contiguous%s array of uint64 is needed, not %.200s", what,
                     writable ? " writable" : "", Py_TYPE(object)->tp_name);
        return false;
    }
    // Set before the format is checked, so that the destructor also releases a buffer that is
    // refused below.
    open_ = true;
    if (view_.itemsize != 8 || !Is_Uint64_Format(view_.format)) {
        PyErr_Format(PyExc_TypeError, "%s: an array of uint64 is needed, not of items of format '%s'", what,
                     view_.format == nullptr ? "B" : view_.format);
        return false;
    }
    // len counts bytes: 24 of them are 3 items.
    items_ = {static_cast<std::uint64_t*>(view_.buf), static_cast<std::size_t>(view_.len) / 8};
    return true;
}
