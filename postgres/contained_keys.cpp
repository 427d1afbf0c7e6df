#include "postgres/contained_keys.h"

#include <algorithm>
#include <exception>
#include <new>

#include "common/program_services.h"

namespace {

// What the stop throws: its exit code and message, copied into the exception
// itself.
struct KeyStop {
    int ExitCode = 0;
    char Message[sizeof(KeyFailure::Message)] = {};
};

void Copy_Message(char (&out)[sizeof(KeyFailure::Message)], std::string_view message) {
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

// Runs keying and turns whatever it throws into failure.
template <class Keying>
bool Contained(Keying&& keying, KeyFailure& failure) noexcept {
    try {
        keying();
        return true;
    } catch (const KeyStop& stop) {
        failure.OutOfMemory = stop.ExitCode == OutOfMemoryExitCode;
        Copy_Message(failure.Message, stop.Message);
    } catch (const std::bad_alloc&) {
        failure.OutOfMemory = true;
        Copy_Message(failure.Message, "no memory left for the key's text");
    } catch (const std::exception& e) {
        failure.OutOfMemory = false;
        Copy_Message(failure.Message, e.what());
    } catch (...) {
        failure.OutOfMemory = false;
        Copy_Message(failure.Message, "an unexpected failure inside the key code");
    }
    return false;
}

}  // namespace

void Contain_Key_Stops() noexcept { Stop_Hook = Throwing_Stop; }

void Set_Key_Heap_Capacity(std::size_t bytes) noexcept {
    HeapCapacity = bytes;
    RecentBlocks.Release();
}

bool Contained_Key_Address(const AddressFields& fields, AddressKeyResult& result, KeyFailure& failure) noexcept {
    return Contained([&] { Key_Address(fields, result); }, failure);
}

bool Contained_Key_Name(std::string_view name, NameKeyResult& result, KeyFailure& failure) noexcept {
    return Contained([&] { Key_Name(name, result); }, failure);
}

bool Contained_Match(MatchRule rule, const AddressFields& fields, std::string_view name, RecordMatch& result,
                     KeyFailure& failure) noexcept {
    return Contained(
        [&] {
            const bool named = Rule_Needs_Name(rule);
            if (named) Key_Name(name, result.Name);
            Address_Match_Value(rule, fields, named ? result.Name.Key.data() : nullptr, result.Parts);
            result.Text = Match_Text(rule, result.Parts, named ? result.Name.Key.data() : nullptr);
        },
        failure);
}
