/*
 * Lets a stop of the key code travel as an exception and end up as a KeyFailure. Throw_Key_Stops
 * puts Throwing_Stop into Stop_Hook; a stop then throws a KeyStop, and Record_Current_Exception,
 * called from a handler such as Contained's, tells it from other exceptions by type.
 */
#include "keying/contained_stop.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string_view>

#include "common/program_services.h"

namespace matchkey {

namespace {

// What the stop throws: its exit status and message, held in the exception itself.
struct KeyStop {
    int ExitCode = 0;
    char Message[sizeof(KeyFailure::Message)] = {};
};

void Copy_Message(char (&out)[sizeof(KeyFailure::Message)], std::string_view message) {
    // One byte is kept for the terminator, so a message of 300 characters is cut to its first 255.
    const std::size_t n = std::min(message.size(), sizeof out - 1);
    std::copy_n(message.data(), n, out);
    out[n] = '\0';
}

[[noreturn]] void Throwing_Stop(int exit_code, std::string_view message) {
    KeyStop stop;
    stop.ExitCode = exit_code;
    Copy_Message(stop.Message, message.empty() ? std::string_view("the key code stopped") : message);
    throw stop;
}

}  // namespace

void Throw_Key_Stops() noexcept { Stop_Hook = Throwing_Stop; }

void Record_Current_Exception(KeyFailure& failure) noexcept {
    if (failure) return;
    try {
        // Rethrows the exception in flight to sort it by type; with none in flight this would
        // terminate the process.
        throw;
    } catch (const KeyStop& stop) {
        failure.What = stop.ExitCode == OutOfMemoryExitCode ? KeyFailure::Kind::NoMemory : KeyFailure::Kind::Stop;
        failure.Code = stop.ExitCode;
        Copy_Message(failure.Message, stop.Message);
    } catch (const std::bad_alloc&) {
        failure.What = KeyFailure::Kind::NoMemory;
        Copy_Message(failure.Message, "no memory left for the key's text");
    } catch (const std::exception& e) {
        failure.What = KeyFailure::Kind::Other;
        Copy_Message(failure.Message, e.what());
    } catch (...) {
        failure.What = KeyFailure::Kind::Other;
        Copy_Message(failure.Message, "an unexpected failure inside the key code");
    }
}

}  // namespace matchkey
