/*
 * Runs each keying call as a lambda under Contained, whose bool tells the caller whether the
 * result or the failure was filled in. Results are written through references, so one object can
 * serve many calls, and Release_Long_Match then trims what a long field made it hold.
 */
#include "postgres/contained_keys.h"

#include "common/program_services.h"
#include "keying/address_standardize.h"

using namespace matchkey;

void Contain_Key_Stops() noexcept { Throw_Key_Stops(); }

void Set_Key_Heap_Capacity(std::size_t bytes) noexcept {
    HeapCapacity = bytes;
    RecentBlocks.Release();
}

bool Contained_Key_Address(const AddressFields& fields, AddressKeyResult& result, KeyFailure& failure) noexcept {
    return Contained(failure, [&] { Key_Address(fields, result); });
}

bool Contained_Key_Name(std::string_view name, NameKeyResult& result, KeyFailure& failure) noexcept {
    return Contained(failure, [&] { Key_Name(name, result); });
}

bool Contained_Match(MatchRule rule, const AddressFields& fields, std::string_view name, RecordMatch& result,
                     KeyFailure& failure) noexcept {
    return Contained(failure, [&] {
        const bool named = Rule_Needs_Name(rule);
        // A rule that needs no name leaves result.Name as an earlier call filled it, so both calls
        // below get a null key instead of that old one.
        if (named) Key_Name(name, result.Name);
        Address_Match_Value(rule, fields, named ? result.Name.Key.data() : nullptr, result.Parts);
        result.Text = Match_Text(rule, result.Parts, named ? result.Name.Key.data() : nullptr);
    });
}

void Release_Long_Match(RecordMatch& result) noexcept {
    StandardAddress& s = result.Parts.Standard;
    for (std::string* text :
         {&s.Line1, &s.Line2, &s.City, &s.State, &s.Zip, &s.Unit, &result.Parts.StreetPart, &result.Text}) {
        if (text->capacity() > KeptMatchBytes) std::string().swap(*text);  // assigning would keep the buffer
    }
    Release_Line_Room(KeptMatchBytes);
}
