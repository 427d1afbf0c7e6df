// The key code's stop for code that runs inside another program's process
// (an interpreter, a database server), which must never end: the stop is
// thrown instead, caught where the keys are computed and kept as a
// KeyFailure, which the front end reports in its own way. A failure's
// message sits in fixed storage, so that reporting it needs no memory.
#pragma once

#include <cstddef>

namespace matchkey {

struct KeyFailure {
    enum class Kind {
        None,
        Stop,         // the key code stopped (Code is its exit status)
        NoMemory,     // its heap, or the program's memory, ran out
        Other,        // anything else thrown while keying
        Interrupted,  // the front end's own: a signal came (Python's Ctrl-C)
    };
    Kind What = Kind::None;
    int Code = 0;
    char Message[256] = {};

    explicit operator bool() const { return What != Kind::None; }
};

// Makes the key code's stop throw in place of ending the process. Call once
// before keying.
void Throw_Key_Stops() noexcept;

// Inside a catch block: failure describes the exception being handled (the
// first failure is the one kept).
void Record_Current_Exception(KeyFailure& failure) noexcept;

// Runs keying; true when it ended, false with failure filled in when it threw.
template <class Keying>
bool Contained(KeyFailure& failure, Keying&& keying) noexcept {
    try {
        keying();
        return true;
    } catch (...) {
        Record_Current_Exception(failure);
        return false;
    }
}

}  // namespace matchkey
