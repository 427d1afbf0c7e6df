// The key code's stop, inside a Python process: a stop must never end the
// interpreter, so it is thrown as a KeyStop, caught where the keys are
// computed, carried across threads as a KeyFailure and raised as a Python
// exception (MemoryError when the heap ran out) once the GIL is held again.
#pragma once

#include <string>
#include <string_view>

struct KeyStop {
    int code;
    std::string message;
};

// Makes Stop_Program throw a KeyStop in place of ending the process.
void Install_Throwing_Stop();

// What went wrong while keying without the GIL; empty when nothing did.
// Interrupted: a signal handler raised, and its exception is set.
struct KeyFailure {
    enum class Kind { None, Stop, NoMemory, Other, Interrupted } kind = Kind::None;
    int code = 0;
    std::string message;

    explicit operator bool() const { return kind != Kind::None; }
};

// Inside a catch block: failure describes the exception being handled.
void Record_Current_Exception(KeyFailure& failure) noexcept;

// Runs keying, turning whatever it throws into failure. Never throws.
template <class Work>
void Catch_Failure(KeyFailure& failure, Work&& work) noexcept {
    try {
        work();
    } catch (...) {
        Record_Current_Exception(failure);
    }
}

// With the GIL held: sets the Python exception for failure (unless it is
// set already: Interrupted) and throws
// pybind11's error_already_set, which the binding hands to the interpreter.
[[noreturn]] void Raise_Failure(const KeyFailure& failure);
