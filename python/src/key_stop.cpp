#include "key_stop.h"

#include <pybind11/pybind11.h>

#include <exception>
#include <new>
#include <stdexcept>

#include "common/program_services.h"

namespace {

void Throw_Stop(int exit_code, std::string_view message) { throw KeyStop{exit_code, std::string(message)}; }

}  // namespace

void Install_Throwing_Stop() { Stop_Hook = Throw_Stop; }

void Record_Current_Exception(KeyFailure& failure) noexcept {
    if (failure) return;  // the first failure is the one reported
    try {
        throw;
    } catch (const KeyStop& stop) {
        failure.kind = stop.code == OutOfMemoryExitCode ? KeyFailure::Kind::NoMemory : KeyFailure::Kind::Stop;
        failure.code = stop.code;
        try {
            failure.message = stop.message;
        } catch (...) {
        }
    } catch (const std::bad_alloc&) {
        failure.kind = KeyFailure::Kind::NoMemory;
    } catch (const std::exception& e) {
        failure.kind = KeyFailure::Kind::Other;
        try {
            failure.message = e.what();
        } catch (...) {
        }
    } catch (...) {
        failure.kind = KeyFailure::Kind::Other;
    }
}

void Raise_Failure(const KeyFailure& failure) {
    switch (failure.kind) {
        case KeyFailure::Kind::Interrupted:
            break;
        case KeyFailure::Kind::NoMemory:
            PyErr_SetString(PyExc_MemoryError, failure.message.empty() ? "out of memory while keying"
                                                                       : failure.message.c_str());
            break;
        case KeyFailure::Kind::Stop:
            PyErr_Format(PyExc_RuntimeError, "keying stopped (code %d): %s", failure.code, failure.message.c_str());
            break;
        default:
            PyErr_Format(PyExc_RuntimeError, "keying failed: %s",
                         failure.message.empty() ? "an unknown error" : failure.message.c_str());
            break;
    }
    throw pybind11::error_already_set();
}
