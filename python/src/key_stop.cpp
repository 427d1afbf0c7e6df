/*
 * Maps each kind of keying failure to a Python exception, with a general text where the failure
 * carries no message.
 */
#include "key_stop.h"

#include <pybind11/pybind11.h>

using namespace matchkey;

void Raise_Failure(const KeyFailure& failure) {
    switch (failure.What) {
        case KeyFailure::Kind::Interrupted: break;
        case KeyFailure::Kind::NoMemory:
            PyErr_SetString(PyExc_MemoryError,
                            failure.Message[0] == '\0' ? "out of memory while keying" : failure.Message);
            break;
        case KeyFailure::Kind::Stop:
            PyErr_Format(PyExc_RuntimeError, "keying stopped (code %d): %s", failure.Code, failure.Message);
            break;
        default:
            PyErr_Format(PyExc_RuntimeError, "keying failed: %s",
                         failure.Message[0] == '\0' ? "an unknown error" : failure.Message);
            break;
    }
    // error_already_set takes over the pending Python exception, so each branch above must leave
    // one set.
    throw pybind11::error_already_set();
}
