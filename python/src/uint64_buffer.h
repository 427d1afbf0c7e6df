// An object's memory as unsigned 64-bit integers, through the buffer
// protocol (numpy arrays, memoryviews, array.array('Q')): C-contiguous, in
// the machine's byte order, and writable where asked.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <span>

class Uint64Buffer {
  public:
    Uint64Buffer() = default;
    Uint64Buffer(const Uint64Buffer&) = delete;
    Uint64Buffer& operator=(const Uint64Buffer&) = delete;
    ~Uint64Buffer();

    // With the GIL held. False with a Python exception set (naming what)
    // when object holds anything else.
    bool Open(PyObject* object, bool writable, const char* what);
    std::span<std::uint64_t> Items() const { return items_; }

  private:
    Py_buffer view_{};
    bool open_ = false;
    std::span<std::uint64_t> items_;
};
