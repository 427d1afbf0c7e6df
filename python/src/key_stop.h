// The key code's stop inside a Python process (keying/contained_stop.h): a
// failure kept while keying without the GIL is raised as a Python exception
// (MemoryError when the heap ran out) once the GIL is held again.
#pragma once

#include "keying/contained_stop.h"

// Runs keying, turning whatever it throws into failure. Never throws.
template <class Work>
void Catch_Failure(matchkey::KeyFailure& failure, Work&& work) noexcept {
    (void)matchkey::Contained(failure, work);
}

// With the GIL held: sets the Python exception for failure (unless it is
// set already: Interrupted) and throws
// pybind11's error_already_set, which the binding hands to the interpreter.
[[noreturn]] void Raise_Failure(const matchkey::KeyFailure& failure);
